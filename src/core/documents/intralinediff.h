#pragma once

#include <QList>
#include <QStringView>

/// The words that changed between an old line and the new line it became: a diff over word
/// tokens (identifiers and numbers, runs of white space, single other characters) whose changed
/// stretches start and end on token boundaries, so that a changed word is always marked whole.
namespace IntraLineDiff {

/// A changed stretch of one line in UTF-16 offsets, [start, end): whole tokens, so it never splits
/// a word, nor a character, be it a surrogate pair or a letter with its combining marks.
struct Range {
    int start = 0;
    int end = 0;

    bool operator==(const Range &) const = default;
};

/// The changed stretches of both lines, each list sorted, non-empty and non-overlapping.
struct Changes {
    QList<Range> oldRanges;
    QList<Range> newRanges;

    bool isEmpty() const { return oldRanges.isEmpty() && newRanges.isEmpty(); }
    bool operator==(const Changes &) const = default;
};

/// Longer lines are not compared: marks in them would not help, and comparing them costs.
inline constexpr int maxLineLength = 1000;
/// A pair whose changes cover more than this share of both lines is left unmarked.
inline constexpr double maxChangedShare = 0.6;

/// The changed stretches of the two lines; none when the lines are equal, too long or too
/// different to help. A carriage return that ends a line is neither compared nor marked.
Changes compare(QStringView oldLine, QStringView newLine);

} // namespace IntraLineDiff
