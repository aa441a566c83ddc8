#pragma once

#include "highlighting/styledtext.h"

#include <QColor>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <memory>
#include <optional>

/// The styled rows of a whole text, kept small: a large review has hundreds of thousands of
/// rows, and a list of formats plus a tint per row costs several times the text itself. Rows put
/// in together are stored as one block — their runs in one array, each with an index into the
/// block's few distinct formats, and an index into its few tints per row — and the rows of the
/// text are a sequence of slices of such blocks, so that replacing a piece of the rows or
/// editing them touches only the slices, never the runs of other rows. A row becomes a list of
/// FormatRange again only when asked for, which a view does for the rows it shows.
class StyledRows {
public:
    /// `rowCount` rows without styling.
    explicit StyledRows(qsizetype rowCount = 0);

    qsizetype size() const { return m_size; }
    /// The row at `index` (0-based) as the plain value; an unstyled row outside the rows.
    StyledText::Row at(qsizetype index) const;
    /// The formats of the row at `index`, as at() has them.
    QList<QTextLayout::FormatRange> formats(qsizetype index) const;
    /// False when the row has no formats, without making them.
    bool hasFormats(qsizetype index) const;
    /// The tint of the row at `index`, as at() has it.
    std::optional<QColor> background(qsizetype index) const;

    /// Puts `rows` in place from row `first` on; what falls past the last row is left out.
    void replace(qsizetype first, const QList<StyledText::Row> &rows);
    /// Removes `removed` rows at `at` and inserts `inserted` unstyled ones there; returns the rows
    /// it removed.
    StyledRows splice(qsizetype at, qsizetype removed, qsizetype inserted);

    /// Every row as the plain value.
    QList<StyledText::Row> toList() const;

    bool operator==(const StyledRows &other) const;

private:
    struct Run {
        qint32 start = 0;
        qint32 length = 0;
        quint32 format = 0;
    };
    /// Rows put in together; never changed once made, so slices share it across threads.
    struct Block {
        QList<QTextCharFormat> formats;
        QList<QColor> backgrounds;
        /// Per row, where its runs start in `runs`; one more entry closes the last row.
        QList<quint32> firstRuns;
        /// Per row, 1 + its tint's index in `backgrounds`, or 0 without a tint.
        QList<quint32> backgroundOfRow;
        QList<Run> runs;
    };
    /// `count` rows of a block from its row `first` on; rows of no block are unstyled.
    struct Slice {
        std::shared_ptr<const Block> block;
        qsizetype first = 0;
        qsizetype count = 0;
    };

    static std::shared_ptr<const Block> makeBlock(const QList<StyledText::Row> &rows, qsizetype count);
    /// The slice holding the row and the row's index within the slice's block, or null.
    std::pair<const Block *, qsizetype> locate(qsizetype index) const;
    /// Cuts the slice holding `row` so that a slice starts there; returns that slice's index
    /// (the slice count when `row` is the end).
    qsizetype cutAt(qsizetype row);
    /// Recounts where the slices from `from` on start.
    void restart(qsizetype from);

    QList<Slice> m_slices;
    /// Per slice, its first row; one more entry holds the row count.
    QList<qsizetype> m_starts{0};
    qsizetype m_size = 0;
};
