// Unchanged lines between hunks, shown from the loaded texts: which rows a gap opens into, their
// line numbers, what stays hidden, and what the rest of the document makes of them.
#include "documents/sectionrebuild.h"
#include "documents/sidebysidedocument.h"
#include "settings/contextexpansions.h"

#include <QJsonDocument>
#include <QTest>

using Entry = ChangeSetDocument::Entry;
using Document = SideBySideDocument;
using Expansions = ContextExpansions::Map;
using ContextExpansions::Direction;

Q_DECLARE_METATYPE(Expansions)

namespace {

// The prefix goes straight before the number, so " line " with its leading space yields context
// lines of a patch. A last below first gives an empty text.
QString numbered(int first, int last, const QString &prefix = QStringLiteral("line "))
{
    QString text;
    for (int i = first; i <= last; ++i)
        text += prefix + QString::number(i) + u'\n';
    return text;
}

// A file of 100 lines whose lines 10, 50 and 90 changed ("line 50" became two lines), its patch
// with three lines of context: three hunks, gaps of 33 lines between them.
Entry threeHunks()
{
    QString oldText = numbered(1, 100);
    QString newText = numbered(1, 9) + QStringLiteral("ten\n") + numbered(11, 49)
                      + QStringLiteral("fifty\nfifty more\n") + numbered(51, 89) + QStringLiteral("ninety\n")
                      + numbered(91, 100);
    const QString body =
        QStringLiteral("diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -7,7 +7,7 @@\n")
        + numbered(7, 9, QStringLiteral(" line ")) + QStringLiteral("-line 10\n+ten\n")
        + numbered(11, 13, QStringLiteral(" line ")) + QStringLiteral("@@ -47,7 +47,8 @@\n")
        + numbered(47, 49, QStringLiteral(" line ")) + QStringLiteral("-line 50\n+fifty\n+fifty more\n")
        + numbered(51, 53, QStringLiteral(" line ")) + QStringLiteral("@@ -87,7 +88,7 @@\n")
        + numbered(87, 89, QStringLiteral(" line ")) + QStringLiteral("-line 90\n+ninety\n")
        + numbered(91, 93, QStringLiteral(" line "));
    GitChangedFile file;
    file.path = QStringLiteral("f.txt");
    file.url = QStringLiteral("/repo/f.txt");
    file.status.kind = GitFileStatus::Kind::modified;
    return Entry{file, body, false, oldText, newText};
}

// The section's rows: runs of context rows as "{old}/{new}+{rows}" (the row's own texts checked
// against the lines of the entry's files), change rows as letters, break rows as "|{hidden}|".
QString shape(const Document &document, const Entry &entry)
{
    // A missing text gives an empty list, and context rows would then be reported as wrong.
    // Callers therefore pass an entry that has its texts, even when the document was built without
    // them.
    const QStringList oldLines = entry.oldText ? entry.oldText->split(u'\n') : QStringList();
    const QStringList newLines = entry.newText ? entry.newText->split(u'\n') : QStringList();
    const QStringList left = document.column(Side::left).text.split(u'\n');
    const QStringList right = document.column(Side::right).text.split(u'\n');
    const Document::Section section = document.sections.first();
    QStringList parts;
    int runOld = 0;
    int runNew = 0;
    int runLength = 0;
    const auto endRun = [&] {
        if (runLength > 0)
            parts << QStringLiteral("%1/%2+%3").arg(runOld).arg(runNew).arg(runLength);
        runLength = 0;
    };
    // Rows count from 1 and endLine is inclusive, while the column lists count from 0, hence the
    // index one below the row.
    for (int row = section.headerLine + Document::headerRowCount; row <= section.endLine; ++row) {
        const qsizetype i = row - 1;
        const Document::RowKind kind = document.column(Side::right).kinds.at(i);
        const std::optional<int> oldLine = document.column(Side::left).fileLines.at(i);
        const std::optional<int> newLine = document.column(Side::right).fileLines.at(i);
        if (kind == Document::RowKind::context) {
            // In the unified layout the right column's text is the one compared. The left column
            // is compared in the split layout only, though its line numbers are used in both.
            if (right.at(i) != newLines.value(*newLine - 1)
                || (document.layout == DiffLayoutMode::split && left.at(i) != oldLines.value(*oldLine - 1)))
                return QStringLiteral("row %1 shows the wrong line").arg(row);
            // A run grows only while both numbers go up together. A skipped or repeated line on
            // either side starts a new run and so changes the result.
            if (runLength > 0 && *oldLine == runOld + runLength && *newLine == runNew + runLength) {
                ++runLength;
                continue;
            }
            endRun();
            runOld = *oldLine;
            runNew = *newLine;
            runLength = 1;
            continue;
        }
        endRun();
        if (kind == Document::RowKind::hunkBreak) {
            const std::optional<Document::Gap> gap = document.gapAt(row);
            // A break row without a gap prints as |-1|, so the comparison fails with a readable
            // text instead of reading an empty optional.
            parts << QStringLiteral("|%1|").arg(gap ? gap->hiddenLineCount : -1);
        } else {
            // A split row pairs a deletion on the left with an addition on the right.
            QString letters;
            if (document.layout == DiffLayoutMode::split
                && document.column(Side::left).kinds.at(i) == Document::RowKind::deletion)
                letters += u'd';
            if (kind == Document::RowKind::deletion)
                letters += u'd';
            else if (kind == Document::RowKind::addition)
                letters += u'a';
            // Letters are added to the previous part unless that is a context run, which starts
            // with a digit, or a break, which starts with a bar.
            if (!parts.isEmpty() && !parts.last().front().isDigit() && parts.last().front() != u'|')
                parts.last() += letters;
            else
                parts << letters;
        }
    }
    // The section ends in context rows, so the last run is still open when the loop is done.
    endRun();
    return parts.join(u' ');
}

Expansions fileExpansion(const ContextExpansions::File &file)
{
    return {{QStringLiteral("f.txt"), file}};
}

} // namespace

class TestContextExpansion : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a data slot with its test by the _data suffix, so the two have to be renamed
    // together.
    void gapsOpen_data();
    void gapsOpen();
    void rebuildingOneFileMatchesAWholeBuild();
    void stepsAddUp();
    void storedAndReadBack();
};

void TestContextExpansion::gapsOpen_data()
{
    QTest::addColumn<Expansions>("expansions");
    QTest::addColumn<bool>("withTexts");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("line20Shown");

    // The hunks as the patch alone shows them. Opened lines join the context beside them, so a row
    // whose gap opens spells out the longer run instead of using these.
    const QString hunk1 = QStringLiteral("7/7+3 da 11/11+3");
    const QString hunk2 = QStringLiteral("47/47+3 daa 51/52+3");
    const QString hunk3 = QStringLiteral("87/88+3 da 91/92+3");
    using Gap = ContextExpansions::Gap;
    // Gaps are keyed by their first hidden line in the old text: 14 follows the first hunk and 54
    // the second, though that line is 55 in the new text. The values are lines from the top, lines
    // from the bottom, and whether the gap is wholly open.
    const auto gaps = [](QMap<int, Gap> opened) { return fileExpansion({opened, false}); };

    QTest::newRow("as patched") << Expansions() << true << hunk1 + " |33| " + hunk2 + " |33| " + hunk3
                                << false;
    QTest::newRow("first gap, from its top") << gaps({{14, {20, 0, false}}}) << true
                                             << "7/7+3 da 11/11+23 |13| " + hunk2 + " |33| " + hunk3 << true;
    QTest::newRow("last gap, from its bottom: the old numbers one behind")
        << gaps({{54, {0, 20, false}}}) << true
        << hunk1 + " |33| 47/47+3 daa 51/52+3 |13| 67/68+23 da 91/92+3" << false;
    // Twenty from each end is more than the 33 hidden lines. Each line must still appear once and
    // the break row must go, which leaves one run of 3 + 33 + 3 = 39.
    QTest::newRow("middle of three: both ends meet")
        << gaps({{14, {20, 20, false}}}) << true << "7/7+3 da 11/11+39 daa 51/52+3 |33| " + hunk3 << true;
    QTest::newRow("one gap whole") << gaps({{54, {0, 0, true}}}) << true
                                   << hunk1 + " |33| 47/47+3 daa 51/52+39 da 91/92+3" << false;
    // This also opens the lines before the first hunk and after the last one, which have no break
    // row of their own in the patched shape: 1 to 6 and, in old numbers, 94 to 100.
    QTest::newRow("whole file") << fileExpansion({{}, true}) << true
                                << "1/1+9 da 11/11+39 daa 51/52+39 da 91/92+10" << true;
    QTest::newRow("no texts yet: still the patch")
        << gaps({{14, {20, 0, false}}}) << false << hunk1 + " |33| " + hunk2 + " |33| " + hunk3 << false;
    QTest::newRow("a key no gap has")
        << gaps({{13, {20, 0, false}}}) << true << hunk1 + " |33| " + hunk2 + " |33| " + hunk3 << false;
    QTest::newRow("another file's expansions") << Expansions{{QStringLiteral("g.txt"), {{}, true}}} << true
                                               << hunk1 + " |33| " + hunk2 + " |33| " + hunk3 << false;
}

void TestContextExpansion::gapsOpen()
{
    QFETCH(Expansions, expansions);
    QFETCH(bool, withTexts);
    QFETCH(QString, shape);
    QFETCH(bool, line20Shown);

    Entry entry = threeHunks();
    if (!withTexts) {
        entry.oldText.reset();
        entry.newText.reset();
    }
    for (const DiffLayoutMode layout : {DiffLayoutMode::unified, DiffLayoutMode::split}) {
        const Document document = Document::build({entry}, {}, layout, true, expansions);
        const QString layoutName = layout == DiffLayoutMode::split ? "split" : "unified";
        // The leading :: reaches the function, which the fetched column of the same name hides
        // here. The layout name is added to both sides so that a failure tells which pass it came
        // from.
        QCOMPARE(::shape(document, threeHunks()) + " (" + layoutName + ")", shape + " (" + layoutName + ")");
        const Document::Section &section = document.sections.first();
        // The section records what was applied, not what was asked for: without texts nothing can
        // be opened, so the record is empty. A key that fits no gap is still kept in it.
        QCOMPARE(section.expansion,
                 withTexts ? expansions.value(QStringLiteral("f.txt")) : ContextExpansions::File());

        // Every hunk is still a change to jump to, however its gaps are shown.
        QCOMPARE(document.changeJumpTargets().size(), 3);
        // Comments on lines shown by an expansion have rows; on hidden ones they have none.
        const std::optional<RowRange> line20 = document.rowRange({20, 21}, QStringLiteral("f.txt"));
        QCOMPARE(line20.has_value(), line20Shown);
        if (line20) {
            QCOMPARE(line20->last - line20->first, 1);
            QCOMPARE(document.column(Side::right).fileLines.at(line20->first - 1), 20);
        }
        // Highlighting covers the section, expanded lines included.
        const QList<Document::HighlightSpan> spans = document.highlightSpans();
        if (!spans.isEmpty())
            QCOMPARE(spans.first().endLine, section.endLine);
    }

    // Collapsed, the file shows none and records none.
    const Document collapsed =
        Document::build({entry}, {QStringLiteral("f.txt")}, DiffLayoutMode::unified, true, expansions);
    QVERIFY(collapsed.sections.first().expansion.isEmpty());
    QVERIFY(collapsed.gaps.isEmpty());
}

void TestContextExpansion::rebuildingOneFileMatchesAWholeBuild()
{
    Entry before = threeHunks();
    before.file.path = QStringLiteral("e.txt");
    Entry after = threeHunks();
    after.file.path = QStringLiteral("g.txt");
    // The opened file stands between two others, so the rebuild has to leave the rows before it
    // alone and shift those after it.
    const QList<Entry> entries{before, threeHunks(), after};
    const Expansions none;
    const Expansions opened =
        ContextExpansions::opened(none, QStringLiteral("f.txt"), 14, Direction::fromTop);
    for (const DiffLayoutMode layout : {DiffLayoutMode::unified, DiffLayoutMode::split}) {
        const Document shown = Document::build(entries, {}, layout, true, none);
        const std::optional<SectionRebuild::Result> edited =
            SectionRebuild::rebuilt(shown, entries, {}, opened);
        QVERIFY(edited);
        // A partial rebuild has to give the same document as building everything anew, in both
        // layouts. Any state that depends on row numbers must therefore be moved along with the
        // rows.
        QCOMPARE(edited->document, Document::build(entries, {}, layout, true, opened));
        QCOMPARE(edited->rows.firstRow, shown.sections.at(1).headerLine);
        // Twenty lines appear, and the break row stays because 13 lines remain hidden. The
        // difference is compared because the edit may replace rows that did not change.
        QCOMPARE(edited->rows.insertedRows - edited->rows.removedRows, 20);
        // And back.
        const std::optional<SectionRebuild::Result> closed =
            SectionRebuild::rebuilt(edited->document, entries, {}, none);
        QVERIFY(closed);
        QCOMPARE(closed->document, shown);
        // Nothing to do when the document already shows them.
        QVERIFY(!SectionRebuild::rebuilt(edited->document, entries, {}, opened));
    }
}

// Each call returns a new map with 20 more lines at one end of one gap. No file text is involved,
// so the sum can exceed the gap's real size; the limit is applied when the document is built.
void TestContextExpansion::stepsAddUp()
{
    Expansions expansions;
    expansions = ContextExpansions::opened(expansions, QStringLiteral("f.txt"), 2, Direction::fromBottom);
    expansions = ContextExpansions::opened(expansions, QStringLiteral("f.txt"), 2, Direction::fromBottom);
    expansions = ContextExpansions::opened(expansions, QStringLiteral("f.txt"), 1, Direction::fromTop);
    QCOMPARE(expansions.value(QStringLiteral("f.txt")).gaps.value(2), (ContextExpansions::Gap{0, 40, false}));
    QCOMPARE(expansions.value(QStringLiteral("f.txt")).gaps.value(1), (ContextExpansions::Gap{20, 0, false}));
    expansions = ContextExpansions::withWholeFile(expansions, QStringLiteral("f.txt"), true);
    QVERIFY(expansions.value(QStringLiteral("f.txt")).wholeFile);
    expansions = ContextExpansions::withWholeFile(expansions, QStringLiteral("f.txt"), false);
    // Switching the whole file off drops its entry altogether, including the steps taken earlier
    // in gaps 1 and 2.
    QVERIFY(!expansions.contains(QStringLiteral("f.txt")));
}

// The quotes and the non-ASCII letter in the path have to survive being used as a JSON key. The
// trip goes through bytes, as a stored file would, and not just through a JSON object.
void TestContextExpansion::storedAndReadBack()
{
    Expansions expansions;
    expansions =
        ContextExpansions::opened(expansions, QStringLiteral("a/ü \"x\".txt"), 3, Direction::fromTop);
    expansions = ContextExpansions::opened(expansions, QStringLiteral("a/ü \"x\".txt"), 1, Direction::whole);
    expansions = ContextExpansions::withWholeFile(expansions, QStringLiteral("b.txt"), true);
    const QByteArray json = QJsonDocument(ContextExpansions::toJson(expansions)).toJson();
    QCOMPARE(ContextExpansions::fromJson(QJsonDocument::fromJson(json).object()), expansions);

    // What cannot be used is left out, the rest kept.
    const QByteArray damaged = R"({"a": {"gaps": {"0": {"top": 5}, "x": {"top": 5}, "2": {"top": -4},
                                          "3": {"top": 1e30, "bottom": "9"}}},
                                   "b": 7, "c": {"wholeFile": "yes"}})";
    const Expansions read = ContextExpansions::fromJson(QJsonDocument::fromJson(damaged).object());
    QCOMPARE(read.size(), 1);
    // Gap 0, the key "x" and the negative count are dropped one by one without losing gap 3 beside
    // them. "b" is not an object and "c" has no usable value, so neither file is kept.
    QCOMPARE(read.value(QStringLiteral("a")).gaps.keys(), QList<int>{3});
    QCOMPARE(read.value(QStringLiteral("a")).gaps.value(3).fromBottom, 0);
    // 1e30 fits in no int. It has to come out as a large positive count, not as zero or a negative
    // number.
    QVERIFY(read.value(QStringLiteral("a")).gaps.value(3).fromTop > 1'000'000);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestContextExpansion)
#include "tst_contextexpansion.moc"
