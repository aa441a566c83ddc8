// The review document of patch text of any shape. Input: the bodies of up to four files, apart at
// zero bytes; a body that begins with a byte 1 to 7 takes it as flags (1: placeholder, 2: collapsed).
// The document promises rows whose six lists stay aligned, sections that cover the rows one after
// another, kinds and line numbers that agree (numbers 1-based, rising by one inside a hunk), the
// same lines in both layouts, changed words only inside changed rows, lookups that agree with the
// rows, and a collapse rebuilt from the document equal to a whole build.
#include "documents/sectionrebuild.h"
#include "documents/sidebysidedocument.h"
#include "foundation/text.h"
#include "fuzzcheck.h"

namespace {

using RowKind = SideBySideDocument::RowKind;
using Entries = QList<ChangeSetDocument::Entry>;

// The position in entries matters: checkDocument matches section i of a document with entry i. The
// set holds paths rather than indexes, so each entry needs a path of its own.
struct Input {
    Entries entries;
    QSet<QString> collapsed;
};

// Cuts the bytes at each zero byte and never returns an empty list. Empty input gives one entry
// with an empty body: at is 0, indexOf finds nothing, end becomes 0, and at = 1 ends the loop. The
// remainder taken later by the number of entries relies on this.
Input inputOf(QByteArrayView bytes)
{
    static const char *const extensions[] = {"cpp", "py", "txt", "ts"};
    Input input;
    qsizetype at = 0;
    // The test is <= so that a zero byte at the very end still opens one more, empty body: "a" and
    // a zero byte (size 2) give two entries, the second one from at = 2.
    while (at <= bytes.size() && input.entries.size() < 4) {
        qsizetype end = bytes.indexOf('\0', at);
        // The fourth body takes all that is left, with any zero bytes in it, so such bytes reach
        // the document as well.
        if (end < 0 || input.entries.size() == 3)
            end = bytes.size();
        QByteArrayView body = bytes.sliced(at, end - at);
        int flags = 0;
        // The flag byte is cut off even when it sets nothing: 3 makes a collapsed placeholder,
        // while 4 has neither of the two bits read below but is still removed from the body.
        if (!body.isEmpty() && body[0] >= 1 && body[0] <= 7) {
            flags = body[0];
            body = body.sliced(1);
        }
        ChangeSetDocument::Entry entry;
        const qsizetype index = input.entries.size();
        // The index keeps the paths apart (f0.cpp, f1.py, f2.txt, f3.ts), which both the collapsed
        // set and the lookup by path need.
        entry.file.path = QStringLiteral("f%1.%2").arg(index).arg(QLatin1String(extensions[index % 4]));
        entry.file.repositoryPath = entry.file.path;
        entry.file.url = QStringLiteral("/repo/") + entry.file.path;
        entry.file.status = GitFileStatus::modified();
        entry.body = Text::decode(body);
        entry.isPlaceholder = flags & 1;
        if (flags & 2)
            input.collapsed.insert(entry.file.path);
        input.entries.append(entry);
        at = end + 1;
    }
    return input;
}

// Splitting an empty text gives one empty string, the same as a single empty row, so a document
// without rows has to be told apart by its row count.
QStringList rowTexts(const QString &text, int rows)
{
    return rows == 0 ? QStringList() : text.split(u'\n');
}

// Rows of these kinds must have the same kind on both sides, and they end a run of line numbers.
bool isBreak(RowKind kind)
{
    return kind == RowKind::fileHeader || kind == RowKind::hunkBreak || kind == RowKind::blank;
}

bool isChange(RowKind kind)
{
    return kind == RowKind::addition || kind == RowKind::deletion;
}

// The lines of one kind in patch order, as the document shows them: text and file line.
struct Line {
    QString text;
    int number = 0;
    bool operator==(const Line &) const = default;
};
// One list for each kind, because the layouts order rows differently: split can put a deletion and
// an addition in one row, unified needs two rows. Within one kind the order is the same in both.
struct Lines {
    QList<Line> deletions;
    QList<Line> additions;
    QList<Line> context;
};

// Checks the sections first, then the rows, the changed words and the lookups, and returns the
// lines seen so that the caller can compare two layouts. Rows are 1-based in sections, changed
// rows and lookups but 0-based in the column lists, hence each "- 1" below.
Lines checkDocument(const SideBySideDocument &document, const Input &input, DiffLayoutMode layout)
{
    const bool split = layout == DiffLayoutMode::split;
    const int rows = document.rowCount();
    FUZZ_CHECK(document.layout == layout);
    FUZZ_CHECK(document.column(Side::left).kinds.size() == rows
               && document.column(Side::left).fileLines.size() == rows
               && document.column(Side::right).fileLines.size() == rows);
    const QStringList left = rowTexts(document.column(Side::left).text, rows);
    const QStringList right = rowTexts(document.column(Side::right).text, rows);
    FUZZ_CHECK(left.size() == rows && right.size() == rows, QStringLiteral("%1 rows").arg(rows));

    // Sections: one per entry, one after another, covering every row.
    FUZZ_CHECK(document.sections.size() == input.entries.size());
    // The row where the next section must begin. Moving it to endLine + 1 each time, and finding
    // it at rows + 1 after the loop, rules out gaps, overlaps and rows left over.
    int expectedHeader = 1;
    for (qsizetype i = 0; i < document.sections.size(); ++i) {
        const SideBySideDocument::Section &section = document.sections.at(i);
        const ChangeSetDocument::Entry &entry = input.entries.at(i);
        const bool last = i + 1 == document.sections.size();
        FUZZ_CHECK(section.file == entry.file);
        FUZZ_CHECK(section.headerLine == expectedHeader);
        // A section has two header rows and, unless it is the last, a blank row at its end. With
        // its header at row 1 it ends at row 3 or later, or at row 2 or later when it is last.
        FUZZ_CHECK(section.endLine >= section.headerLine + 1 + (last ? 0 : 1));
        FUZZ_CHECK(section.isPlaceholder == entry.isPlaceholder);
        FUZZ_CHECK(section.isCollapsed == input.collapsed.contains(entry.file.path));
        // What collapsing hides is what the expanded section shows below its header.
        if (!section.isCollapsed)
            FUZZ_CHECK(section.hiddenLineCount == section.endLine - section.headerLine - 1 - (last ? 0 : 1));
        // A collapsed section has exactly that smallest size, with no body rows at all.
        if (section.isCollapsed)
            FUZZ_CHECK(section.endLine == section.headerLine + 1 + (last ? 0 : 1));
        for (int row = section.headerLine; row <= section.endLine; ++row) {
            const RowKind l = document.column(Side::left).kinds.at(row - 1);
            const RowKind r = document.column(Side::right).kinds.at(row - 1);
            const bool header = row <= section.headerLine + 1;
            const bool separator = !last && row == section.endLine;
            // Comparing two truth values checks both directions: the kind appears on these rows
            // and on no other row of the section.
            FUZZ_CHECK((l == RowKind::fileHeader) == header && (r == RowKind::fileHeader) == header);
            FUZZ_CHECK((l == RowKind::blank) == separator && (r == RowKind::blank) == separator);
            // An expanded placeholder section has only placeholder rows on the right between
            // header and separator. A collapsed one has no rows there, so none is expected.
            FUZZ_CHECK((r == RowKind::placeholder) == (section.isPlaceholder && !header && !separator));
        }
        int additionRows = 0;
        int deletionRows = 0;
        for (int row = section.headerLine; row <= section.endLine; ++row) {
            additionRows += document.column(Side::right).kinds.at(row - 1) == RowKind::addition;
            deletionRows +=
                (document.column(split ? Side::left : Side::right).kinds).at(row - 1) == RowKind::deletion;
        }
        // The section's totals may exceed the rows shown, since a collapsed section shows no
        // changed rows.
        FUZZ_CHECK(additionRows <= section.additions && deletionRows <= section.deletions);
        expectedHeader = section.endLine + 1;
    }
    FUZZ_CHECK(expectedHeader == rows + 1);

    // Rows: kinds, texts and line numbers agree.
    Lines lines;
    // The last number seen on each side, left then right. It is empty at the start and after a
    // break, so the next hunk may begin at any number.
    std::optional<int> previous[2];
    for (int i = 0; i < rows; ++i) {
        const RowKind l = document.column(Side::left).kinds.at(i);
        const RowKind r = document.column(Side::right).kinds.at(i);
        const std::optional<int> numbers[2] = {document.column(Side::left).fileLines.at(i),
                                               document.column(Side::right).fileLines.at(i)};
        const QString where = QStringLiteral("row %1: %2 %3 | %4 %5")
                                  .arg(i + 1)
                                  .arg(SideBySideDocument::kindName(l))
                                  .arg(numbers[0] ? QString::number(*numbers[0]) : QStringLiteral("-"))
                                  .arg(SideBySideDocument::kindName(r))
                                  .arg(numbers[1] ? QString::number(*numbers[1]) : QStringLiteral("-"));
        if (isBreak(l) || isBreak(r)) {
            FUZZ_CHECK(l == r, where);
            previous[0] = previous[1] = std::nullopt;
        }
        // Split keeps deletions on the left and additions on the right. Unified keeps every text
        // on the right and leaves the left text empty, but the left column still carries the old
        // line numbers.
        if (split) {
            FUZZ_CHECK(l != RowKind::addition && l != RowKind::placeholder && r != RowKind::deletion, where);
            FUZZ_CHECK((l == RowKind::context) == (r == RowKind::context), where);
            FUZZ_CHECK(numbers[0].has_value() == (l == RowKind::context || l == RowKind::deletion), where);
            FUZZ_CHECK(numbers[1].has_value() == (r == RowKind::context || r == RowKind::addition), where);
        } else {
            // In unified both columns name the same kind, except that a placeholder on the right
            // stands beside filler on the left.
            FUZZ_CHECK(l == r || (l == RowKind::filler && r == RowKind::placeholder), where);
            FUZZ_CHECK(r != RowKind::filler, where);
            FUZZ_CHECK(left.at(i).isEmpty(), where);
            FUZZ_CHECK(numbers[0].has_value() == (r == RowKind::context || r == RowKind::deletion), where);
            FUZZ_CHECK(numbers[1].has_value() == (r == RowKind::context || r == RowKind::addition), where);
        }
        if (r == RowKind::hunkBreak)
            FUZZ_CHECK(right.at(i) == SideBySideDocument::hunkBreakMarker
                       && (!split || left.at(i) == right.at(i)));
        if (l == RowKind::fileHeader || l == RowKind::blank || l == RowKind::filler)
            FUZZ_CHECK(left.at(i).isEmpty(), where);
        if (r == RowKind::fileHeader || r == RowKind::blank || r == RowKind::filler)
            FUZZ_CHECK(right.at(i).isEmpty(), where);
        // A row without a number on one side leaves that side's count as it was: 10, filler, 11 is
        // a correct run.
        for (int side = 0; side < 2; ++side) {
            if (!numbers[side])
                continue;
            FUZZ_CHECK(*numbers[side] >= 1, where);
            // Inside a hunk each side counts its lines one by one.
            if (previous[side])
                FUZZ_CHECK(*numbers[side] == *previous[side] + 1, where);
            previous[side] = numbers[side];
        }
        if (r == RowKind::context) {
            FUZZ_CHECK(!split || left.at(i) == right.at(i), where);
            lines.context.append({right.at(i), *numbers[1]});
        }
        // A deletion's text is on the left in split and on the right in unified, but its number
        // comes from the left column in both.
        if ((split ? l : r) == RowKind::deletion)
            lines.deletions.append({split ? left.at(i) : right.at(i), *numbers[0]});
        if (r == RowKind::addition)
            lines.additions.append({right.at(i), *numbers[1]});
    }

    // Changed words: in row order, inside changed rows and their texts.
    int previousRow = 0;
    // Strictly rising rows also mean that no row has two records. Starting from 0 lets the first
    // record be row 1.
    for (const SideBySideDocument::RowChanges &changes : document.changedRows) {
        FUZZ_CHECK(changes.row > previousRow && changes.row <= rows);
        FUZZ_CHECK(!changes.column(Side::left).isEmpty() || !changes.column(Side::right).isEmpty());
        // Compares addresses: the lookup must return this very element of the list, not an equal
        // one.
        FUZZ_CHECK(document.changes(changes.row) == &changes);
        const int i = changes.row - 1;
        // Ranges are half-open, may touch but not overlap, and are never empty. After [0, 3) a
        // range [3, 5) passes and [2, 5) fails.
        const auto within = [&](const QList<SideBySideDocument::ChangeRange> &ranges, const QString &text) {
            int end = 0;
            for (const SideBySideDocument::ChangeRange &range : ranges) {
                FUZZ_CHECK(range.start >= end && range.start < range.end && range.end <= text.size());
                end = range.end;
            }
        };
        within(changes.column(Side::left), left.at(i));
        within(changes.column(Side::right), right.at(i));
        // In split, words are marked only where a deletion and an addition share a row. In unified
        // a row holds one line, so its ranges are in the right column.
        if (split) {
            FUZZ_CHECK(document.column(Side::left).kinds.at(i) == RowKind::deletion
                       && document.column(Side::right).kinds.at(i) == RowKind::addition);
        } else {
            FUZZ_CHECK(changes.column(Side::left).isEmpty()
                       && isChange(document.column(Side::right).kinds.at(i)));
        }
        previousRow = changes.row;
    }

    // Lookups agree with the rows.
    const QList<int> targets = document.changeJumpTargets();
    for (qsizetype k = 0; k < targets.size(); ++k) {
        FUZZ_CHECK(targets.at(k) >= 1 && targets.at(k) <= rows
                   && (k == 0 || targets.at(k) > targets.at(k - 1)));
        // Either side will do, as a split row may hold a deletion beside filler.
        FUZZ_CHECK(isChange(document.column(Side::left).kinds.at(targets.at(k) - 1))
                   || isChange(document.column(Side::right).kinds.at(targets.at(k) - 1)));
    }
    FUZZ_CHECK(!document.section(0) && !document.section(rows + 1));
    for (const SideBySideDocument::Section &section : document.sections) {
        for (const int row :
             {section.headerLine, (section.headerLine + section.endLine) / 2, section.endLine})
            FUZZ_CHECK(document.section(row) == section);
        FUZZ_CHECK(document.sectionForPath(section.file.path) == section);
        // Asks for the widest range of lines. No answer is accepted for any section, but an answer
        // must lie within an expanded one, and its first and last rows must have a number on the
        // right.
        const std::optional<RowRange> range =
            document.rowRange({1, std::numeric_limits<int>::max()}, section.file.path);
        if (range) {
            FUZZ_CHECK(!section.isCollapsed && section.headerLine <= range->first
                       && range->first <= range->last && range->last <= section.endLine);
            FUZZ_CHECK(document.column(Side::right).fileLines.at(range->first - 1)
                       && document.column(Side::right).fileLines.at(range->last - 1));
        }
    }
    // A span begins right below the two header rows and runs to the section's last row, the
    // separator included.
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans()) {
        const std::optional<SideBySideDocument::Section> section = document.section(span.startLine);
        FUZZ_CHECK(section && span.startLine == section->headerLine + 2 && span.endLine == section->endLine);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input input = inputOf(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const SideBySideDocument split =
        SideBySideDocument::build(input.entries, input.collapsed, DiffLayoutMode::split);
    const SideBySideDocument unified =
        SideBySideDocument::build(input.entries, input.collapsed, DiffLayoutMode::unified);
    const Lines splitLines = checkDocument(split, input, DiffLayoutMode::split);
    const Lines unifiedLines = checkDocument(unified, input, DiffLayoutMode::unified);
    // Both layouts show the same lines with the same numbers, in patch order.
    FUZZ_CHECK(splitLines.deletions == unifiedLines.deletions);
    FUZZ_CHECK(splitLines.additions == unifiedLines.additions);
    FUZZ_CHECK(splitLines.context == unifiedLines.context);

    // Reads the same bytes that made the entries, here only to pick the file to toggle.
    FuzzCheck::Chunks chunks(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const SideBySideDocument *document : {&split, &unified}) {
        // Without changed words the rows are the same.
        SideBySideDocument plain =
            SideBySideDocument::build(input.entries, input.collapsed, document->layout, false);
        FUZZ_CHECK(plain.changedRows.isEmpty());
        // With the changed rows copied over, one comparison of whole documents tests that
        // everything else is equal.
        plain.changedRows = document->changedRows;
        FUZZ_CHECK(plain == *document);

        // Collapsing or expanding one file from the document gives the document a build gives.
        QSet<QString> toggled = input.collapsed;
        const qsizetype index = qsizetype(chunks.next() % quint64(input.entries.size()));
        const QString &path = input.entries.at(index).file.path;
        // remove() returns false when the path was not in the set, so the file is collapsed if it
        // was expanded and expanded if it was collapsed.
        if (!toggled.remove(path))
            toggled.insert(path);
        const SideBySideDocument built = SideBySideDocument::build(input.entries, toggled, document->layout);
        // The count must not depend on whether the file is collapsed.
        FUZZ_CHECK(built.sections.at(index).hiddenLineCount == document->sections.at(index).hiddenLineCount);
        // The rebuild may return nothing, which is accepted; only a document it does return must
        // equal the whole build.
        if (const std::optional<SectionRebuild::Result> rebuilt =
                SectionRebuild::rebuilt(*document, input.entries, toggled))
            FUZZ_CHECK(rebuilt->document == built);
    }
    return 0;
}
