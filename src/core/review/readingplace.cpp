/*
 * Remembers a row of one document as a file, a line number and a few rows of text, and finds the
 * matching row in a later document. capture() fills the place from the section that holds the row;
 * rowInSameFile() looks for it by text first, then by line number, then by offset. row() adds the
 * fallback to other files, while mapRows() stays within one file. Rows count from 1, but the lists
 * of file lines count from 0, hence the "row - 1" throughout.
 */
#include "review/readingplace.h"

#include "review/documentrows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The column whose text and line numbers stand for the place: the new version's, unless the row
// only shows an old line in the split layout (unified rows keep all their text on the right).
Side textSide(const SideBySideDocument &document, const ReadingPlace &place)
{
    return !place.newLine && place.oldLine && document.layout == DiffLayoutMode::split ? Side::left
                                                                                       : Side::right;
}

// The row of the section showing the file line on one side, or the one showing the nearest line
// (the earlier of two equally near).
std::optional<int> nearestRow(const QList<std::optional<int>> &fileLines, int firstRow, int lastRow, int line)
{
    std::optional<int> best;
    int bestDistance = 0;
    int bestLine = 0;
    for (int row = firstRow; row <= lastRow && row <= fileLines.size(); ++row) {
        const std::optional<int> shown = fileLines.at(row - 1);
        if (!shown)
            continue;
        const int distance = std::abs(*shown - line);
        if (!best || distance < bestDistance || (distance == bestDistance && *shown < bestLine)) {
            best = row;
            bestDistance = distance;
            bestLine = *shown;
            if (distance == 0)
                break;
        }
    }
    return best;
}

} // namespace

std::optional<ReadingPlace> ReadingPlace::capture(const SideBySideDocument &document, int row)
{
    const qsizetype index =
        std::distance(document.sections.cbegin(),
                      std::find_if(document.sections.cbegin(), document.sections.cend(),
                                   [row](const SideBySideDocument::Section &section) {
                                       return row >= section.headerLine && row <= section.endLine;
                                   }));
    // The search ended without a hit, so the row lies outside every section and there is no file
    // to remember.
    if (index >= document.sections.size())
        return std::nullopt;
    const SideBySideDocument::Section &section = document.sections.at(index);
    ReadingPlace place;
    place.path = section.file.path;
    place.rowOffset = row - section.headerLine;
    // On the header rows only the offset is kept. The second test keeps the lookups below inside
    // the lists of file lines.
    if (place.rowOffset >= SideBySideDocument::headerRowCount && row <= document.rowCount()) {
        place.newLine = document.column(Side::right).fileLines.at(row - 1);
        if (!place.newLine)
            place.oldLine = document.column(Side::left).fileLines.at(row - 1);
        if (place.newLine || place.oldLine) {
            // Row 20 remembers the texts of rows 20 to 24, or fewer where the section ends
            // earlier, so that no text of the next file gets in.
            const int last = std::min(section.endLine, row + rememberedRows - 1);
            const QString &text = document.column(textSide(document, place)).text;
            for (const QStringView line : DocumentRows::texts(text, row, last))
                place.texts.append(line.toString());
        }
    }
    for (qsizetype i = index + 1; i < document.sections.size(); ++i)
        place.followingPaths.append(document.sections.at(i).file.path);
    for (qsizetype i = index - 1; i >= 0; --i)
        place.precedingPaths.append(document.sections.at(i).file.path);
    return place;
}

std::optional<int> ReadingPlace::rowInSameFile(const SideBySideDocument &document) const
{
    const std::optional<SideBySideDocument::Section> section = document.sectionForPath(path);
    if (!section)
        return std::nullopt;
    // A collapsed section answers with its header row, whatever line was remembered.
    if (section->isCollapsed)
        return section->headerLine;
    if (rowOffset < SideBySideDocument::headerRowCount)
        return section->headerLine + std::max(rowOffset, 0);
    const int firstBodyRow = section->headerLine + SideBySideDocument::headerRowCount;
    // A row without a line number on either side has only its offset to go by, cut at the end of
    // the section: header row 40, offset 30 and last row 60 give 60.
    if (!newLine && !oldLine)
        return std::min(section->headerLine + rowOffset, section->endLine);
    // The numbers come from the side the line was captured on, which need not be the side of the
    // text: an old line in the unified layout has its number on the left and its text on the
    // right.
    const QList<std::optional<int>> &fileLines =
        document.column(newLine ? Side::right : Side::left).fileLines;
    const int line = newLine ? *newLine : *oldLine;
    if (!texts.isEmpty()) {
        // The row that reads like the place, with as many of the rows after it as possible; of
        // equally good ones the one whose line number moved least. When the place's own line is
        // gone, the first of the remembered lines after it that is still there.
        const QList<QStringView> rows = DocumentRows::texts(document.column(textSide(document, *this)).text,
                                                            firstBodyRow, section->endLine);
        // The next remembered line is tried only when no row at all reads like the current one.
        // The row returned is then that later line's own row, not one counted back to where the
        // place was.
        for (int skipped = 0; skipped < texts.size(); ++skipped) {
            std::optional<int> best;
            int bestScore = 0;
            int bestDistance = 0;
            for (int i = 0; i < rows.size(); ++i) {
                const int row = firstBodyRow + i;
                const std::optional<int> shown =
                    row <= fileLines.size() ? fileLines.at(row - 1) : std::nullopt;
                // Rows without a line number on this side are passed over, even when their text is
                // the same.
                if (!shown || rows.at(i) != texts.at(skipped))
                    continue;
                int score = 1;
                // A row that differs does not end the count: if the place's row and the four after
                // it match except for the second, the score is 4.
                for (int k = skipped + 1; k < texts.size() && i + k - skipped < rows.size(); ++k)
                    score += rows.at(i + k - skipped) == texts.at(k) ? 1 : 0;
                // Measured from the place's own line even when a later remembered line is being
                // looked for.
                const int distance = std::abs(*shown - line);
                if (!best || score > bestScore || (score == bestScore && distance < bestDistance)) {
                    best = row;
                    bestScore = score;
                    bestDistance = distance;
                }
            }
            if (best)
                return best;
        }
    }
    // The offset serves only when the section shows no line number at all on this side.
    return nearestRow(fileLines, firstBodyRow, section->endLine, line)
        .value_or(std::min(section->headerLine + rowOffset, section->endLine));
}

std::optional<int> ReadingPlace::row(const SideBySideDocument &document) const
{
    if (const std::optional<int> same = rowInSameFile(document))
        return same;
    // All the files after the place are tried before the first one in front of it.
    for (const QStringList *neighbours : {&followingPaths, &precedingPaths}) {
        for (const QString &neighbour : *neighbours) {
            if (const auto section = document.sectionForPath(neighbour))
                return section->headerLine;
        }
    }
    if (!document.sections.isEmpty())
        return document.sections.first().headerLine;
    return std::nullopt;
}

std::optional<RowRange> ReadingPlace::mapRows(const SideBySideDocument &from, const SideBySideDocument &to,
                                              RowRange rows)
{
    const std::optional<ReadingPlace> first = capture(from, rows.first);
    const std::optional<ReadingPlace> last = capture(from, rows.last);
    // A range that starts in one file and ends in another has no single counterpart, so it is not
    // mapped.
    if (!first || !last || first->path != last->path)
        return std::nullopt;
    const std::optional<int> start = first->rowInSameFile(to);
    const std::optional<int> end = last->rowInSameFile(to);
    if (!start || !end)
        return std::nullopt;
    // Each end is looked up on its own, so the last row may land above the first; ordering them
    // keeps the range valid.
    return RowRange{std::min(*start, *end), std::max(*start, *end)};
}
