// Collapsing or expanding one file rebuilds only its rows, and the document is exactly the one
// a whole build makes.
#include "changesetfixtures.h"
#include "documents/sectionrebuild.h"

#include <QtTest>

namespace {

using Entries = QList<ChangeSetDocument::Entry>;
using ChangeSetFixtures::entry;

// Four files: changed words in the first, a placeholder, CR LF line ends, and a file whose
// last row is empty; each of them has rows that move when another one collapses.
Entries fourFiles()
{
    // The tests below pick these files by index: 0 is src/a.c, 1 is big.bin, 2 is win.txt and 3 is
    // z.py. A change of order would change what the table rows mean.
    return {
        entry(QStringLiteral("src/a.c"),
              QStringLiteral("@@ -1,4 +1,5 @@\n keep\n-int count = 1;\n-call(a);\n+int total = 1;\n"
                             "+call(a, b);\n+extra();\n end\n@@ -20,2 +21,2 @@\n-x = 1;\n+x = 2;\n tail\n")),
        entry(QStringLiteral("big.bin"), QStringLiteral("Binary file not shown."), true),
        entry(QStringLiteral("win.txt"), QStringLiteral("@@ -1,2 +1,2 @@\n-one\r\n+uno\r\n two\r\n")),
        entry(QStringLiteral("z.py"), QStringLiteral("@@ -1,2 +1,3 @@\n a = 1\n-b = 2\n+b = 3\n+\n")),
    };
}

// The rows of a column text, for comparing the rows around an edit.
QStringList rowsOf(const QString &text)
{
    // Splitting at LF keeps a CR inside its row and keeps a last empty row, so the row counts
    // match the document's own line numbers.
    return text.split(QLatin1Char('\n'));
}

} // namespace

// Each partial result is held against SideBySideDocument::build for the same entries and collapsed
// set, so a difference in any compared part of the document fails the test. rebuilt() handles one
// file that collapses or expands, while refreshed() handles entries whose content changed. Both
// return nothing when the change is not theirs to make, and the last two tests pin down those
// limits.
class TestSectionRebuild : public QObject {
    Q_OBJECT

private slots:
    void rebuildsOneFile_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QStringList>("collapsedBefore");
        // The path whose state flips: it collapses when it is not in collapsedBefore and expands
        // when it is.
        QTest::addColumn<QString>("toggled");

        for (const DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const char *name = layout == DiffLayoutMode::split ? "split" : "unified";
            // Streams the layout as the first column, so each row below gives only the remaining
            // ones. The reference return type is needed: a deduced one would be a value, and
            // QTestData cannot be copied.
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", name, what) << layout;
            };
            row("collapse the first file") << QStringList() << QStringLiteral("src/a.c");
            row("expand the first file") << QStringList{"src/a.c"} << QStringLiteral("src/a.c");
            row("collapse a placeholder") << QStringList() << QStringLiteral("big.bin");
            row("collapse beside a collapsed file") << QStringList{"big.bin"} << QStringLiteral("win.txt");
            // src/a.c stays collapsed above it, so win.txt is built again at a position that
            // depends on another file's state.
            row("expand a CR LF file") << QStringList{"win.txt", "src/a.c"} << QStringLiteral("win.txt");
            row("collapse the last file") << QStringList() << QStringLiteral("z.py");
            row("expand the last file") << QStringList{"z.py"} << QStringLiteral("z.py");
        }
    }

    void rebuildsOneFile()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QStringList, collapsedBefore);
        QFETCH(QString, toggled);

        const Entries entries = fourFiles();
        const QSet<QString> before(collapsedBefore.cbegin(), collapsedBefore.cend());
        QSet<QString> after = before;
        // remove() returns true only if the path was in the set, so this line and the next flip
        // it: {big.bin} with win.txt gives {big.bin, win.txt}, and {z.py} with z.py gives the
        // empty set.
        if (!after.remove(toggled))
            after.insert(toggled);
        const SideBySideDocument old = SideBySideDocument::build(entries, before, layout);
        const SideBySideDocument wanted = SideBySideDocument::build(entries, after, layout);

        // The toggled path is not passed in. It has to be found by comparing the new collapsed set
        // with the state of the sections in the old document.
        const std::optional<SectionRebuild::Result> result = SectionRebuild::rebuilt(old, entries, after);
        QVERIFY(result);
        QCOMPARE(result->document, wanted);
        const SideBySideDocument::Section oldSection = *old.sectionForPath(toggled);
        const SideBySideDocument::Section newSection = *wanted.sectionForPath(toggled);
        // Files above the toggled one do not change, so the edit starts at the header row the
        // section already had.
        QCOMPARE(result->rows.firstRow, oldSection.headerLine);
        // headerLine and endLine both belong to the section, hence the + 1: a header at row 5 and
        // an end at row 9 make 5 rows. The removed count comes from the old section and the
        // inserted count from the new one.
        QCOMPARE(result->rows.removedRows, oldSection.endLine - oldSection.headerLine + 1);
        QCOMPARE(result->rows.insertedRows, newSection.endLine - newSection.headerLine + 1);

        // And back: the document it started from.
        const std::optional<SectionRebuild::Result> back =
            SectionRebuild::rebuilt(result->document, entries, before);
        QVERIFY(back);
        QCOMPARE(back->document, old);
    }

    // An image file's picture rows move with its section when a file above it collapses, and are
    // built again with it.
    void imageRowsMoveWithTheirFile_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QString>("toggled");
        for (const DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const char *name = layout == DiffLayoutMode::split ? "split" : "unified";
            QTest::addRow("%s: a file above collapses", name) << layout << QStringLiteral("src/a.c");
            QTest::addRow("%s: the image collapses", name) << layout << QStringLiteral("logo.png");
        }
    }
    void imageRowsMoveWithTheirFile()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QString, toggled);
        Entries entries = fourFiles();
        ChangeSetDocument::Entry image = entry(
            QStringLiteral("logo.png"), QStringLiteral("Binary files a/logo.png and b/logo.png differ\n"));
        // Both flags and the bytes of both sides are set on the entry before it is appended,
        // because the list takes a copy.
        image.facts.isBinary = true;
        image.facts.isImage = true;
        image.oldImage = QByteArray("old");
        image.newImage = QByteArray("new");
        // Placed last, so that collapsing src/a.c moves every row of the image's section.
        entries.append(image);
        const SideBySideDocument old = SideBySideDocument::build(entries, {}, layout);
        const SideBySideDocument wanted = SideBySideDocument::build(entries, {toggled}, layout);
        const std::optional<SectionRebuild::Result> result = SectionRebuild::rebuilt(old, entries, {toggled});
        QVERIFY(result);
        // Compared ahead of the whole document so that wrong picture rows are reported as such,
        // and not just as two unequal documents.
        QCOMPARE(result->document.sections.last().imageRows, wanted.sections.last().imageRows);
        QCOMPARE(result->document, wanted);
        const std::optional<SectionRebuild::Result> back =
            SectionRebuild::rebuilt(result->document, entries, {});
        QVERIFY(back);
        QCOMPARE(back->document, old);
    }

    void refreshesChangedFiles_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QStringList>("collapsedBefore");
        QTest::addColumn<QStringList>("collapsedAfter");
        QTest::addColumn<Entries>("after");

        const Entries before = fourFiles();
        // Copies the four entries and replaces the given indexes, so whatever is not named stays
        // equal to its old entry.
        const auto with = [&before](std::initializer_list<std::pair<int, ChangeSetDocument::Entry>> changes) {
            Entries entries = before;
            for (const auto &[index, changed] : changes)
                entries[index] = changed;
            return entries;
        };
        // Only the body changes, while the path and the file record stay. refreshed() turns down a
        // list whose file records differ, so these cases must not touch them.
        const auto edited = [&before](int index, const QString &body) {
            ChangeSetDocument::Entry changed = before.at(index);
            changed.body = body;
            return changed;
        };
        const QString shortPatch = QStringLiteral("@@ -3,1 +3,2 @@\n-old\n+new\n+more\n");
        // The placeholder flag has to go along with the body in both directions: cleared here for
        // big.bin, which gets a patch, and set below for src/a.c, which loses its own.
        ChangeSetDocument::Entry shown = edited(1, shortPatch);
        shown.isPlaceholder = false;
        ChangeSetDocument::Entry hidden = edited(0, QStringLiteral("Patch too large to show."));
        hidden.isPlaceholder = true;
        // The patch stays as it is and only the entry's text is set, so this covers a change that
        // the body does not show.
        ChangeSetDocument::Entry newText = before.at(2);
        newText.newText = QStringLiteral("uno\r\ntwo\r\n");

        for (const DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const char *name = layout == DiffLayoutMode::split ? "split" : "unified";
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", name, what) << layout;
            };
            row("the first file edited")
                << QStringList() << QStringList() << with({{0, edited(0, shortPatch)}});
            row("a middle file edited")
                << QStringList() << QStringList() << with({{2, edited(2, shortPatch)}});
            row("the last file edited")
                << QStringList() << QStringList() << with({{3, edited(3, shortPatch)}});
            row("two files edited, one between")
                << QStringList() << QStringList()
                << with({{0, edited(0, shortPatch)}, {3, edited(3, shortPatch)}});
            row("a placeholder gets its patch") << QStringList() << QStringList() << with({{1, shown}});
            row("a patch becomes a placeholder") << QStringList() << QStringList() << with({{0, hidden}});
            // One file changes in two ways at once: win.txt gets a new patch and leaves the
            // collapsed set, while z.py stays collapsed below it.
            row("a reviewed file edited reopens") << QStringList{"win.txt", "z.py"} << QStringList{"z.py"}
                                                  << with({{2, edited(2, shortPatch)}});
            row("a collapsed file edited stays collapsed")
                << QStringList{"src/a.c"} << QStringList{"src/a.c"} << with({{0, edited(0, shortPatch)}});
            // The edited file and the collapsed one are different, so the edit has to cover
            // src/a.c for its state and z.py for its patch.
            row("an edit and a collapse elsewhere")
                << QStringList() << QStringList{"src/a.c"} << with({{3, edited(3, shortPatch)}});
            row("only a file's text differs") << QStringList() << QStringList() << with({{2, newText}});
            // refreshed() still returns a result when nothing differs, unlike rebuilt(), which
            // returns none when no file is toggled.
            row("nothing differs") << QStringList{"big.bin"} << QStringList{"big.bin"} << before;
        }
    }

    void refreshesChangedFiles()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QStringList, collapsedBefore);
        QFETCH(QStringList, collapsedAfter);
        QFETCH(Entries, after);

        const Entries before = fourFiles();
        const SideBySideDocument old =
            SideBySideDocument::build(before, {collapsedBefore.cbegin(), collapsedBefore.cend()}, layout);
        const QSet<QString> collapsed(collapsedAfter.cbegin(), collapsedAfter.cend());
        const SideBySideDocument wanted = SideBySideDocument::build(after, collapsed, layout);

        // Takes the old and the new entries, since the changed files are found by comparing the
        // two lists. The earlier collapsed set is not passed; that state has to come from the old
        // document.
        const std::optional<SectionRebuild::Result> result =
            SectionRebuild::refreshed(old, before, after, collapsed);
        QVERIFY(result);
        QCOMPARE(result->document, wanted);
        // Outside the edit the rows are the old ones, in both columns.
        const RowEdit &edit = result->rows;
        // One edit serves both columns, so the left and right texts must gain or lose the same
        // number of rows at the same place, or the two sides would no longer line up.
        for (const auto &[oldText, newText] :
             {std::pair{old.column(Side::left).text, wanted.column(Side::left).text},
              {old.column(Side::right).text, wanted.column(Side::right).text}}) {
            const QStringList oldRows = rowsOf(oldText);
            const QStringList newRows = rowsOf(newText);
            // The difference in length must come from the edit alone: with 5 rows removed and 3
            // inserted, each column is 2 rows shorter.
            QCOMPARE(newRows.size() - oldRows.size(), edit.insertedRows - edit.removedRows);
            // firstRow counts from 1, so firstRow - 1 is the number of rows before the edit. An
            // edit at row 1 compares two empty lists.
            QCOMPARE(newRows.mid(0, edit.firstRow - 1), oldRows.mid(0, edit.firstRow - 1));
            // With firstRow 4 and 2 rows inserted, the new rows after the edit start at index 5,
            // which is row 6. The old list skips the removed rows in the same way.
            QCOMPARE(newRows.mid(edit.firstRow - 1 + edit.insertedRows),
                     oldRows.mid(edit.firstRow - 1 + edit.removedRows));
        }
        // One index serves for after, before and the sections, because refreshed() accepts only
        // the same files in the same order.
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after.at(i) != before.at(i)) {
                const SideBySideDocument::Section &section = wanted.sections.at(i);
                QVERIFY(section.headerLine >= edit.firstRow);
                // The last row of the edit is firstRow + insertedRows - 1, hence the strict
                // comparison. A changed section must lie wholly inside, or a view that replaces
                // only these rows would keep old ones.
                QVERIFY(section.endLine < edit.firstRow + edit.insertedRows);
            }
        }
    }

    void refreshesOnlyTheSameFilesInPlace()
    {
        const Entries entries = fourFiles();
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, DiffLayoutMode::split);
        // A file added, one gone, two swapped, and a file whose record changed.
        Entries added = entries;
        added.append(entry(QStringLiteral("zz.txt"), entries.at(3).body));
        QVERIFY(!SectionRebuild::refreshed(document, entries, added, {}));
        QVERIFY(!SectionRebuild::refreshed(document, entries, entries.mid(1), {}));
        Entries swapped = entries;
        // The same files are still there and the count is the same, so the order has to be
        // compared too.
        swapped.swapItemsAt(0, 1);
        QVERIFY(!SectionRebuild::refreshed(document, entries, swapped, {}));
        Entries staged = entries;
        // Path and patch stay equal. A different status alone is enough to refuse the refresh.
        staged[3].file.status = GitFileStatus::added();
        QVERIFY(!SectionRebuild::refreshed(document, entries, staged, {}));

        // Beyond the limit of files built again, the whole document is built.
        Entries many;
        // The <= makes one file more than the limit: a limit of 4 would give files 0 to 4, which
        // is 5.
        for (int i = 0; i <= SectionRebuild::maxRefreshedSections; ++i)
            many.append(entry(QStringLiteral("f%1.txt").arg(i), entries.at(3).body));
        const SideBySideDocument manyDocument = SideBySideDocument::build(many, {}, DiffLayoutMode::split);
        Entries allEdited = many;
        // Each file starts with the patch of z.py and gets that of win.txt, so every entry counts
        // as changed and the limit is passed by one.
        for (ChangeSetDocument::Entry &edited : allEdited)
            edited.body = entries.at(2).body;
        QVERIFY(!SectionRebuild::refreshed(manyDocument, many, allEdited, {}));
        // Putting one file back leaves exactly maxRefreshedSections changed files, which is still
        // accepted: the limit itself is included.
        allEdited.last() = many.last();
        QVERIFY(SectionRebuild::refreshed(manyDocument, many, allEdited, {}));
    }

    void otherChangesAreLeftToAWholeBuild()
    {
        const Entries entries = fourFiles();
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, DiffLayoutMode::unified);
        // Nothing to change, two files to change, and entries the document was not built from.
        QVERIFY(!SectionRebuild::rebuilt(document, entries, {}));
        QVERIFY(
            !SectionRebuild::rebuilt(document, entries, {QStringLiteral("src/a.c"), QStringLiteral("z.py")}));
        Entries others = entries;
        // The third path no longer matches the document's third section. That must be noticed even
        // though the file to toggle, z.py, is in both.
        others[2] = entry(QStringLiteral("other.txt"), entries.at(2).body);
        QVERIFY(!SectionRebuild::rebuilt(document, others, {QStringLiteral("z.py")}));
        // With the first entry gone there are three entries for four sections, so they no longer
        // pair up by position.
        QVERIFY(!SectionRebuild::rebuilt(document, entries.mid(1), {QStringLiteral("z.py")}));
    }
};

QTEST_GUILESS_MAIN(TestSectionRebuild)
#include "tst_sectionrebuild.moc"
