#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

/// Case-insensitive search for a query in texts whose rows line up: the two columns of a split
/// review, or one text alone. Matches come in reading order: by row, then by text, then by
/// offset. A search goes from a place to the end of the texts and on from their top (or back to
/// their top and on from their end), and collects at most a limit of matches, so that the work
/// and the matches kept stay bounded however often the query occurs.
///
/// Occurrences do not overlap: each one is looked for after the end of the one before. Rows end
/// at LF, as everywhere in the application. Safe to call on any thread.
namespace TextSearch {

/// A place in the texts: within `row` of text `text`, before its character `offset`, or where
/// the row begins in that text when no offset is given.
struct Place {
    int row = 1; // 1-based
    int text = 0;
    std::optional<qsizetype> offset;
};

struct Match {
    int text = 0;
    int row = 1; // 1-based
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const Match &) const = default;
};

/// Consecutive matches of the search order.
struct Window {
    /// In reading order.
    QList<Match> matches;
    /// The match of `matches` the search order meets first: the first one at or after the place
    /// searched from, else the first one (0 without matches).
    int first = 0;
    /// True when the window holds every match of the texts.
    bool isComplete = true;

    bool operator==(const Window &) const = default;
};

enum class Direction {
    /// The matches at or after the place, then those from the top of the texts.
    forward,
    /// The matches before the place, nearest first, then those from the end of the texts.
    backward,
};

/// The first `limit` matches of `query` in the texts in the direction's order from `from`. An
/// empty query finds nothing. None when `isCancelled` says so; it is asked every so often.
std::optional<Window> search(const QList<QString> &texts, QStringView query, const Place &from,
                             Direction direction, int limit, const std::function<bool()> &isCancelled = {});

/// Where a match ends and the next one may begin: the place after it.
Place placeAfter(const Match &match);
/// The place of a match's first character.
Place placeOf(const Match &match);

} // namespace TextSearch
