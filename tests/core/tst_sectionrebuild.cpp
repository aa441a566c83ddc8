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
    return {
        entry(QStringLiteral("src/a.c"),
              QStringLiteral("@@ -1,4 +1,5 @@\n keep\n-int count = 1;\n-call(a);\n+int total = 1;\n"
                             "+call(a, b);\n+extra();\n end\n@@ -20,2 +21,2 @@\n-x = 1;\n+x = 2;\n tail\n")),
        entry(QStringLiteral("big.bin"), QStringLiteral("Binary file not shown."), true),
        entry(QStringLiteral("win.txt"), QStringLiteral("@@ -1,2 +1,2 @@\n-one\r\n+uno\r\n two\r\n")),
        entry(QStringLiteral("z.py"), QStringLiteral("@@ -1,2 +1,3 @@\n a = 1\n-b = 2\n+b = 3\n+\n")),
    };
}

} // namespace

class TestSectionRebuild : public QObject {
    Q_OBJECT

private slots:
    void rebuildsOneFile_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QStringList>("collapsedBefore");
        QTest::addColumn<QString>("toggled");

        for (const DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const char *name = layout == DiffLayoutMode::split ? "split" : "unified";
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", name, what) << layout;
            };
            row("collapse the first file") << QStringList() << QStringLiteral("src/a.c");
            row("expand the first file") << QStringList{"src/a.c"} << QStringLiteral("src/a.c");
            row("collapse a placeholder") << QStringList() << QStringLiteral("big.bin");
            row("collapse beside a collapsed file") << QStringList{"big.bin"} << QStringLiteral("win.txt");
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
        if (!after.remove(toggled))
            after.insert(toggled);
        const SideBySideDocument old = SideBySideDocument::build(entries, before, layout);
        const SideBySideDocument wanted = SideBySideDocument::build(entries, after, layout);

        const std::optional<SectionRebuild::Result> result = SectionRebuild::rebuilt(old, entries, after);
        QVERIFY(result);
        QCOMPARE(result->document, wanted);
        const SideBySideDocument::Section oldSection = *old.sectionForPath(toggled);
        const SideBySideDocument::Section newSection = *wanted.sectionForPath(toggled);
        QCOMPARE(result->rows.firstRow, oldSection.headerLine);
        QCOMPARE(result->rows.removedRows, oldSection.endLine - oldSection.headerLine + 1);
        QCOMPARE(result->rows.insertedRows, newSection.endLine - newSection.headerLine + 1);

        // And back: the document it started from.
        const std::optional<SectionRebuild::Result> back =
            SectionRebuild::rebuilt(result->document, entries, before);
        QVERIFY(back);
        QCOMPARE(back->document, old);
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
        others[2] = entry(QStringLiteral("other.txt"), entries.at(2).body);
        QVERIFY(!SectionRebuild::rebuilt(document, others, {QStringLiteral("z.py")}));
        QVERIFY(!SectionRebuild::rebuilt(document, entries.mid(1), {QStringLiteral("z.py")}));
    }
};

QTEST_GUILESS_MAIN(TestSectionRebuild)
#include "tst_sectionrebuild.moc"
