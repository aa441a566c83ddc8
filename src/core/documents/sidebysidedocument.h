#pragma once

#include "changesetdocument.h"
#include "intralinediff.h"
#include "rowrange.h"
#include "settings/contextexpansions.h"
#include "settings/difflayoutmode.h"
#include "side.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <utility>

/// The review document as displayed: rows aligned across two text columns, with per-row
/// kinds and file line numbers, and one section per file. Rows are 1-based; the per-row
/// arrays are indexed from 0 (row r is element r − 1).
struct SideBySideDocument {
    enum class RowKind : quint8 {
        fileHeader,
        hunkBreak,
        context,
        addition,
        deletion,
        filler,
        placeholder,
        blank
    };

    struct Section {
        GitChangedFile file;
        int headerLine = 0;
        int endLine = 0;
        bool isCollapsed = false;
        bool isPlaceholder = false;
        bool isDeferred = false; // a placeholder whose patch loads on request (Entry::deferred)
        std::optional<QString> language;
        int additions = 0;
        int deletions = 0;
        int hiddenLineCount = 0; // the rows that expanding the section shows below its header
        FileFacts facts{};       // the entry's
        /// An image file's rows that its pictures are drawn over (see imageRows), when expanded.
        std::optional<RowRange> imageRows{};
        /// Copied from the entry: the header rows are all it has, collapsed or not, and collapsing
        /// it still marks it reviewed.
        bool isWhitespaceOnly = false;
        /// The unchanged lines shown beyond the patch's own, as built: none while the entry has no
        /// texts to take them from.
        ContextExpansions::File expansion{};

        /// The two header rows, as a closed range.
        RowRange headerRowRange() const { return {headerLine, headerLine + 1}; }

        bool operator==(const Section &) const = default;
    };

    /// A block of rows to highlight as one piece of code.
    struct HighlightSpan {
        int startLine = 0;
        int endLine = 0; // inclusive
        QString language;

        bool operator==(const HighlightSpan &) const = default;
    };

    /// Where the unchanged lines between two hunks of a file are: the hunk-break row that stands
    /// for those still hidden, or, when all are shown, the first row of the hunk below them.
    struct Gap {
        int row = 0;
        int hunk = 0;            // the hunk below, counted from 0 in its file
        int hiddenLineCount = 0; // 0 when the gap is wholly shown (no break row)
        int firstOldLine = 0;    // the first line of the old version it holds: its expansions' key

        bool operator==(const Gap &) const = default;
    };

    /// A changed stretch of a row's text in UTF-16 offsets, [start, end).
    using ChangeRange = IntraLineDiff::Range;

    /// The changed words of one row: sorted, non-overlapping ranges of its text in each column.
    struct RowChanges {
        int row = 0;
        std::array<QList<ChangeRange>, 2> columns; // indexed by Side

        QList<ChangeRange> &column(Side side) { return columns[sideIndex(side)]; }
        const QList<ChangeRange> &column(Side side) const { return columns[sideIndex(side)]; }

        bool operator==(const RowChanges &) const = default;
    };

    /// One column's rows: their text (one line per row), kinds and file line numbers.
    struct Column {
        QString text;
        QList<RowKind> kinds;
        QList<std::optional<int>> fileLines;

        bool operator==(const Column &) const = default;
    };

    static constexpr int headerRowCount = 2;
    /// The rows one picture of an image file takes: side by side in the split layout; in the
    /// unified one, the old picture above the new.
    static constexpr int imageRowCount = 12;
    static inline const QString hunkBreakMarker = QStringLiteral("\u00B7\u00B7\u00B7");

    DiffLayoutMode layout = DiffLayoutMode::unified;
    std::array<Column, 2> columns; // indexed by Side
    /// The rows with changed words, in row order; few rows have any, so the others take no room.
    /// A deleted line is compared with the added line it is paired with: side by side in the split
    /// layout, the k-th deletion with the k-th addition of a change block in the unified one.
    QList<RowChanges> changedRows;
    QList<Section> sections;
    /// Every gap between two hunks, in row order.
    QList<Gap> gaps;

    /// Builds the document of the entries for the layout, with the given paths collapsed; without
    /// markChangedWords every row's change list stays empty. The expanded unchanged lines come from
    /// the entries' texts (a gap of an entry without them stays a break row): context rows with
    /// both line numbers, the old text on the left in the split layout.
    static SideBySideDocument build(const QList<ChangeSetDocument::Entry> &entries,
                                    const QSet<QString> &collapsedPaths, DiffLayoutMode layout,
                                    bool markChangedWords = true,
                                    const ContextExpansions::Map &expansions = {});
    /// The gap whose break row is the row, if any.
    std::optional<Gap> gapAt(int row) const;

    Column &column(Side side) { return columns[sideIndex(side)]; }
    const Column &column(Side side) const { return columns[sideIndex(side)]; }

    int rowCount() const { return int(column(Side::right).kinds.size()); }
    /// The section whose rows (separator included) contain the row.
    std::optional<Section> section(int containingLine) const;
    /// The first section whose file has the same standardised location.
    std::optional<Section> section(const QString &forUrl) const;
    /// The first section whose file path is equal to the path.
    std::optional<Section> sectionForPath(const QString &path) const;
    /// The first changed row of every change block (a hunk's first after an expanded gap, too).
    QList<int> changeJumpTargets() const;
    /// The rows of a section showing the closed range of new-file lines.
    std::optional<RowRange> rowRange(RowRange forNewFileLines, const QString &inSectionPath) const;
    /// One span per expanded, highlightable section: its rows after the header.
    QList<HighlightSpan> highlightSpans() const;

    /// The changed words of the row's text in the side's column; empty when it has none.
    const QList<ChangeRange> &changedWords(Side side, int row) const;
    /// The row's entry in changedRows, or null.
    const RowChanges *changes(int row) const;

    /// The case name of a row kind ("fileHeader", "hunkBreak", …).
    static QString kindName(RowKind kind);

    bool operator==(const SideBySideDocument &) const = default;
};

inline size_t qHash(SideBySideDocument::RowKind kind, size_t seed = 0)
{
    return qHash(int(kind), seed);
}
