#pragma once

#include <QList>
#include <QStringView>

/// Where the rows of a text begin, in UTF-16 offsets, with rows as LineEnds cuts them. A text
/// ending in a terminator has no entry for the empty row after it.
class CodeLineIndex {
public:
    CodeLineIndex() = default;
    explicit CodeLineIndex(QStringView text);

    /// Indexes further rows of `text` (the whole text, of which the rows so far were indexed),
    /// up to the first row beginning at or after `upTo`, so that a large text is indexed in
    /// pieces as it is read anyway.
    void extend(QStringView text, qsizetype upTo);
    /// Indexes further rows of `text` until the start and the end of the 1-based row are known.
    void extendToRow(QStringView text, int row);
    /// The rows whose start and end are known so far.
    qsizetype indexedRows() const { return m_ends.size(); }
    /// Makes room for `rows` rows at once: a large text is indexed across many turns, and
    /// growing the index as it goes would copy it again at every doubling.
    void reserve(qsizetype rows);
    /// True once every row of the text is indexed.
    bool isComplete() const { return m_complete; }

    /// Makes this complete index that of `text`, which is its text with `removedRows` rows from
    /// `firstRow` on replaced by `insertedRows` others, all ending in a terminator: only the new
    /// rows are read, and the others move within the index's own storage, so that an edit of a
    /// long text allocates nothing. False, with nothing changed, when `text` does not have that
    /// shape (the caller indexes it whole).
    bool replaceRows(QStringView text, int firstRow, int removedRows, int insertedRows);

    const QList<qsizetype> &starts() const { return m_starts; }
    /// The 1-based row containing the offset (the largest i with start[i] ≤ offset, plus 1).
    int lineNumber(qsizetype offset) const;
    /// The offset at which the 1-based row begins; the text length past the last entry.
    qsizetype start(int row) const;
    /// The offset at which the row's characters end, before its terminator.
    qsizetype end(int row) const;

private:
    /// Indexes the next row.
    void step(QStringView text);

    QList<qsizetype> m_starts{0};
    QList<qsizetype> m_ends;
    qsizetype m_textLength = 0;
    bool m_complete = false;
};
