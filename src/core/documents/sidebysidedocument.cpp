#include "sidebysidedocument.h"

#include "foundation/largepages.h"

#include "sectionlookup.h"
#include "syntaxlanguageresolver.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using RowKind = SideBySideDocument::RowKind;

// Calls `visit` for every "\n"-separated line of the text; an empty text is one empty line.
template <typename Visit> void forEachLine(QStringView text, Visit &&visit)
{
    // A text that ends in "\n" gives one more, empty line at the end: "a\n" is visited as "a" and
    // "". Callers for which that line would count strip the last newline first.
    qsizetype start = 0;
    while (true) {
        const qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0) {
            visit(text.mid(start));
            return;
        }
        visit(text.mid(start, newline - start));
        start = newline + 1;
    }
}

// Removes one newline at most, so a body that really ends in an empty line keeps it.
QStringView withoutTrailingNewline(QStringView text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

bool startsWithHunkMarker(QStringView line)
{
    // The size is tested first so that the four index reads stay in range. A combined diff's "@@@
    // -" does not match, as its third character is not a space.
    return line.size() >= 4 && line[0] == u'@' && line[1] == u'@' && line[2] == u' ' && line[3] == u'-';
}

// Git prints two patches for one path whose type changed (a symbolic link replaced by a file):
// the second one's "diff --git", "---" and "+++" lines follow the first one's hunks and must not
// be read as deleted and added lines.
bool startsFilePatch(QStringView line)
{
    // Lines inside a hunk carry a "+", "-" or space before their content, so file content that
    // reads "diff --git" cannot match here. The single-character test spares most lines the longer
    // comparison.
    return !line.isEmpty() && line[0] == u'd' && line.startsWith(u"diff --git ");
}

struct Statistics {
    int additions = 0;
    int deletions = 0;
    // Counts every line of the body, headers included, which is what makes it usable as an upper
    // bound for rows.
    int lineCount = 0;
};

// Counts additions and deletions only after a hunk header has been seen; otherwise the "--- a/x"
// and "+++ b/x" lines of the file header would count as one deletion and one addition.
Statistics statistics(QStringView body)
{
    Statistics result;
    bool counting = false;
    forEachLine(withoutTrailingNewline(body), [&](QStringView line) {
        ++result.lineCount;
        if (startsWithHunkMarker(line)) {
            counting = true;
            return;
        }
        // A second patch in the same body brings its own "---" and "+++" lines, so counting pauses
        // until its first hunk.
        if (startsFilePatch(line))
            counting = false;
        if (!counting || line.isEmpty())
            return;
        if (line[0] == u'+')
            ++result.additions;
        else if (line[0] == u'-')
            ++result.deletions;
    });
    return result;
}

// Returns 0 when `from` is at or past the end, so a header cut off right after its "+" is handled
// without a separate check.
qsizetype numericRunLength(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text[end].isNumber())
        ++end;
    return end - from;
}

// Line numbers are ints; a hunk that would number a line past this one is left out (no file has
// that many lines, and its counters must not overflow).
constexpr qint64 maxLineNumber = std::numeric_limits<int>::max();

// A run of digits as a number, or maxLineNumber + 1 for one that does not fit; none when it holds
// other numeric characters than ASCII digits.
std::optional<qint64> lineNumberValue(QStringView digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (ok)
        return std::min(value, maxLineNumber + 1);
    if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return maxLineNumber + 1;
    return std::nullopt;
}

// (old start, new start) of a line such as "@@ -3,4 +3,5 @@ context"; the lengths are not needed.
std::optional<std::pair<qint64, qint64>> parseHunkHeader(QStringView line)
{
    if (!startsWithHunkMarker(line))
        return std::nullopt;
    const QStringView rest = line.mid(4);
    const qsizetype oldLength = numericRunLength(rest, 0);
    const qsizetype plus = rest.indexOf(u'+', oldLength);
    if (oldLength == 0 || plus < 0)
        return std::nullopt;
    const qsizetype newLength = numericRunLength(rest, plus + 1);
    if (newLength == 0)
        return std::nullopt;
    const std::optional<qint64> oldStart = lineNumberValue(rest.left(oldLength));
    const std::optional<qint64> newStart = lineNumberValue(rest.mid(plus + 1, newLength));
    if (!oldStart || !newStart)
        return std::nullopt;
    return std::pair{*oldStart, *newStart};
}

// The number of the next line on one side of a hunk. A range that starts at 0 is empty in a
// patch git writes; a hand-made one may still hold lines on that side, which begin at line 1.
int takeLineNumber(qint64 &counter)
{
    counter = std::max<qint64>(counter, 1);
    return int(counter++);
}

class Builder {
public:
    // The capacities are upper bounds worked out from the bodies (see build()), so that rows are
    // written into storage allocated once; growing stays possible as a safety net.
    Builder(DiffLayoutMode layout, bool markChangedWords, qsizetype rowCapacity, qsizetype textCapacity,
            qsizetype sectionCount)
        : m_layout(layout)
        , m_markChangedWords(markChangedWords)
    {
        m_document.layout = layout;
        m_document.sections.reserve(sectionCount);
        m_rowCapacity = rowCapacity;
        for (const Side side : bothSides) {
            // The unified layout's left column holds no text, only a newline per row.
            const qsizetype sideTextCapacity =
                side == Side::left && layout != DiffLayoutMode::split ? rowCapacity : textCapacity;
            SideBySideDocument::Column &column = m_document.column(side);
            column.kinds = LargePages::reservedList<RowKind>(rowCapacity);
            column.fileLines = LargePages::reservedList<std::optional<int>>(rowCapacity);
            column.text = LargePages::reservedText(sideTextCapacity);
            column.kinds.resize(rowCapacity);
            column.fileLines.resize(rowCapacity);
            column.text.resize(sideTextCapacity);
        }
    }

    void appendSection(const ChangeSetDocument::Entry &entry, bool collapsed, const Statistics &stats,
                       bool isLast, const ContextExpansions::File &expansion)
    {
        const int headerLine = m_rows + 1;
        appendRow({}, {}, RowKind::fileHeader, RowKind::fileHeader, std::nullopt, std::nullopt);
        appendRow({}, {}, RowKind::fileHeader, RowKind::fileHeader, std::nullopt, std::nullopt);
        // Unchanged lines come from the texts; without the new one there are none to show.
        const bool expands = !collapsed && !entry.isPlaceholder && !expansion.isEmpty() && entry.newText;
        m_unchanged = {};
        m_ignoresWhitespace = entry.ignoresWhitespace;
        if (expands) {
            m_unchanged.file = &expansion;
            m_unchanged.newLines = textLines(*entry.newText);
            m_unchanged.oldLines = entry.oldText ? textLines(*entry.oldText) : m_unchanged.newLines;
        }
        // A collapsed file's hidden lines are the rows expanding it shows (not the lines of its
        // patch, whose header lines no row shows), so its rows are counted by the same walk.
        std::optional<RowRange> imageRows;
        const int shownRows = collapsed ? countedContentRows(entry, stats.lineCount)
                                        : appendContentRows(entry, stats.lineCount, &imageRows);
        m_unchanged = {};
        if (!isLast)
            appendRow({}, {}, RowKind::blank, RowKind::blank, std::nullopt, std::nullopt);

        SideBySideDocument::Section section;
        section.file = entry.file;
        section.headerLine = headerLine;
        section.endLine = m_rows;
        section.isCollapsed = collapsed;
        section.isPlaceholder = entry.isPlaceholder;
        section.isDeferred = entry.deferred;
        section.isWhitespaceOnly = entry.isWhitespaceOnly;
        if (expands)
            section.expansion = expansion;
        section.language = SyntaxLanguageResolver::languageName(entry.file.url);
        section.additions = stats.additions;
        section.deletions = stats.deletions;
        section.hiddenLineCount = shownRows;
        section.facts = entry.facts;
        section.imageRows = imageRows;
        m_document.sections.append(std::move(section));
    }

    SideBySideDocument finish()
    {
        // Unified pairs are recorded pair by pair, so a block's later deletions come after earlier additions.
        std::sort(m_document.changedRows.begin(), m_document.changedRows.end(),
                  [](const SideBySideDocument::RowChanges &a, const SideBySideDocument::RowChanges &b) {
                      return a.row < b.row;
                  });
        for (const Side side : bothSides) {
            SideBySideDocument::Column &column = m_document.column(side);
            column.kinds.resize(m_rows);
            column.fileLines.resize(m_rows);
            column.text.resize(m_textSizes[sideIndex(side)]);
            // The storage was sized for the bodies; the texts stay as long as the review is open.
            column.text.squeeze();
            column.kinds.squeeze();
            column.fileLines.squeeze();
        }
        return std::move(m_document);
    }

private:
    // A deleted or added line of the current change block; row is its index once appended.
    struct PendingLine {
        // A view into the entry's body, which must therefore outlive the pending line.
        QStringView text;
        // Used for the split layout's line numbers only; markUnifiedBlock passes 0 because its
        // rows already exist.
        int line;
        // In the split layout it is filled in by appendPairedRows, and only for lines that have a
        // partner.
        int row = -1;
    };

    // Writes `text` behind the first `size` characters of `target` and returns the new used
    // length, which the caller must keep for the next call.
    static qsizetype appendText(QString &target, qsizetype size, QStringView text, bool newline)
    {
        const qsizetype needed = size + text.size() + (newline ? 1 : 0);
        // Doubling keeps repeated growth cheap, and the maximum with `needed` covers an empty
        // target or one very long line.
        if (needed > target.size())
            target.resize(std::max(needed, target.size() * 2));
        // The pointer is taken after the resize, which may move the storage.
        char16_t *out = reinterpret_cast<char16_t *>(target.data()) + size;
        if (newline)
            *out++ = u'\n';
        std::copy_n(text.utf16(), text.size(), out);
        return needed;
    }

    // The rows below a section's header: a placeholder's message lines or the patch's rows.
    // lineCount: the number of lines of the body, as its statistics count them.
    int appendContentRows(const ChangeSetDocument::Entry &entry, qsizetype lineCount,
                          std::optional<RowRange> *imageRows = nullptr)
    {
        const int before = m_rows;
        // An image's pictures come first, over empty rows of their own; what git prints follows
        // (an SVG's text, or the binary file's sizes).
        if (entry.facts.isImage && !entry.isPlaceholder && (entry.oldImage || entry.newImage)) {
            const bool stacked = m_layout != DiffLayoutMode::split && entry.oldImage && entry.newImage;
            const int rows = SideBySideDocument::imageRowCount * (stacked ? 2 : 1);
            for (int i = 0; i < rows; ++i)
                appendRow({}, {}, RowKind::placeholder, RowKind::placeholder, std::nullopt, std::nullopt);
            if (imageRows)
                *imageRows = RowRange{before + 1, before + rows};
        }
        if (entry.isPlaceholder) {
            forEachLine(entry.body, [&](QStringView line) {
                if (!line.isEmpty())
                    appendRow({}, line, RowKind::filler, RowKind::placeholder, std::nullopt, std::nullopt);
            });
        } else if (entry.facts.isBinary) {
            // Git prints no rows for binary content; the reader is told what changed instead.
            appendRow({}, entry.facts.binaryDescription(), RowKind::filler, RowKind::placeholder,
                      std::nullopt, std::nullopt);
        } else {
            appendPatchRows(entry.body, lineCount);
            // A file whose only changes the patch ignores has no hunks: shown whole, its lines
            // pair one for one.
            if (m_rows == before && entry.isWhitespaceOnly && m_unchanged.file && m_unchanged.file->wholeFile)
                appendUnchanged(1, 1, qint64(m_unchanged.newLines.size()));
        }
        return m_rows - before;
    }

    // How many rows appendContentRows would append, appending none.
    int countedContentRows(const ChangeSetDocument::Entry &entry, qsizetype lineCount)
    {
        const int rows = m_rows;
        const bool markChangedWords = m_markChangedWords;
        m_countingOnly = true;
        m_markChangedWords = false;
        const int count = appendContentRows(entry, lineCount);
        m_countingOnly = false;
        m_markChangedWords = markChangedWords;
        m_rows = rows;
        return count;
    }

    void appendRow(QStringView left, QStringView right, RowKind leftKind, RowKind rightKind,
                   std::optional<int> leftLine, std::optional<int> rightLine)
    {
        if (m_countingOnly) {
            ++m_rows;
            return;
        }
        if (m_rows == m_rowCapacity) {
            m_rowCapacity = std::max<qsizetype>(16, m_rowCapacity * 2);
            for (SideBySideDocument::Column &column : m_document.columns) {
                column.kinds.resize(m_rowCapacity);
                column.fileLines.resize(m_rowCapacity);
            }
        }
        const bool newline = m_rows > 0;
        SideBySideDocument::Column &leftColumn = m_document.column(Side::left);
        SideBySideDocument::Column &rightColumn = m_document.column(Side::right);
        qsizetype &leftSize = m_textSizes[sideIndex(Side::left)];
        qsizetype &rightSize = m_textSizes[sideIndex(Side::right)];
        leftSize = appendText(leftColumn.text, leftSize, left, newline);
        rightSize = appendText(rightColumn.text, rightSize, right, newline);
        leftColumn.kinds.data()[m_rows] = leftKind;
        rightColumn.kinds.data()[m_rows] = rightKind;
        leftColumn.fileLines.data()[m_rows] = leftLine;
        rightColumn.fileLines.data()[m_rows] = rightLine;
        ++m_rows;
    }

    // lineCount: the number of lines of the body, as its statistics count them.
    void appendPatchRows(QStringView body, qsizetype lineCount)
    {
        const bool split = m_layout == DiffLayoutMode::split;
        const QStringView marker = SideBySideDocument::hunkBreakMarker;
        bool seenHunk = false;
        bool insideHunk = false;
        qint64 oldLine = 0;
        qint64 newLine = 0;
        qsizetype linesSeen = 0;
        int hunk = -1;
        // The lines of a second patch (a type change) are another file's: no gaps of its own.
        bool numbersFitTexts = true;
        forEachLine(withoutTrailingNewline(body), [&](QStringView line) {
            ++linesSeen;
            if (line.startsWith(u'@')) {
                if (const auto starts = parseHunkHeader(line)) {
                    flush();
                    // Every line after the header may be one of the hunk's, on either side.
                    const qint64 lastPossible = lineCount - linesSeen - 1;
                    if (std::max<qint64>(starts->first, 1) + lastPossible > maxLineNumber
                        || std::max<qint64>(starts->second, 1) + lastPossible > maxLineNumber) {
                        insideHunk = false;
                        return;
                    }
                    ++hunk;
                    const bool expands = numbersFitTexts && m_unchanged.file;
                    if (seenHunk && numbersFitTexts) {
                        appendGap(hunk, oldLine, newLine, starts->second - newLine, expands);
                    } else if (seenHunk) {
                        appendRow(split ? marker : QStringView(), marker, RowKind::hunkBreak,
                                  RowKind::hunkBreak, std::nullopt, std::nullopt);
                    } else if (expands && m_unchanged.file->wholeFile) {
                        appendUnchanged(1, 1, starts->second - 1); // the lines above the first hunk
                    }
                    seenHunk = true;
                    insideHunk = true;
                    oldLine = starts->first;
                    newLine = starts->second;
                    return;
                }
            }
            if (startsFilePatch(line)) {
                insideHunk = false;
                numbersFitTexts = numbersFitTexts && !seenHunk;
            }
            if (!insideHunk)
                return;
            const QChar first = line.isEmpty() ? QChar(u' ') : line[0];
            const QStringView text = line.isEmpty() ? QStringView() : line.mid(1);
            if (first == u'-') {
                const int number = takeLineNumber(oldLine);
                if (split) {
                    m_pendingDeletions.push_back({text, number});
                } else {
                    appendRow({}, text, RowKind::deletion, RowKind::deletion, number, std::nullopt);
                    noteUnifiedChange(line, m_block.deletions);
                }
            } else if (first == u'+') {
                const int number = takeLineNumber(newLine);
                if (split) {
                    m_pendingAdditions.push_back({text, number});
                } else {
                    appendRow({}, text, RowKind::addition, RowKind::addition, std::nullopt, number);
                    noteUnifiedChange(line, m_block.additions);
                }
            } else if (first == u' ') {
                flush();
                const int oldNumber = takeLineNumber(oldLine);
                const int newNumber = takeLineNumber(newLine);
                appendRow(split ? text : QStringView(), text, RowKind::context, RowKind::context, oldNumber,
                          newNumber);
            }
            // Anything else, such as Git's "\ No newline at end of file", neither adds a row nor
            // ends the change block around it.
        });
        flush();
        if (seenHunk && numbersFitTexts && m_unchanged.file && m_unchanged.file->wholeFile
            && newLine <= qint64(m_unchanged.newLines.size()))
            appendUnchanged(oldLine, newLine,
                            qint64(m_unchanged.newLines.size()) - newLine + 1); // below the last
    }

    // The text's lines as the patch has them: cut at LF only (a CR stays in its line), without the
    // empty one after a final LF.
    static std::vector<QStringView> textLines(QStringView text)
    {
        std::vector<QStringView> lines;
        if (text.isEmpty())
            return lines;
        forEachLine(withoutTrailingNewline(text), [&](QStringView line) { lines.push_back(line); });
        return lines;
    }

    // Context rows for `count` unchanged lines from old line `oldFirst` and new line `newFirst`, as
    // far as the new text has them.
    void appendUnchanged(qint64 oldFirst, qint64 newFirst, qint64 count)
    {
        const bool split = m_layout == DiffLayoutMode::split;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 newNumber = newFirst + i;
            const qint64 oldNumber = oldFirst + i;
            if (newNumber < 1 || newNumber > qint64(m_unchanged.newLines.size()) || oldNumber < 1
                || oldNumber > maxLineNumber)
                return;
            const QStringView text = m_unchanged.newLines[size_t(newNumber - 1)];
            const QStringView oldText = oldNumber <= qint64(m_unchanged.oldLines.size())
                                            ? m_unchanged.oldLines[size_t(oldNumber - 1)]
                                            : text;
            appendRow(split ? oldText : QStringView(), text, RowKind::context, RowKind::context,
                      int(oldNumber), int(newNumber));
        }
    }

    // The unchanged lines between the hunk above (whose next lines are oldNext and newNext) and
    // `hunk`: those the reader opened from either end, and a break row for the rest. The gap is
    // known by oldNext (at most maxLineNumber: the hunk's numbers were checked).
    void appendGap(int hunk, qint64 oldNext, qint64 newNext, qint64 count, bool expands)
    {
        const QStringView marker = SideBySideDocument::hunkBreakMarker;
        const bool split = m_layout == DiffLayoutMode::split;
        count = std::clamp<qint64>(count, 0, maxLineNumber);
        ContextExpansions::Gap opening;
        if (expands)
            opening = m_unchanged.file->wholeFile ? ContextExpansions::Gap{0, 0, true}
                                                  : m_unchanged.file->gaps.value(int(oldNext));
        const qint64 top = opening.whole ? count : std::min<qint64>(std::max(opening.fromTop, 0), count);
        const qint64 bottom =
            opening.whole ? 0 : std::min<qint64>(std::max(opening.fromBottom, 0), count - top);
        appendUnchanged(oldNext, newNext, top);
        const qint64 hidden = count - top - bottom;
        if (hidden > 0 || count == 0) {
            appendRow(split ? marker : QStringView(), marker, RowKind::hunkBreak, RowKind::hunkBreak,
                      std::nullopt, std::nullopt);
            if (hidden > 0 && !m_countingOnly)
                m_document.gaps.append({m_rows, hunk, int(hidden), int(oldNext)});
        } else if (!m_countingOnly) {
            m_document.gaps.append({m_rows + 1, hunk, 0, int(oldNext)});
        }
        appendUnchanged(oldNext + count - bottom, newNext + count - bottom, bottom);
    }

    // A deleted or added line of a unified change block, already appended as a row. Most blocks
    // only add or only delete, so nothing is kept of their lines: the block's stretch of the body
    // is read again at its end when it has both.
    void noteUnifiedChange(QStringView line, int &count)
    {
        // Without marking, m_block.start stays null and flush has nothing to do in the unified
        // layout.
        if (!m_markChangedWords)
            return;
        if (!m_block.start) {
            m_block.start = line.data();
            m_block.firstRow = m_rows - 1;
        }
        // The end moves on with each changed line, so the stretch runs from the first to the last
        // of them and takes in any lines between.
        m_block.end = line.data() + line.size();
        ++count;
    }

    // Ends a change block: pairs its k-th deletion with its k-th addition, which the split layout
    // shows side by side in one row, and marks the words that changed between them.
    void flush()
    {
        if (m_layout == DiffLayoutMode::split) {
            // Has to run before the marking, which reads the row indexes it stores in the pending
            // lines.
            appendPairedRows();
            if (m_markChangedWords) {
                // Lines beyond the shorter list have no partner and get no marks: with 3 deletions
                // and 2 additions, two pairs are compared.
                const size_t pairs = std::min(m_pendingDeletions.size(), m_pendingAdditions.size());
                for (size_t i = 0; i < pairs; ++i)
                    markChangedWords(m_pendingDeletions[i], m_pendingAdditions[i]);
            }
            m_pendingDeletions.clear();
            m_pendingAdditions.clear();
        } else if (m_block.start) {
            if (m_block.deletions > 0 && m_block.additions > 0)
                markUnifiedBlock();
            // The null start makes the next changed line begin a new block.
            m_block = {};
        }
    }

    // Every line of the block's stretch that begins with "-" or "+" is one of its rows, in order;
    // the lines between them (such as "\ No newline at end of file") have none.
    void markUnifiedBlock()
    {
        // With a first row index of 10 and the lines "-a", "-b", "+c", the rows are 10, 11 and 12;
        // "a" is compared with "c", and "b" is left without a partner.
        int row = m_block.firstRow;
        forEachLine(QStringView(m_block.start, m_block.end), [&](QStringView line) {
            if (line.startsWith(u'-'))
                m_pendingDeletions.push_back({line.mid(1), 0, row++});
            else if (line.startsWith(u'+'))
                m_pendingAdditions.push_back({line.mid(1), 0, row++});
        });
        const size_t pairs = std::min(m_pendingDeletions.size(), m_pendingAdditions.size());
        for (size_t i = 0; i < pairs; ++i)
            markChangedWords(m_pendingDeletions[i], m_pendingAdditions[i]);
        // The lists are only borrowed here; leftovers would be paired with the lines of the next
        // block.
        m_pendingDeletions.clear();
        m_pendingAdditions.clear();
    }

    void appendPairedRows()
    {
        // The longer list decides the number of rows: 3 deletions and 1 addition give three rows,
        // the last two with a filler on the right.
        const size_t count = std::max(m_pendingDeletions.size(), m_pendingAdditions.size());
        for (size_t i = 0; i < count; ++i) {
            const bool hasDeletion = i < m_pendingDeletions.size();
            const bool hasAddition = i < m_pendingAdditions.size();
            appendRow(hasDeletion ? m_pendingDeletions[i].text : QStringView(),
                      hasAddition ? m_pendingAdditions[i].text : QStringView(),
                      hasDeletion ? RowKind::deletion : RowKind::filler,
                      hasAddition ? RowKind::addition : RowKind::filler,
                      hasDeletion ? std::optional<int>(m_pendingDeletions[i].line) : std::nullopt,
                      hasAddition ? std::optional<int>(m_pendingAdditions[i].line) : std::nullopt);
            // Both lines share the row just written; unpaired lines keep -1, which is never read
            // because only pairs are marked.
            if (hasDeletion && hasAddition)
                m_pendingDeletions[i].row = m_pendingAdditions[i].row = m_rows - 1;
        }
    }

    // Drops the ranges of the line that hold only whitespace.
    static void dropBlankRanges(QList<SideBySideDocument::ChangeRange> &ranges, QStringView line)
    {
        ranges.removeIf([line](const SideBySideDocument::ChangeRange &range) {
            const QStringView text = line.mid(range.start, range.end - range.start);
            return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
        });
    }

    void markChangedWords(const PendingLine &deletion, const PendingLine &addition)
    {
        IntraLineDiff::Changes changes = IntraLineDiff::compare(deletion.text, addition.text);
        // With whitespace ignored, a change of spaces beside the real one is not worth a mark.
        if (m_ignoresWhitespace) {
            dropBlankRanges(changes.oldRanges, deletion.text);
            dropBlankRanges(changes.newRanges, addition.text);
        }
        if (changes.isEmpty())
            return;
        // Split rows hold the old text on the left; unified rows hold every text on the right.
        // Rows are numbered from 1.
        QList<SideBySideDocument::RowChanges> &rows = m_document.changedRows;
        if (m_layout == DiffLayoutMode::split) {
            rows.append({deletion.row + 1, {std::move(changes.oldRanges), std::move(changes.newRanges)}});
            return;
        }
        if (!changes.oldRanges.isEmpty())
            rows.append(
                {deletion.row + 1, {QList<SideBySideDocument::ChangeRange>(), std::move(changes.oldRanges)}});
        if (!changes.newRanges.isEmpty())
            rows.append(
                {addition.row + 1, {QList<SideBySideDocument::ChangeRange>(), std::move(changes.newRanges)}});
    }

    // Where the section being built takes its expanded unchanged lines from; no file: none.
    struct Unchanged {
        const ContextExpansions::File *file = nullptr;
        std::vector<QStringView> oldLines;
        std::vector<QStringView> newLines;
    } m_unchanged;
    DiffLayoutMode m_layout;
    bool m_ignoresWhitespace = false; // the section being built is of a patch that ignores it
    bool m_markChangedWords;
    bool m_countingOnly = false; // rows are counted, not written
    SideBySideDocument m_document;
    int m_rows = 0;
    qsizetype m_rowCapacity = 0;
    std::array<qsizetype, 2> m_textSizes{}; // indexed by Side
    std::vector<PendingLine> m_pendingDeletions;
    std::vector<PendingLine> m_pendingAdditions;
    // The unified change block under way: its stretch of the body, first row and counts.
    struct UnifiedBlock {
        // Points into the body being read; null means that no block is open.
        const QChar *start = nullptr;
        const QChar *end = nullptr;
        int firstRow = 0;
        int deletions = 0;
        int additions = 0;
    } m_block;
};

} // namespace

SideBySideDocument SideBySideDocument::build(const QList<ChangeSetDocument::Entry> &entries,
                                             const QSet<QString> &collapsedPaths, DiffLayoutMode layout,
                                             bool markChangedWords, const ContextExpansions::Map &expansions)
{
    // The statistics pass also gives upper bounds for the storage: every body line yields at most
    // one row (a hunk header at most its break row), and no row text is longer than its line.
    std::vector<Statistics> stats;
    stats.reserve(size_t(entries.size()));
    qsizetype rowCapacity = 0;
    qsizetype textCapacity = 0;
    for (const ChangeSetDocument::Entry &entry : entries) {
        stats.push_back(statistics(entry.body));
        rowCapacity +=
            stats.back().lineCount + headerRowCount + 1 + (entry.facts.isImage ? 2 * imageRowCount : 0);
        textCapacity += entry.body.size();
    }
    textCapacity += rowCapacity; // the newlines between rows

    Builder builder(layout, markChangedWords, rowCapacity, textCapacity, entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ChangeSetDocument::Entry &entry = entries.at(i);
        builder.appendSection(entry, collapsedPaths.contains(entry.file.path), stats[size_t(i)],
                              i + 1 == entries.size(), expansions.value(entry.file.path));
    }
    return builder.finish();
}

std::optional<SideBySideDocument::Gap> SideBySideDocument::gapAt(int row) const
{
    const auto found = std::lower_bound(gaps.cbegin(), gaps.cend(), row,
                                        [](const Gap &gap, int wanted) { return gap.row < wanted; });
    if (found == gaps.cend() || found->row != row || found->hiddenLineCount == 0)
        return std::nullopt;
    return *found;
}

std::optional<SideBySideDocument::Section> SideBySideDocument::section(int containingLine) const
{
    return SectionLookup::containing(sections, containingLine);
}

std::optional<SideBySideDocument::Section> SideBySideDocument::section(const QString &forUrl) const
{
    return SectionLookup::forUrl(sections, forUrl);
}

std::optional<SideBySideDocument::Section> SideBySideDocument::sectionForPath(const QString &path) const
{
    // Returns a copy of the first section with this path.
    for (const Section &s : sections) {
        if (s.file.path == path)
            return s;
    }
    return std::nullopt;
}

QList<int> SideBySideDocument::changeJumpTargets() const
{
    const auto breaksChange = [](RowKind kind) {
        return kind == RowKind::fileHeader || kind == RowKind::hunkBreak || kind == RowKind::blank;
    };
    const auto isChange = [](RowKind kind) { return kind == RowKind::addition || kind == RowKind::deletion; };

    QList<int> targets;
    const QList<RowKind> &leftKinds = column(Side::left).kinds;
    const QList<RowKind> &rightKinds = column(Side::right).kinds;
    const qsizetype rows = std::min(leftKinds.size(), rightKinds.size());
    bool insideChange = false;
    // A gap shown whole leaves no break row; the hunk below it still begins a change of its own.
    qsizetype nextGap = 0;
    for (qsizetype i = 0; i < rows; ++i) {
        const RowKind left = leftKinds.at(i);
        const RowKind right = rightKinds.at(i);
        while (nextGap < gaps.size() && gaps.at(nextGap).row < i + 1)
            ++nextGap;
        if (nextGap < gaps.size() && gaps.at(nextGap).row == i + 1)
            insideChange = false;
        if (breaksChange(left) || breaksChange(right)) {
            insideChange = false;
        } else if (isChange(left) || isChange(right)) {
            if (!insideChange)
                targets.append(int(i + 1));
            insideChange = true;
        }
    }
    return targets;
}

std::optional<RowRange> SideBySideDocument::rowRange(RowRange forNewFileLines,
                                                     const QString &inSectionPath) const
{
    const std::optional<Section> found = sectionForPath(inSectionPath);
    if (!found || found->isCollapsed)
        return std::nullopt;
    std::optional<int> first;
    std::optional<int> last;
    const QList<std::optional<int>> &rightFileLines = column(Side::right).fileLines;
    const int lastRow = std::min(found->endLine, int(rightFileLines.size()));
    for (int row = std::max(found->headerLine, 1); row <= lastRow; ++row) {
        const std::optional<int> line = rightFileLines.at(row - 1);
        if (line && forNewFileLines.contains(*line)) {
            if (!first)
                first = row;
            last = row;
        }
    }
    if (!first)
        return std::nullopt;
    return RowRange{*first, *last};
}

QList<SideBySideDocument::HighlightSpan> SideBySideDocument::highlightSpans() const
{
    QList<HighlightSpan> spans;
    for (const Section &s : sections) {
        // The last condition drops sections with no rows after their header.
        if (s.isCollapsed || s.isPlaceholder || !s.language || s.endLine < s.headerLine + headerRowCount)
            continue;
        spans.append(HighlightSpan{s.headerLine + headerRowCount, s.endLine, *s.language});
    }
    return spans;
}

// The pointer refers to an element of changedRows and is valid only as long as that list is not
// modified.
const SideBySideDocument::RowChanges *SideBySideDocument::changes(int row) const
{
    const auto found = std::lower_bound(changedRows.cbegin(), changedRows.cend(), row,
                                        [](const RowChanges &changes, int row) { return changes.row < row; });
    // lower_bound stops at the first record at or after the row, so the row must still be
    // compared: with records for rows 4 and 9, asking for 6 finds 9 and returns null.
    return found != changedRows.cend() && found->row == row ? &*found : nullptr;
}

const QList<SideBySideDocument::ChangeRange> &SideBySideDocument::changedWords(Side side, int row) const
{
    static const QList<ChangeRange> none;
    const RowChanges *found = changes(row);
    return found ? found->column(side) : none;
}

QString SideBySideDocument::kindName(RowKind kind)
{
    switch (kind) {
    case RowKind::fileHeader:
        return QStringLiteral("fileHeader");
    case RowKind::hunkBreak:
        return QStringLiteral("hunkBreak");
    case RowKind::context:
        return QStringLiteral("context");
    case RowKind::addition:
        return QStringLiteral("addition");
    case RowKind::deletion:
        return QStringLiteral("deletion");
    case RowKind::filler:
        return QStringLiteral("filler");
    case RowKind::placeholder:
        return QStringLiteral("placeholder");
    case RowKind::blank:
        return QStringLiteral("blank");
    }
    // Reached only by a value that matches no case above; the result is a null string.
    return QString();
}
