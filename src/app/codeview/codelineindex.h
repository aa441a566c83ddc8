#pragma once

#include <QList>
#include <QStringView>

/// Where the rows of a text begin, in UTF-16 offsets, with rows as LineEnds cuts them; row r is
/// block r − 1 of the view's document. A text ending in a terminator has no entry for the empty
/// row after it.
class CodeLineIndex {
public:
    CodeLineIndex() = default;
    explicit CodeLineIndex(QStringView text);

    const QList<qsizetype> &starts() const { return m_starts; }
    /// The 1-based row containing the offset (the largest i with start[i] ≤ offset, plus 1).
    int lineNumber(qsizetype offset) const;
    /// The offset at which the 1-based row begins; the text length past the last entry.
    qsizetype start(int row) const;
    /// The offset at which the row's characters end, before its terminator.
    qsizetype end(int row) const;

private:
    QList<qsizetype> m_starts{0};
    QList<qsizetype> m_ends;
    qsizetype m_textLength = 0;
};
