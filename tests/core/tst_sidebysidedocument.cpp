/*
 * Tests the documents that SideBySideDocument::build makes from diff bodies, in the split and the
 * unified layout. Most checks are tables: Qt Test calls a slot ending in _data to fill the rows,
 * then runs the slot of the same name once per row, which fetches the columns, builds a document
 * and compares it. The fixture tests take a longer path: readFixture turns a .diff file into
 * entries, build makes the document, and renderDocument prints it as text to compare with a stored
 * reference, or to replace it. Rows are numbered from 1 in the document's own methods, while the
 * column lists are indexed from 0.
 */
#include "changesetfixtures.h"
#include "documents/sidebysidedocument.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Expected-output fixtures live in tests/data/documents: every NAME.diff holds entries, each
// introduced by a line "#### PATH STATUS [from=OLDPATH] [placeholder] [collapsed]" and followed
// by its body; NAME.split.ref and NAME.unified.ref are the documents built from them. Run
// tests/data/documents/regenerate.sh after a deliberate change and review the diff.

namespace {

using RowKind = SideBySideDocument::RowKind;
using Entries = QList<ChangeSetDocument::Entry>;

// Being set is enough, even to an empty value: fixtures() then writes the references instead of
// comparing with them.
const char *const regenerateVariable = "CENDRY_REGENERATE_DOCUMENT_REFS";

// The macro must expand to a string literal, because the folder name is joined to it by literal
// concatenation at compile time.
QString fixtureFolder()
{
    return QStringLiteral(CENDRY_TEST_DATA_DIR "/documents");
}

// Matches against each status's own name(), so fixture headers must spell it the same way. A
// misspelled or absent word does not stop the parse but becomes an unknown status carrying that
// word.
GitFileStatus statusNamed(const QString &name)
{
    for (const GitFileStatus &status :
         {GitFileStatus::added(), GitFileStatus::modified(), GitFileStatus::deleted(),
          GitFileStatus::renamed(), GitFileStatus::copied(), GitFileStatus::untracked(),
          GitFileStatus::typeChanged(), GitFileStatus::conflicted()}) {
        if (status.name() == name)
            return status;
    }
    return GitFileStatus::unknown(name);
}

using ChangeSetFixtures::changedFile;
using ChangeSetFixtures::entry;

// The two arguments build() takes besides the layout. Entries keep the order of the file;
// collapsed holds paths, so two entries with the same path cannot be told apart in it.
struct Fixture {
    Entries entries;
    QSet<QString> collapsed;
};

// Collects lines until the next header, then hands them to the entry begun by the header before. A
// file that cannot be opened gives a fixture without entries, which fixtures() reports as a
// failure.
Fixture readFixture(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting text that ends in a newline leaves one empty element at the end. Just that one is
    // dropped, so a blank line meant as the end of a body stays: "a\n\n" splits into "a", "", ""
    // and keeps "a", "".
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    Fixture fixture;
    QStringList body;
    // An entry is appended as soon as its header is read, so the lines gathered since belong to
    // the last one. At the first header there is no entry to finish yet. An entry with no lines
    // below its header gets the body "\n", or an empty one if it is a placeholder.
    const auto finishEntry = [&] {
        if (fixture.entries.isEmpty())
            return;
        ChangeSetDocument::Entry &last = fixture.entries.last();
        // Git ends its output with a newline; placeholder messages have none.
        last.body = body.join(u'\n') + (last.isPlaceholder ? QString() : QStringLiteral("\n"));
        body.clear();
    };
    for (const QString &line : lines) {
        // Lines inside a hunk begin with a space, plus or minus, so a file's own text starting
        // with "#### " is not mistaken for a header here.
        if (!line.startsWith(QLatin1String("#### "))) {
            body.append(line);
            continue;
        }
        finishEntry();
        // Words are separated by spaces, so a path in a fixture cannot contain one. For example
        // "#### b.c renamed from=a.c collapsed" gives path b.c, status renamed, old path a.c, and
        // puts b.c into the collapsed set.
        QStringList words = line.mid(5).split(u' ', Qt::SkipEmptyParts);
        ChangeSetDocument::Entry next;
        const QString path = words.value(0);
        std::optional<QString> oldPath;
        // Starts after the path and the status, so neither can be read as an old path. If "from="
        // is given more than once, the last one counts.
        for (const QString &word : words.mid(2)) {
            if (word.startsWith(QLatin1String("from=")))
                oldPath = word.mid(5);
        }
        next.file = changedFile(path, statusNamed(words.value(1)), oldPath);
        next.isPlaceholder = words.contains(QStringLiteral("placeholder"));
        if (words.contains(QStringLiteral("collapsed")))
            fixture.collapsed.insert(path);
        fixture.entries.append(next);
    }
    // No header follows the last entry, so its body has to be stored here.
    finishEntry();
    return fixture;
}

// A side without a file line gives an empty string, which renderDocument pads to blanks so that
// the columns stay in place.
QString lineNumber(const std::optional<int> &line)
{
    return line ? QString::number(*line) : QString();
}

// Ranges are half-open: "[4,9)" covers the characters at 4 to 8. An empty list is spelled out as
// "none", so a row changed on one side shows that the other side has no marks.
QString changesText(const QList<SideBySideDocument::ChangeRange> &ranges)
{
    QStringList texts;
    for (const SideBySideDocument::ChangeRange &range : ranges)
        texts << QStringLiteral("[%1,%2)").arg(range.start).arg(range.end);
    return texts.isEmpty() ? QStringLiteral("none") : texts.join(u' ');
}

// One line per row: number, then per side its kind, file line and text; a row with changed words
// is followed by a line with their ranges on either side.
QString renderDocument(const SideBySideDocument &document)
{
    // One piece per row, except that an empty document splits into a single empty string. The loop
    // below therefore goes by rowCount(), not by the size of these lists.
    const QStringList left = document.column(Side::left).text.split(u'\n');
    const QStringList right = document.column(Side::right).text.split(u'\n');
    QStringList out;
    out << QStringLiteral("layout %1").arg(rawValue(document.layout));
    for (int i = 0; i < document.rowCount(); ++i) {
        const QString &rightText = right.value(i);
        // Positive widths align to the right and negative ones to the left. The space after each
        // bar is added just for text that is not empty, so a blank right side leaves no trailing
        // space in the reference. value() gives a default where a column is too short, so a
        // misaligned document can still be printed.
        out << QStringLiteral("%1 %2 %3 |%4 ‖ %5 %6 |%7")
                   .arg(i + 1, 4)
                   .arg(SideBySideDocument::kindName(document.column(Side::left).kinds.value(i)), -11)
                   .arg(lineNumber(document.column(Side::left).fileLines.value(i)), 4)
                   .arg(left.value(i).isEmpty() ? QString() : QStringLiteral(" ") + left.value(i))
                   .arg(SideBySideDocument::kindName(document.column(Side::right).kinds.value(i)), -11)
                   .arg(lineNumber(document.column(Side::right).fileLines.value(i)), 4)
                   .arg(rightText.isEmpty() ? QString() : QStringLiteral(" ") + rightText);
        // changes() counts rows from 1 and gives null for a row without changed words, in which
        // case the extra line is left out.
        if (const SideBySideDocument::RowChanges *changes = document.changes(i + 1))
            out << QStringLiteral("     changes %1 ‖ %2")
                       .arg(changesText(changes->column(Side::left)),
                            changesText(changes->column(Side::right)));
    }
    for (const SideBySideDocument::Section &s : document.sections) {
        QString line =
            QStringLiteral("section %1 rows %2-%3 language=%4 additions=%5 deletions=%6 hiddenLines=%7")
                .arg(s.file.path)
                .arg(s.headerLine)
                .arg(s.endLine)
                .arg(s.language.value_or(QStringLiteral("none")))
                .arg(s.additions)
                .arg(s.deletions)
                .arg(s.hiddenLineCount);
        // The flags are added just when set, so the line of an ordinary section ends with its
        // count of hidden lines.
        if (s.isCollapsed)
            line += QStringLiteral(" collapsed");
        if (s.isPlaceholder)
            line += QStringLiteral(" placeholder");
        out << line;
    }
    QStringList targets;
    for (int row : document.changeJumpTargets())
        targets << QString::number(row);
    // Without targets the placeholder becomes empty, and trimming removes the space left before
    // it.
    out << QStringLiteral("changeJumpTargets %1").arg(targets.join(u' ')).trimmed();
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans())
        out << QStringLiteral("highlightSpan rows %1-%2 %3")
                   .arg(span.startLine)
                   .arg(span.endLine)
                   .arg(span.language);
    return out.join(u'\n') + u'\n';
}

// The per-row sequences must stay aligned whatever the input.
void verifyAligned(const SideBySideDocument &document)
{
    // The size of one list serves as the row count the others are held to. A failing check returns
    // from this helper alone: the test is marked as failed, but its caller carries on with the
    // next statement.
    const qsizetype rows = document.column(Side::right).kinds.size();
    // Starting at 0 makes the first comparison reject row 0, and comparing with the row before
    // requires strictly rising rows, so no row can be listed twice.
    int previousChangedRow = 0;
    for (const SideBySideDocument::RowChanges &changes : document.changedRows) {
        QVERIFY(changes.row > previousChangedRow && changes.row <= rows);
        // A row is listed because something in it changed, so an entry with no range on either
        // side is an error.
        QVERIFY(!changes.column(Side::left).isEmpty() || !changes.column(Side::right).isEmpty());
        previousChangedRow = changes.row;
    }
    QCOMPARE(document.column(Side::left).kinds.size(), rows);
    QCOMPARE(document.column(Side::left).fileLines.size(), rows);
    QCOMPARE(document.column(Side::right).fileLines.size(), rows);
    // Newlines separate rows, so n rows hold n - 1 of them. No rows and one blank row both have
    // empty text, which is why zero is handled apart.
    QCOMPARE(rows == 0 ? 0 : document.column(Side::left).text.count(u'\n') + 1, rows);
    QCOMPARE(rows == 0 ? 0 : document.column(Side::right).text.count(u'\n') + 1, rows);
}

// One document row gathered from the parallel column lists, so that a table can state it as one
// braced value. The order of the fields is the order of the values in those tables.
struct Row {
    QString left;
    QString right;
    RowKind leftKind;
    RowKind rightKind;
    // Without a value where the side has no line in the file: header and filler rows, the old side
    // of an addition and the new side of a deletion in the unified layout.
    std::optional<int> leftLine;
    std::optional<int> rightLine;

    // Compares all six fields; QCOMPARE on lists of rows relies on it.
    bool operator==(const Row &) const = default;
};

// Kinds and file lines are indexed directly, so each of these lists must be at least rowCount()
// long.
QList<Row> rowsOf(const SideBySideDocument &document)
{
    const QStringList left = document.column(Side::left).text.split(u'\n');
    const QStringList right = document.column(Side::right).text.split(u'\n');
    QList<Row> rows;
    for (int i = 0; i < document.rowCount(); ++i) {
        rows.append(Row{left.value(i), right.value(i), document.column(Side::left).kinds[i],
                        document.column(Side::right).kinds[i], document.column(Side::left).fileLines[i],
                        document.column(Side::right).fileLines[i]});
    }
    return rows;
}

// Qt Test releases the returned text with delete[], which matches the allocation by qstrdup. The
// temporary byte array lives until the end of the full expression, long enough to be copied.
// Filling the placeholders in one call keeps a "%1" inside a row's text from being replaced.
char *rowText(const Row &row)
{
    return qstrdup(QStringLiteral("(%1, %2; %3, %4; %5, %6)")
                       .arg(row.left, row.right, SideBySideDocument::kindName(row.leftKind),
                            SideBySideDocument::kindName(row.rightKind), lineNumber(row.leftLine),
                            lineNumber(row.rightLine))
                       .toUtf8()
                       .constData());
}

// Shortens the table rows below, where it converts to an empty std::optional<int>.
const std::nullopt_t none = std::nullopt;

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print the rows that differ. The specialization has to be declared before
// the first comparison of rows, which would otherwise instantiate the general template.
template <> char *toString(const Row &row)
{
    return rowText(row);
}
} // namespace QTest

class TestSideBySideDocument : public QObject {
    Q_OBJECT

private slots:
    // With nothing to show, asking for row 1 must find no section rather than read past the end of
    // an empty list.
    void noEntries()
    {
        for (DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const SideBySideDocument document = SideBySideDocument::build({}, {}, layout);
            QCOMPARE(document.layout, layout);
            QCOMPARE(document.rowCount(), 0);
            QVERIFY(document.column(Side::left).text.isEmpty()
                    && document.column(Side::right).text.isEmpty());
            QVERIFY(document.sections.isEmpty());
            QVERIFY(document.changeJumpTargets().isEmpty());
            QVERIFY(!document.section(1));
            verifyAligned(document);
        }
    }

    void workedExample_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QList<Row>>("rows");

        // Every file opens with two header rows, which have no text in the columns and no file
        // line on either side.
        const Row header{"", "", RowKind::fileHeader, RowKind::fileHeader, none, none};
        // Split puts the first deletion beside the first addition and so on. Two deletions against
        // three additions leave D without a partner, so the left side gets a filler. From the
        // header "-3,4 +3,5" the old side counts a 3, b 4, c 5, e 6 and the new side a 3, B 4, C
        // 5, D 6, e 7.
        QTest::newRow("split") << DiffLayoutMode::split
                               << QList<Row>{header,
                                             header,
                                             {"a", "a", RowKind::context, RowKind::context, 3, 3},
                                             {"b", "B", RowKind::deletion, RowKind::addition, 4, 4},
                                             {"c", "C", RowKind::deletion, RowKind::addition, 5, 5},
                                             {"", "D", RowKind::filler, RowKind::addition, none, 6},
                                             {"e", "e", RowKind::context, RowKind::context, 6, 7}};
        // Unified keeps all text in the right column and gives both columns the same kind. The
        // line numbers still go by side: a deletion has just an old one, an addition just a new
        // one, and context has both.
        QTest::newRow("unified") << DiffLayoutMode::unified
                                 << QList<Row>{header,
                                               header,
                                               {"", "a", RowKind::context, RowKind::context, 3, 3},
                                               {"", "b", RowKind::deletion, RowKind::deletion, 4, none},
                                               {"", "c", RowKind::deletion, RowKind::deletion, 5, none},
                                               {"", "B", RowKind::addition, RowKind::addition, none, 4},
                                               {"", "C", RowKind::addition, RowKind::addition, none, 5},
                                               {"", "D", RowKind::addition, RowKind::addition, none, 6},
                                               {"", "e", RowKind::context, RowKind::context, 6, 7}};
    }

    void workedExample()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QList<Row>, rows);

        const QString body = QStringLiteral("@@ -3,4 +3,5 @@\n a\n-b\n-c\n+B\n+C\n+D\n e\n");
        const SideBySideDocument document =
            SideBySideDocument::build({entry("src/main.c", body)}, {}, layout);
        QCOMPARE(rowsOf(document), rows);
        verifyAligned(document);

        // value(0) gives a default section if there is none, so the size check after it can fail
        // cleanly instead of the test reading out of bounds.
        const SideBySideDocument::Section section = document.sections.value(0);
        QCOMPARE(document.sections.size(), 1);
        QCOMPARE(section.headerLine, 1);
        QCOMPARE(section.endLine, int(rows.size()));
        QCOMPARE(section.headerRowRange(), (RowRange{1, 2}));
        QCOMPARE(section.additions, 3);
        QCOMPARE(section.deletions, 2);
        // Collapsed, the file hides the rows expanding it shows: those below its header rows.
        QCOMPARE(section.hiddenLineCount, int(rows.size()) - SideBySideDocument::headerRowCount);
        QCOMPARE(section.language, std::optional<QString>(QStringLiteral("c")));
        // The adjoining changed rows, 4 to 6 in split and 4 to 8 in unified, form one block, and
        // the target is its first row.
        QCOMPARE(document.changeJumpTargets(), QList<int>{4});
        // Highlighting covers the code alone: it starts at row 3, just below the two header rows,
        // and runs to the last row.
        const SideBySideDocument::HighlightSpan span{3, int(rows.size()), QStringLiteral("c")};
        QCOMPARE(document.highlightSpans(), QList<SideBySideDocument::HighlightSpan>{span});
    }

    // In "int count = 1;" the word at 4 to 8 changes, giving [4,9). Going from "call(a);" to
    // "call(a, b);" adds characters 6 to 8 and deletes nothing, so split shows "none" on the left,
    // and unified has no entry at all for the deleted row 5. The added "extra();" has no partner
    // and stays unmarked, as do both y lines, which the context line "mid" separates.
    void changedWords_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("changedRows"); // "row left ‖ right" for every row with changes

        // Git's no-newline marker does not end a change block; a context line does.
        const QString blocks =
            QStringLiteral("@@ -1,8 +1,9 @@\n keep\n-int count = 1;\n-call(a);\n+int total = 1;\n"
                           "+call(a, b);\n+extra();\n end\n-x = 1;\n\\ No newline at end of file\n"
                           "+x = 2;\n tail\n-y = 1;\n mid\n+y = 2;\n");
        // Rows 3 on, split: keep; count/total; call; extra; end; x; tail; y/filler; mid; filler/y.
        QTest::newRow("split pairs side by side")
            << DiffLayoutMode::split << blocks
            << QStringList{"4 [4,9) ‖ [4,9)", "5 none ‖ [6,9)", "8 [4,5) ‖ [4,5)"};
        // Rows 3 on, unified: keep; -count; -call; +total; +call; +extra; end; -x; +x; tail; -y; mid; +y.
        QTest::newRow("unified pairs the k-th deletion with the k-th addition")
            << DiffLayoutMode::unified << blocks
            << QStringList{"4 none ‖ [4,9)", "6 none ‖ [4,9)", "7 none ‖ [6,9)", "10 none ‖ [4,5)",
                           "11 none ‖ [4,5)"};
        // A number that grew by a digit is marked whole in both layouts, not from the digit on.
        const QString grown = QStringLiteral("@@ -1 +1 @@\n-return x * 7;\n+return x * 70; // changed\n");
        // The 7 stands at 11, giving [11,12), and 70 takes 11 and 12, giving [11,13). The
        // semicolon at 13 is unchanged, and the added comment with the space before it runs from
        // 14 to 24.
        QTest::newRow("split marks a grown number whole")
            << DiffLayoutMode::split << grown << QStringList{"3 [11,12) ‖ [11,13) [14,25)"};
        // The same ranges as in split, but now on two rows and both in the right column, where
        // unified keeps its text.
        QTest::newRow("unified marks a grown number whole")
            << DiffLayoutMode::unified << grown
            << QStringList{"3 none ‖ [11,12)", "4 none ‖ [11,13) [14,25)"};
        // The second patch of a type change: its "---" and "+++" lines are no changed lines of the
        // block before them. Rows 3 on: -a; +a; break; +b.
        QTest::newRow("unified block before a second file patch")
            << DiffLayoutMode::unified
            << QStringLiteral("@@ -1 +1 @@\n-int a = 1;\n+int a = 2;\ndiff --git a/a.c b/a.c\n"
                              "new file mode 100644\n--- /dev/null\n+++ b/a.c\n@@ -0,0 +1 @@\n+int b = 3;\n")
            << QStringList{"3 none ‖ [8,9)", "4 none ‖ [8,9)"};
    }

    void changedWords()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QString, body);
        QFETCH(QStringList, changedRows);

        const SideBySideDocument document = SideBySideDocument::build({entry("a.c", body)}, {}, layout);
        verifyAligned(document);
        QStringList rows;
        for (const SideBySideDocument::RowChanges &changes : document.changedRows) {
            // The row number fills the first placeholder; the call with two arguments then fills
            // the other two together.
            rows << QStringLiteral("%1 %2 ‖ %3")
                        .arg(changes.row)
                        .arg(changesText(changes.column(Side::left)),
                             changesText(changes.column(Side::right)));
            // The lookup by side and row must give the same ranges as the list it draws on.
            QCOMPARE(document.changedWords(Side::left, changes.row), changes.column(Side::left));
            QCOMPARE(document.changedWords(Side::right, changes.row), changes.column(Side::right));
        }
        QCOMPARE(rows, changedRows);
        // Row 1 is a file header, which has no changed words, so the lookup has to cope with a row
        // that is not in the list.
        QVERIFY(!document.changes(1) && document.changedWords(Side::left, 1).isEmpty()
                && document.changedWords(Side::right, 1).isEmpty());

        // Without marking, the same rows and no changes.
        SideBySideDocument unmarked = SideBySideDocument::build({entry("a.c", body)}, {}, layout, false);
        verifyAligned(unmarked);
        QCOMPARE(rowsOf(unmarked), rowsOf(document));
        QVERIFY(unmarked.changedRows.isEmpty());
        // Once the list of changed rows is copied over, the two documents must be equal, so
        // turning marking off may affect nothing else that the comparison covers.
        unmarked.changedRows = document.changedRows;
        QCOMPARE(unmarked, document);
    }

    // Makes two test rows for each .diff file in the folder. A new fixture is picked up by its
    // file name alone, and an empty or wrong folder fails instead of passing with nothing tested.
    void fixtures_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<DiffLayoutMode>("layout");

        const QDir folder(fixtureFolder());
        const QStringList inputs = folder.entryList({QStringLiteral("*.diff")}, QDir::Files, QDir::Name);
        QVERIFY(!inputs.isEmpty());
        for (const QString &name : inputs) {
            for (DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
                QTest::addRow("%s %s", qPrintable(name), qPrintable(rawValue(layout)))
                    << folder.filePath(name) << layout;
            }
        }
    }

    void fixtures()
    {
        QFETCH(QString, input);
        QFETCH(DiffLayoutMode, layout);

        const Fixture fixture = readFixture(input);
        // Catches both an input that could not be read and one without any "#### " header.
        QVERIFY(!fixture.entries.isEmpty());
        const SideBySideDocument document =
            SideBySideDocument::build(fixture.entries, fixture.collapsed, layout);
        verifyAligned(document);
        const QString actual = renderDocument(document);

        QString refName = input;
        // The pattern is tied to the end, so a ".diff" elsewhere in the path is left alone. In the
        // split layout "new.diff" becomes "new.split.ref".
        refName.replace(QRegularExpression(QStringLiteral("\\.diff$")),
                        QStringLiteral(".%1.ref").arg(rawValue(layout)));
        QFile ref(refName);
        // Comes before the reference is opened for reading, so a new fixture can get its first
        // reference this way. Such a run returns without comparing the text.
        if (qEnvironmentVariableIsSet(regenerateVariable)) {
            QVERIFY(ref.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ref.write(actual.toUtf8());
            qInfo("wrote %s", qPrintable(refName));
            return;
        }
        QVERIFY2(ref.open(QIODevice::ReadOnly), qPrintable(refName + QStringLiteral(" is missing")));
        const QStringList expectedLines = QString::fromUtf8(ref.readAll()).split(u'\n');
        const QStringList actualLines = actual.split(u'\n');
        // Runs to the longer of the two, with value() standing in an empty line for a missing one,
        // so text cut short or added on either side is noticed.
        for (qsizetype i = 0; i < std::max(expectedLines.size(), actualLines.size()); ++i) {
            // Stops at the first line that differs and names the reference file and its line,
            // counted from 1.
            QVERIFY2(expectedLines.value(i) == actualLines.value(i),
                     qPrintable(QStringLiteral("%1:%2\n  expected: %3\n  actual:   %4")
                                    .arg(QFileInfo(refName).fileName())
                                    .arg(i + 1)
                                    .arg(expectedLines.value(i), actualLines.value(i))));
        }
    }

    void hunkHeader_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("oldStart"); // of the context line after it; -1: not a hunk header
        QTest::addColumn<int>("newStart");

        QTest::newRow("full") << "@@ -3,4 +3,5 @@" << 3 << 3;
        // An empty range starts before line 1; a line on that side after it is line 1.
        QTest::newRow("untracked file") << "@@ -0,0 +1,3 @@" << 1 << 1;
        // The lengths are optional, and text after the closing "@@" does not affect the line
        // numbers.
        QTest::newRow("no lengths, function context") << "@@ -12 +15 @@ int main()" << 12 << 15;
        // The new start must be 7, from the range itself, and not the 9 that follows a plus in the
        // trailing text.
        QTest::newRow("plus in the context text") << "@@ -5 +7,2 @@ a + 9" << 5 << 7;
        QTest::newRow("no new range") << "@@ -1,2 @@" << -1 << -1;
        QTest::newRow("no old start") << "@@ -,2 +1 @@" << -1 << -1;
        QTest::newRow("new start not a number") << "@@ -1,2 +x @@" << -1 << -1;
        // With three at signs and two old ranges this is no ordinary hunk header, although it
        // contains the same pieces.
        QTest::newRow("combined diff") << "@@@ -1,2 -1,2 +1,3 @@@" << -1 << -1;
        QTest::newRow("missing dash") << "@@ 1,2 +1,3 @@" << -1 << -1;
    }

    // Puts one context line below the header, because a context line carries both numbers and so
    // shows both starts at once.
    void hunkHeader()
    {
        QFETCH(QString, header);
        QFETCH(int, oldStart);
        QFETCH(int, newStart);

        const SideBySideDocument document = SideBySideDocument::build(
            {entry("a.c", header + QStringLiteral("\n x\n"))}, {}, DiffLayoutMode::unified);
        // A rejected header starts no hunk, so the line after it is skipped and just the two
        // header rows remain.
        if (oldStart < 0) {
            QCOMPARE(document.rowCount(), SideBySideDocument::headerRowCount);
            return;
        }
        // Two header rows and the context line, which is therefore at index 2.
        QCOMPARE(document.rowCount(), 3);
        QCOMPARE(document.column(Side::left).fileLines[2], std::optional<int>(oldStart));
        QCOMPARE(document.column(Side::right).fileLines[2], std::optional<int>(newStart));
    }

    void patchLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("unifiedRows"); // kind and text of the rows after the header

        // A line without even the leading space still counts as context, with empty text, so it
        // keeps its row and its line numbers.
        QTest::newRow("empty line is context") << "@@ -1,3 +1,3 @@\n a\n\n b\n"
                                               << QStringList{"context a", "context ", "context b"};
        // Lines starting with a backslash or any other unexpected character give no row, and the
        // hunk goes on after them.
        QTest::newRow("unknown line kinds are ignored")
            << "@@ -1,2 +1,2 @@\n a\n\\ No newline at end of file\n~x\n b\n"
            << QStringList{"context a", "context b"};
        // Inside a hunk the first character alone decides: "--- a" is a deleted line whose text is
        // "-- a". Treating it as a file header would lose a change.
        QTest::newRow("file-header look-alikes inside a hunk are changes")
            << "@@ -1,2 +1,2 @@\n--- a\n+++ b\n"
            << QStringList{"deletion -- a", "addition ++ b"};
        // A break separates two hunks, so the first has none. The "---" and "+++" lines here come
        // before any hunk and are skipped.
        QTest::newRow("second hunk gets a break, the first none")
            << "diff --git a/a.c b/a.c\n--- a/a.c\n+++ b/a.c\n@@ -1 +1 @@\n-a\n@@ -9 +9 @@\n+b\n"
            << QStringList{"deletion a", "hunkBreak ···", "addition b"};
        QTest::newRow("lines before the first hunk are skipped") << "diff --git a/a.c b/a.c\n+x\n-y\n z\n"
                                                                 << QStringList{};
        QTest::newRow("invalid hunk header does not start a hunk") << "@@ -x +1 @@\n+a\n" << QStringList{};
        // The "diff --git" line ends the open hunk. Without that, "--- /dev/null" and "+++ b/l"
        // would appear as a deletion and an addition.
        QTest::newRow("a second file patch in the body starts over")
            << "@@ -1 +0,0 @@\n-l\ndiff --git a/l b/l\nnew file mode 100644\n--- /dev/null\n+++ b/l\n@@ -0,0 "
               "+1 @@\n+x\n"
            << QStringList{"deletion l", "hunkBreak ···", "addition x"};
        // The newline that ends the body is not a line of its own, but the empty line before it
        // is. Removing both would lose the second context row.
        QTest::newRow("one trailing newline removed") << "@@ -1,2 +1,2 @@\n a\n\n"
                                                      << QStringList{"context a", "context "};
    }

    void patchLines()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, unifiedRows);

        const SideBySideDocument document =
            SideBySideDocument::build({entry("a.c", body)}, {}, DiffLayoutMode::unified);
        // In the unified layout the right column holds the text of all rows, deletions included.
        const QStringList texts = document.column(Side::right).text.split(u'\n');
        QStringList rows;
        for (int i = SideBySideDocument::headerRowCount; i < document.rowCount(); ++i)
            rows << SideBySideDocument::kindName(document.column(Side::right).kinds[i]) + u' ' + texts[i];
        QCOMPARE(rows, unifiedRows);
        verifyAligned(document);
    }

    void lineNumbers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("unifiedRows"); // kind, old and new line of the rows after the header

        // An empty range starts at 0, yet a context line found in it is numbered 1. The rows come
        // from the lines present, two here, although the header announces three.
        QTest::newRow("empty old range with a context line") << "@@ -0,0 +1,3 @@\n a\n+b\n"
                                                             << QStringList{"context 1 1", "addition - 2"};
        QTest::newRow("empty new range with a context line") << "@@ -4 +0 @@\n a\n-b\n"
                                                             << QStringList{"context 4 1", "deletion 5 -"};
        QTest::newRow("deleted file") << "@@ -1,2 +0,0 @@\n-a\n-b\n"
                                      << QStringList{"deletion 1 -", "deletion 2 -"};
        // 2147483647 is the largest int. The second line lands exactly on it, which is still
        // allowed.
        QTest::newRow("numbered up to the largest line number")
            << "@@ -2147483646 +1 @@\n a\n b\n"
            << QStringList{"context 2147483646 1", "context 2147483647 2"};
        // A third line would need old number 2147483648, which an int cannot hold. The whole hunk
        // goes, not just the line that does not fit.
        QTest::newRow("hunk whose lines would pass the largest line number is left out")
            << "@@ -2147483646 +1 @@\n a\n b\n c\n"
            << QStringList{};
        // Here the new side runs over: the first addition would still get 2147483647, the second
        // would not fit, so neither is shown.
        QTest::newRow("new side past the largest line number") << "@@ -1 +2147483647 @@\n+a\n+b\n"
                                                               << QStringList{};
        // The middle hunk is dropped because c would pass the limit on the new side. Its lines
        // must not run on as part of the first hunk either, and one break remains between the two
        // hunks that are shown.
        QTest::newRow("a hunk left out ends the one before")
            << "@@ -1 +1 @@\n a\n@@ -1 +2147483647 @@\n b\n c\n@@ -9 +9 @@\n d\n"
            << QStringList{"context 1 1", "hunkBreak - -", "context 9 9"};
        QTest::newRow("start beyond any integer") << "@@ -99999999999999999999999 +1 @@\n a\n"
                                                  << QStringList{};
    }

    void lineNumbers()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, unifiedRows);

        // A dash for a missing number keeps the three parts of each expected string apart.
        const auto number = [](const std::optional<int> &line) {
            return line ? QString::number(*line) : QStringLiteral("-");
        };
        const SideBySideDocument document =
            SideBySideDocument::build({entry("a.c", body)}, {}, DiffLayoutMode::unified);
        QStringList rows;
        for (int i = SideBySideDocument::headerRowCount; i < document.rowCount(); ++i) {
            rows << QStringLiteral("%1 %2 %3")
                        .arg(SideBySideDocument::kindName(document.column(Side::right).kinds[i]),
                             number(document.column(Side::left).fileLines[i]),
                             number(document.column(Side::right).fileLines[i]));
        }
        QCOMPARE(rows, unifiedRows);
        // The split layout numbers the same lines.
        const SideBySideDocument split =
            SideBySideDocument::build({entry("a.c", body)}, {}, DiffLayoutMode::split);
        // Goes through both columns of the split layout. A number that had overflowed and wrapped
        // round would be negative and fail here.
        for (const QList<std::optional<int>> *lines :
             {&split.column(Side::left).fileLines, &split.column(Side::right).fileLines}) {
            for (const std::optional<int> &line : *lines)
                QVERIFY(!line || *line >= 1);
        }
    }

    void statistics_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("additions");
        QTest::addColumn<int>("deletions");
        // The rows that expanding the file shows, in each layout: the split one pairs a block's
        // deleted and added lines.
        QTest::addColumn<int>("hiddenInSplit");
        QTest::addColumn<int>("hiddenInUnified");

        QTest::newRow("empty body") << "" << 0 << 0 << 0 << 0;
        // Split pairs a with b and gives c a row with a filler, so 2 rows; unified shows all three
        // lines. The "+++" line above the hunk is not an addition.
        QTest::newRow("file header lines are not counted")
            << "--- a/a.c\n+++ b/a.c\n@@ -1 +1 @@\n-a\n+b\n+c\n"
            << 2 << 1 << 2 << 3;
        QTest::newRow("git's header lines of a new file are not counted")
            << "diff --git a/a.c b/a.c\nnew file mode 100644\nindex 0000000..1111111\n--- /dev/null\n"
               "+++ b/a.c\n@@ -0,0 +1,6 @@\n+1\n+2\n+3\n+4\n+5\n+6\n"
            << 6 << 0 << 6 << 6;
        QTest::newRow("no hunk") << "diff --git a/x b/x\nBinary files a/x and b/x differ\n"
                                 << 0 << 0 << 0 << 0;
        // Three rows in both layouts: a, the break, b. The break also keeps a and b from being
        // paired in split, and the no-newline marker adds no row.
        QTest::newRow("every later hunk header skipped, its break counted")
            << "@@ -1 +1 @@\n-a\n@@ -5 +5 @@\n+b\n\\ No newline at end of file\n"
            << 1 << 1 << 3 << 3;
        // Counting changes and building rows follow different rules. This line is enough to start
        // counting, so the addition counts, but it is no valid hunk header, so there are no rows
        // to hide.
        QTest::newRow("any @@ - line starts counting") << "@@ -x\n+a\n" << 1 << 0 << 0 << 0;
        QTest::newRow("second file patch headers are not counted")
            << "@@ -1 +0,0 @@\n-l\ndiff --git a/l b/l\n--- /dev/null\n+++ b/l\n@@ -0,0 +1 @@\n+x\n"
            << 1 << 1 << 3 << 3;
        // One trailing newline is removed, and the empty line that is left becomes a context row
        // below the addition. It adds to the hidden rows but not to the statistics.
        QTest::newRow("two trailing newlines") << "@@ -1 +1 @@\n+a\n\n" << 1 << 0 << 2 << 2;
    }

    void statistics()
    {
        QFETCH(QString, body);
        QFETCH(int, additions);
        QFETCH(int, deletions);
        QFETCH(int, hiddenInSplit);
        QFETCH(int, hiddenInUnified);

        // Statistics do not depend on collapsing, and the hidden lines are the rows shown expanded.
        for (DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const int hidden = layout == DiffLayoutMode::split ? hiddenInSplit : hiddenInUnified;
            // Runs each body expanded and collapsed, expecting the same three numbers both times.
            for (const QSet<QString> &collapsed : {QSet<QString>{}, QSet<QString>{QStringLiteral("a.c")}}) {
                // The document is a temporary, so the section is taken as a copy that outlives it.
                const SideBySideDocument::Section s =
                    SideBySideDocument::build({entry("a.c", body)}, collapsed, layout).sections.value(0);
                QCOMPARE(s.additions, additions);
                QCOMPARE(s.deletions, deletions);
                QCOMPARE(s.hiddenLineCount, hidden);
                // The first and last row are both included, hence the + 1. This applies just to
                // the expanded file, as a collapsed one has no rows below its header to count.
                if (collapsed.isEmpty())
                    QCOMPARE(s.endLine - s.headerLine + 1 - SideBySideDocument::headerRowCount, hidden);
            }
        }
    }

    void sectionContainingLine_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("path"); // empty: none

        // Rows: a.c 1-2 header, 3 context, 4 blank; b.c 5-6 collapsed header, 7 blank; c.c 8-9 header, 10.
        QTest::newRow("row 0") << 0 << "";
        QTest::newRow("first header row") << 1 << "a.c";
        // The blank row between two files belongs to the file above it, so each row from 1 to 10
        // has a section.
        QTest::newRow("separator") << 4 << "a.c";
        QTest::newRow("collapsed header") << 6 << "b.c";
        QTest::newRow("collapsed separator") << 7 << "b.c";
        QTest::newRow("second header row") << 9 << "c.c";
        QTest::newRow("last row") << 10 << "c.c";
        QTest::newRow("after the end") << 11 << "";
    }

    void sectionContainingLine()
    {
        QFETCH(int, row);
        QFETCH(QString, path);
        const QString body = QStringLiteral("@@ -1 +1 @@\n x\n");
        const SideBySideDocument document =
            SideBySideDocument::build({entry("a.c", body), entry("b.c", body), entry("c.c", body)},
                                      {QStringLiteral("b.c")}, DiffLayoutMode::split);
        const std::optional<SideBySideDocument::Section> found = document.section(row);
        // An empty path stands for no section, which works because every entry here has a path.
        QCOMPARE(found ? found->file.path : QString(), path);
    }

    // None of the bodies has a hunk, so each file has just its two header rows, with a blank row
    // between files: they begin at rows 1, 4 and 7. The path src/a.c occurs twice, and both
    // lookups must return the first, at row 1.
    void sectionByLocationAndPath()
    {
        const SideBySideDocument document = SideBySideDocument::build(
            {entry("src/a.c", "x"), entry("b.c", "y"), entry("src/a.c", "z")}, {}, DiffLayoutMode::unified);
        // The location is absolute and contains "..", which has to be resolved before it can match
        // src/a.c. The next check shows that case matters.
        QCOMPARE(document.section(QStringLiteral("/repo/lib/../src/a.c"))->headerLine, 1);
        QVERIFY(!document.section(QStringLiteral("/repo/src/A.c")));
        QCOMPARE(document.sectionForPath(QStringLiteral("src/a.c"))->headerLine, 1);
        QCOMPARE(document.sectionForPath(QStringLiteral("b.c"))->headerLine, 4);
        // A lookup by path takes the text as it stands: "./b.c" names the same file but does not
        // match "b.c".
        QVERIFY(!document.sectionForPath(QStringLiteral("./b.c")));
    }

    void rowRange_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("lastLine");
        QTest::addColumn<int>("firstRow"); // -1: none
        QTest::addColumn<int>("lastRow");

        // a.c: rows 3 (1 → 1), 4 (- 2), 5 (+ 2), 6 (3 → 3) unified; 3, 4 (2 ↔ 2), 5 split.
        QTest::newRow("one line") << DiffLayoutMode::unified << "a.c" << 1 << 1 << 3 << 3;
        QTest::newRow("range skips the deleted row") << DiffLayoutMode::unified << "a.c" << 1 << 2 << 3 << 5;
        QTest::newRow("split") << DiffLayoutMode::split << "a.c" << 2 << 3 << 4 << 5;
        QTest::newRow("beyond the file") << DiffLayoutMode::unified << "a.c" << 7 << 9 << -1 << -1;
        // The lines asked for are those of the new side. This file's rows have old line numbers
        // alone, so nothing matches although 1 and 2 exist there.
        QTest::newRow("deleted file has no new lines")
            << DiffLayoutMode::split << "gone.c" << 1 << 2 << -1 << -1;
        QTest::newRow("collapsed") << DiffLayoutMode::unified << "shut.c" << 1 << 1 << -1 << -1;
        QTest::newRow("unknown path") << DiffLayoutMode::unified << "b.c" << 1 << 1 << -1 << -1;
    }

    void rowRange()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QString, path);
        QFETCH(int, firstLine);
        QFETCH(int, lastLine);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);

        const SideBySideDocument document = SideBySideDocument::build(
            {entry("a.c", "@@ -1,3 +1,3 @@\n x\n-y\n+Y\n z\n"), entry("gone.c", "@@ -1,2 +0,0 @@\n-a\n-b\n"),
             entry("shut.c", "@@ -1 +1 @@\n a\n")},
            {QStringLiteral("shut.c")}, layout);
        const auto range = document.rowRange({firstLine, lastLine}, path);
        // The range includes its last row, and a negative first row in the table stands for no
        // result.
        QCOMPARE(range, firstRow < 0 ? std::nullopt : std::optional(RowRange{firstRow, lastRow}));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in this source file, and it has to follow the
// class.
QTEST_GUILESS_MAIN(TestSideBySideDocument)
#include "tst_sidebysidedocument.moc"
