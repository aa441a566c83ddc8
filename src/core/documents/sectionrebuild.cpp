/*
 * Brings a built side-by-side document up to date by building only the files that differ and
 * splicing their rows into the rest. One path looks for the single section whose collapsed state
 * or expansion no longer fits, the other compares old and new entries and accepts several changed
 * sections; both give none when the lists do not line up. Both end in withSection, which builds
 * one file as a document of its own and puts its rows in place of the old ones. Texts, per-row
 * lists, changed rows, gaps and sections share one row numbering, so they have to be spliced and
 * shifted together.
 */
#include "sectionrebuild.h"

#include "foundation/largepages.h"

#include <algorithm>

namespace {

using Document = SideBySideDocument;

/// The offsets of the rows firstRow … lastRow (1-based, inclusive) of a column text of
/// `rowCount` rows joined by "\n": where the first begins and where the "\n" after the last is
/// (or the text's end). Counted from whichever end of the text is nearer, since the file that is
/// toggled is as often near the end of a long document as near its start.
std::pair<qsizetype, qsizetype> rowSpan(QStringView text, int firstRow, int lastRow, int rowCount)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Compares the rows before the span with the rows after it. In "a\nb\nc", row 2 has one on
    // each side and is counted forwards, giving {2, 3}; row 3 has two before and none after and is
    // counted backwards, giving {4, 5}.
    if (firstRow - 1 <= rowCount - lastRow) {
        for (int row = 1; row < firstRow && start < text.size(); ++row) {
            const qsizetype newline = text.indexOf(u'\n', start);
            start = newline < 0 ? text.size() : newline + 1;
        }
        end = start;
        for (int row = firstRow; row <= lastRow; ++row) {
            const qsizetype newline = text.indexOf(u'\n', end);
            // The last row of the text has no "\n" after it, so the span runs to the end of the
            // text.
            if (newline < 0)
                return {start, text.size()};
            // Steps over the "\n" between rows of the span but stops on the one after the last
            // row, which is left out of the span.
            end = row == lastRow ? newline : newline + 1;
        }
        return {start, end};
    }
    // Backwards: the "\n" after row r is the (rowCount - r)th from the end.
    qsizetype newline = text.size();
    for (int row = rowCount; row > firstRow - 1; --row) {
        if (row == lastRow)
            end = newline;
        // The first row has no "\n" before it. Without the check for it, an empty first row would
        // search from -1, which Qt takes as the last character of the text.
        newline = row > 1 ? text.lastIndexOf(u'\n', newline - 1) : -1;
        if (newline < 0)
            break;
    }
    start = firstRow > 1 && newline >= 0 ? newline + 1 : 0;
    return {start, end};
}

/// The column text with the rows firstRow … lastRow (1-based, inclusive) replaced by `rows`,
/// which holds at least one row.
QString splicedText(const QString &text, int firstRow, int lastRow, int rowCount, const QString &rows)
{
    const auto [start, end] =
        rowSpan(text, firstRow, lastRow, rowCount); // the "\n" before the next row stays
    QString result = LargePages::reservedText(text.size() - (end - start) + rows.size());
    result.append(QStringView(text).left(start));
    result.append(rows);
    result.append(QStringView(text).mid(end));
    return result;
}

/// The per-row list with `removed` elements from `at` on replaced by `part`.
template <typename T>
QList<T> splicedRows(const QList<T> &rows, qsizetype at, qsizetype removed, const QList<T> &part)
{
    // The rows that follow the replaced run; `at` is 0-based, while row numbers elsewhere start at
    // 1.
    const qsizetype after = rows.size() - at - removed;
    QList<T> result = LargePages::reservedList<T>(at + part.size() + after);
    // The list gets its full size first because copy_n writes to existing elements; each call
    // returns the place where the next one goes on.
    result.resize(at + part.size() + after);
    T *out = result.data();
    out = std::copy_n(rows.constData(), at, out);
    out = std::copy_n(part.constData(), part.size(), out);
    std::copy_n(rows.constData() + at + removed, after, out);
    return result;
}

} // namespace

namespace SectionRebuild {

// The expansion that counts for a section: none for a collapsed file, a placeholder or an entry
// without a new text. An expansion kept in the map for such a file therefore does not make its
// section look changed.
ContextExpansions::File builtExpansion(const ChangeSetDocument::Entry &entry, bool collapsed,
                                       const ContextExpansions::Map &expansions)
{
    if (collapsed || entry.isPlaceholder || !entry.newText)
        return {};
    return expansions.value(entry.file.path);
}

std::optional<Result> rebuilt(const SideBySideDocument &document,
                              const QList<ChangeSetDocument::Entry> &entries,
                              const QSet<QString> &collapsedPaths, const ContextExpansions::Map &expansions)
{
    if (document.sections.size() != entries.size())
        return std::nullopt;
    std::optional<qsizetype> changed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Document::Section &section = document.sections.at(i);
        const ChangeSetDocument::Entry &entry = entries.at(i);
        // Only the file and the placeholder flag are matched here; a different text in an entry is
        // not looked for, unlike in refreshed.
        if (section.file != entry.file || section.isPlaceholder != entry.isPlaceholder)
            return std::nullopt;
        const bool collapsed = collapsedPaths.contains(entry.file.path);
        if (section.isCollapsed != collapsed
            || section.expansion != builtExpansion(entry, collapsed, expansions)) {
            // A second differing section ends the attempt, since the result describes the
            // replacement of one section.
            if (changed)
                return std::nullopt;
            changed = i;
        }
    }
    if (!changed)
        return std::nullopt;
    const ChangeSetDocument::Entry &entry = entries.at(*changed);
    return withSection(document, *changed, entry, collapsedPaths.contains(entry.file.path),
                       expansions.value(entry.file.path));
}

std::optional<Result> refreshed(const SideBySideDocument &document,
                                const QList<ChangeSetDocument::Entry> &previous,
                                const QList<ChangeSetDocument::Entry> &entries,
                                const QSet<QString> &collapsedPaths, const ContextExpansions::Map &expansions)
{
    if (document.sections.size() != entries.size() || previous.size() != entries.size())
        return std::nullopt;
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Document::Section &section = document.sections.at(i);
        const ChangeSetDocument::Entry &entry = entries.at(i);
        const ChangeSetDocument::Entry &before = previous.at(i);
        if (section.file != before.file || section.isPlaceholder != before.isPlaceholder
            || entry.file != before.file)
            return std::nullopt;
        // The texts colour the section's rows in the view, so a change there rebuilds them too.
        const bool collapsed = collapsedPaths.contains(entry.file.path);
        if (entry != before || section.isCollapsed != collapsed
            || section.expansion != builtExpansion(entry, collapsed, expansions)) {
            // Tested before appending, so exactly maxRefreshedSections changed sections still pass
            // and the next one gives none.
            if (changed.size() == maxRefreshedSections)
                return std::nullopt;
            changed.append(i);
        }
    }
    if (changed.isEmpty()) // the same rows; the view keeps its text
        return Result{document, RowEdit{1, 0, 0}};
    std::optional<Result> result;
    // Each round works on the document the previous one returned, because a rebuilt section may
    // have moved the rows below it. The indexes stay valid, as one section is always replaced by
    // one section.
    for (const qsizetype index : std::as_const(changed)) {
        const ChangeSetDocument::Entry &entry = entries.at(index);
        result = withSection(result ? result->document : document, index, entry,
                             collapsedPaths.contains(entry.file.path), expansions.value(entry.file.path));
    }
    // Each round reported only its own rows, so one edit is made to span them all, unchanged
    // sections in between included. With changed sections at rows 5–9 and 20–24, the first growing
    // by two rows, the last ends at 26 and the edit is {5, 20, 22}. Rows above the first changed
    // section never move, so its old header line holds in both documents.
    const int firstRow = document.sections.at(changed.first()).headerLine;
    result->rows = RowEdit{firstRow, document.sections.at(changed.last()).endLine - firstRow + 1,
                           result->document.sections.at(changed.last()).endLine - firstRow + 1};
    return result;
}

Result withSection(const SideBySideDocument &document, qsizetype index, const ChangeSetDocument::Entry &entry,
                   bool collapsed, const ContextExpansions::File &expansion)
{
    const Document::Section &old = document.sections.at(index);
    const bool isLast = index + 1 == document.sections.size();
    // The file alone is a document of its own, last and so without the blank row that separates
    // a file from the next.
    const ContextExpansions::Map expansions =
        expansion.isEmpty() ? ContextExpansions::Map() : ContextExpansions::Map{{entry.file.path, expansion}};
    Document part = Document::build({entry}, collapsed ? QSet<QString>{entry.file.path} : QSet<QString>(),
                                    document.layout, true, expansions);
    // The blank row is added to both columns and to each per-row list, which must keep one element
    // per row, and it counts as part of the section. The appended "\n" only opens the empty row;
    // the one that ends it is still in the old text.
    if (!isLast) {
        for (Document::Column &column : part.columns) {
            column.text.append(u'\n');
            column.kinds.append(Document::RowKind::blank);
            column.fileLines.append(std::nullopt);
        }
        ++part.sections.first().endLine;
    }

    const int firstRow = old.headerLine;
    const int removed = old.endLine - old.headerLine + 1;
    const int inserted = part.rowCount();
    // For a section at rows 5–9 that becomes 7 rows, removed is 5, shift is 2 and at is 4: row 1
    // of the part lands on row 5, and old row 10 becomes row 12.
    const int shift = inserted - removed;
    const qsizetype at = firstRow - 1;

    Result result{Document(), RowEdit{firstRow, removed, inserted}};
    Document &out = result.document;
    out.layout = document.layout;
    const int rowCount = document.rowCount();
    for (const Side side : bothSides) {
        const Document::Column &before = document.column(side);
        const Document::Column &file = part.column(side);
        Document::Column &after = out.column(side);
        after.text = splicedText(before.text, firstRow, old.endLine, rowCount, file.text);
        after.kinds = splicedRows(before.kinds, at, removed, file.kinds);
        after.fileLines = splicedRows(before.fileLines, at, removed, file.fileLines);
    }

    // Taken in three passes, so that the order of the rows is kept: those above the section as
    // they are, those of the part moved by `at`, those below moved by `shift`. Entries inside the
    // old section are dropped.
    out.changedRows.reserve(document.changedRows.size() + part.changedRows.size());
    for (const Document::RowChanges &changes : document.changedRows) {
        if (changes.row < firstRow)
            out.changedRows.append(changes);
    }
    for (Document::RowChanges changes : std::as_const(part.changedRows)) {
        changes.row += at;
        out.changedRows.append(std::move(changes));
    }
    for (const Document::RowChanges &changes : document.changedRows) {
        if (changes.row > old.endLine) {
            out.changedRows.append(changes);
            out.changedRows.last().row += shift;
        }
    }

    out.gaps.reserve(document.gaps.size() + part.gaps.size());
    for (const Document::Gap &gap : document.gaps) {
        if (gap.row < firstRow)
            out.gaps.append(gap);
    }
    for (Document::Gap gap : std::as_const(part.gaps)) {
        gap.row += at;
        out.gaps.append(gap);
    }
    for (const Document::Gap &gap : document.gaps) {
        if (gap.row > old.endLine) {
            out.gaps.append(gap);
            out.gaps.last().row += shift;
        }
    }

    out.sections = document.sections;
    // Non-const access detaches the list from the input document, so `old` and the input's
    // sections keep their values while these are changed.
    Document::Section &section = out.sections[index];
    section = part.sections.first();
    const auto moveRows = [](Document::Section &moved, int by) {
        moved.headerLine += by;
        moved.endLine += by;
        if (moved.imageRows)
            moved.imageRows = RowRange{moved.imageRows->first + by, moved.imageRows->last + by};
    };
    // The new section is numbered from 1 within its own document and moves by `at`; the sections
    // after it already have document rows and move only by the difference in length.
    moveRows(section, at);
    for (qsizetype i = index + 1; i < out.sections.size(); ++i)
        moveRows(out.sections[i], shift);
    return result;
}

} // namespace SectionRebuild
