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

/// The lines shown of the gap before one hunk: from its top (below the hunk above), from its
/// bottom (above the hunk below), or all of it.
struct Gap {
    int fromTop = 0;
    int fromBottom = 0;
    bool whole = false;

    bool isEmpty() const { return !whole && fromTop <= 0 && fromBottom <= 0; }
    bool operator==(const Gap &) const = default;
};

/// One file's expansions: the gaps by the index of the hunk below them (1 for the gap between the
/// first and the second hunk), or the whole file.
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

/// The expansions with one more step of the gap before `hunk` in the file opened.
Map opened(const Map &expansions, const QString &path, int hunk, Direction direction);
/// The expansions with the file shown whole, or back to its patch.
Map withWholeFile(const Map &expansions, const QString &path, bool wholeFile);

/// {"path": {"wholeFile": true, "gaps": {"1": {"top": 20, "bottom": 0, "whole": false}}}};
/// files without expansions are left out.
QJsonObject toJson(const Map &expansions);
/// What can be read of the value: anything unusable is left out rather than failing the state.
Map fromJson(const QJsonValue &value);

} // namespace ContextExpansions
