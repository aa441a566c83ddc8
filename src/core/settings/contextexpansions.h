#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

/// The unchanged lines a reader asked to see beyond the context of a file's patch: some or all of
/// the lines between two hunks, or the whole file. Part of the reading state, kept per file path.
namespace ContextExpansions {

/// How many lines one step shows from either end of a gap.
inline constexpr int step = 20;

/// The lines shown of one gap between hunks: from its top (below the hunk above), from its bottom
/// (above the hunk below), or all of it.
struct Gap {
    int fromTop = 0;
    int fromBottom = 0;
    bool whole = false;

    bool isEmpty() const { return !whole && fromTop <= 0 && fromBottom <= 0; }
    bool operator==(const Gap &) const = default;
};

/// One file's expansions: the gaps by the first line of the old version they hide, or the whole
/// file. The old version stays while the work tree changes, so a gap keeps its key when edits
/// elsewhere move the new lines, and a gap that edits close goes with its key.
struct File {
    QMap<int, Gap> gaps;
    bool wholeFile = false;

    bool isEmpty() const { return !wholeFile && gaps.isEmpty(); }
    bool operator==(const File &) const = default;
};

/// path → the file's expansions; files without any are left out.
using Map = QHash<QString, File>;

/// Which way a gap opens.
enum class Direction { fromTop, fromBottom, whole };

/// The expansions with one more step of the file's gap that begins at old line `firstOldLine`.
Map opened(const Map &expansions, const QString &path, int firstOldLine, Direction direction);
/// The expansions with the file shown whole, or back to its patch.
Map withWholeFile(const Map &expansions, const QString &path, bool wholeFile);

/// {"path": {"wholeFile": true, "gaps": {"91": {"top": 20, "bottom": 0, "whole": true}}}};
/// files without expansions are left out.
QJsonObject toJson(const Map &expansions);
/// What can be read of the value: anything unusable is left out rather than failing the state.
Map fromJson(const QJsonValue &value);

} // namespace ContextExpansions
