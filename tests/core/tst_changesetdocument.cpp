/*
 * Checks how file entries are joined into one text with a line range per section, and how a line
 * or a path leads back to its section. Lines count from 1, and a section runs from its header to
 * its end line, including the empty separator line when another section follows. The expected
 * texts and bounds depend on each other: a change to the header, separator or newline handling
 * shifts the numbers of all later sections. Headers are tested apart from the layout, both how
 * their titles are worded and how a line is recognised as one.
 */
#include "changesetfixtures.h"
#include "documents/changesetdocument.h"

#include <QtTest>

namespace {

using ChangeSetFixtures::changedFile;
using ChangeSetFixtures::entry;

using Entries = QList<ChangeSetDocument::Entry>;
using Bounds = QList<QList<int>>; // per section: headerLine, bodyStartLine, endLine

// Reduces the sections to plain numbers, so that one comparison covers the layout of the whole
// document.
Bounds boundsOf(const ChangeSetDocument &document)
{
    Bounds bounds;
    for (const ChangeSetDocument::Section &s : document.sections)
        bounds.append({s.headerLine, s.bodyStartLine, s.endLine});
    return bounds;
}

} // namespace

class TestChangeSetDocument : public QObject {
    Q_OBJECT

private slots:
    void build_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("collapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Bounds>("bounds");

        const QString patch = QStringLiteral("@@ -1 +1 @@\n-a\n+b\n");
        QTest::newRow("no entries") << Entries{} << QStringList{} << QString() << Bounds{};
        QTest::newRow("single entry has no separator")
            << Entries{entry("a.c", patch)} << QStringList{} << QString("▾ a.c\n@@ -1 +1 @@\n-a\n+b")
            << Bounds{{1, 2, 4}};
        QTest::newRow("separator belongs to the earlier section")
            << Entries{entry("a.c", patch), entry("b.c", patch)} << QStringList{}
            << QString("▾ a.c\n@@ -1 +1 @@\n-a\n+b\n\n▾ b.c\n@@ -1 +1 @@\n-a\n+b")
            << Bounds{{1, 2, 5}, {6, 7, 9}};
        QTest::newRow("collapsed counts body lines, plural")
            << Entries{entry("a.c", "x\ny\n"), entry("b.c", patch)} << QStringList{"a.c"}
            << QString("▸ a.c  ·  2 hidden lines\n\n▾ b.c\n@@ -1 +1 @@\n-a\n+b")
            << Bounds{{1, 1, 2}, {3, 4, 6}};
        QTest::newRow("collapsed placeholder is one line, singular")
            << Entries{entry("a.c", "No diff for this file.", true)} << QStringList{"a.c"}
            << QString("▸ a.c  ·  1 hidden line") << Bounds{{1, 1, 1}};
        // The status comes before the count of hidden lines.
        QTest::newRow("collapsed title keeps the status")
            << Entries{entry("n.txt", "+x\n", false, GitFileStatus::untracked())} << QStringList{"n.txt"}
            << QString("▸ n.txt  ·  new  ·  1 hidden line") << Bounds{{1, 1, 1}};
        QTest::newRow("body ending in two newlines keeps one empty line")
            << Entries{entry("a.c", "x\n\n")} << QStringList{} << QString("▾ a.c\nx\n") << Bounds{{1, 2, 3}};
        QTest::newRow("body without final newline")
            << Entries{entry("a.c", "x\ny")} << QStringList{} << QString("▾ a.c\nx\ny") << Bounds{{1, 2, 3}};
        // An empty body still takes up a line: header 1, empty body 2, separator 3, next header 4.
        // Collapsed, it accordingly counts as one hidden line.
        QTest::newRow("empty body is one empty line")
            << Entries{entry("a.c", ""), entry("b.c", "")} << QStringList{"b.c"}
            << QString("▾ a.c\n\n\n▸ b.c  ·  1 hidden line") << Bounds{{1, 2, 3}, {4, 4, 4}};
        // Paths are matched with case, so "A.c" does not collapse "a.c".
        QTest::newRow("collapsing a path that is not in the document changes nothing")
            << Entries{entry("a.c", "x\n")} << QStringList{"A.c"} << QString("▾ a.c\nx") << Bounds{{1, 2, 2}};
    }

    void build()
    {
        QFETCH(Entries, entries);
        QFETCH(QStringList, collapsed);
        QFETCH(QString, text);
        QFETCH(Bounds, bounds);

        const QSet<QString> collapsedPaths(collapsed.cbegin(), collapsed.cend());
        const ChangeSetDocument document = ChangeSetDocument::build(entries, collapsedPaths);
        QCOMPARE(document.text, text);
        QCOMPARE(boundsOf(document), bounds);
        // Must come before the loop: QCOMPARE leaves the function on a mismatch, so the loop does
        // not index past the end of the sections.
        QCOMPARE(document.sections.size(), entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(document.sections[i].file, entries[i].file);
            QCOMPARE(document.sections[i].isPlaceholder, entries[i].isPlaceholder);
            QCOMPARE(document.sections[i].isCollapsed, collapsedPaths.contains(entries[i].file.path));
        }
    }

    // Modified, type-changed and unknown files show the bare path; the other statuses add a word
    // after the dot, with untracked shown as "new".
    void headerTitle_data()
    {
        QTest::addColumn<GitChangedFile>("file");
        QTest::addColumn<QString>("title");

        QTest::newRow("modified") << changedFile("src/a.c") << "src/a.c";
        QTest::newRow("typeChanged") << changedFile("l", GitFileStatus::typeChanged()) << "l";
        QTest::newRow("unknown") << changedFile("x", GitFileStatus::unknown("X")) << "x";
        QTest::newRow("added") << changedFile("a", GitFileStatus::added()) << "a  ·  added";
        QTest::newRow("deleted") << changedFile("a", GitFileStatus::deleted()) << "a  ·  deleted";
        QTest::newRow("untracked") << changedFile("a", GitFileStatus::untracked()) << "a  ·  new";
        QTest::newRow("conflicted") << changedFile("a", GitFileStatus::conflicted()) << "a  ·  conflicted";
        QTest::newRow("renamed from")
            << changedFile("b", GitFileStatus::renamed(), QString("old/a")) << "b  ·  renamed from old/a";
        // Without an old path there is nothing to name, so the title stops at "renamed".
        QTest::newRow("renamed from outside")
            << changedFile("b", GitFileStatus::renamed()) << "b  ·  renamed";
        QTest::newRow("copied from") << changedFile("b", GitFileStatus::copied(), QString("a"))
                                     << "b  ·  copied from a";
        QTest::newRow("copied") << changedFile("b", GitFileStatus::copied()) << "b  ·  copied";
    }

    void headerTitle()
    {
        QFETCH(GitChangedFile, file);
        QFETCH(QString, title);
        QCOMPARE(ChangeSetDocument::headerTitle(file), title);
    }

    // The first two characters decide: a triangle and then a space. Context and changed lines of a
    // patch start with a space, plus or minus, so file text that itself begins with a triangle is
    // not taken for a header.
    void isHeaderLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isHeader");

        QTest::newRow("expanded") << "▾ src/a.c" << true;
        QTest::newRow("collapsed, anything after") << "▸ " << true;
        QTest::newRow("triangle without space") << "▸src" << false;
        QTest::newRow("triangle later in the line") << " ▾ a.c" << false;
        QTest::newRow("patch line") << "+▾ a.c" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isHeaderLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isHeader);
        QCOMPARE(ChangeSetDocument::isHeaderLine(line), isHeader);
    }

    void sectionContainingLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("path"); // empty: none

        // Lines: 1 header a, 2-3 body, 4 separator, 5 collapsed b + 6 separator, 7 header c, 8 body.
        QTest::newRow("line 0") << 0 << "";
        QTest::newRow("negative") << -3 << "";
        QTest::newRow("header") << 1 << "a";
        QTest::newRow("body") << 3 << "a";
        QTest::newRow("separator") << 4 << "a";
        QTest::newRow("collapsed header") << 5 << "b";
        QTest::newRow("collapsed separator") << 6 << "b";
        QTest::newRow("last line") << 8 << "c";
        // The document has 8 lines, so 9 is the first line past the end.
        QTest::newRow("after the end") << 9 << "";
    }

    void sectionContainingLine()
    {
        QFETCH(int, line);
        QFETCH(QString, path);
        const ChangeSetDocument document = ChangeSetDocument::build(
            {entry("a", "x\ny\n"), entry("b", "x\n"), entry("c", "z")}, {QStringLiteral("b")});
        const std::optional<ChangeSetDocument::Section> found = document.section(line);
        // An empty path stands for "no section", which works because none of the entries has an
        // empty path.
        QCOMPARE(found ? found->file.path : QString(), path);
    }

    // The path is normalised before it is compared: "src/../src/./a.c" finds "src/a.c", and a
    // trailing slash does not matter. Case still does, so "B.c" finds nothing.
    void sectionForUrl()
    {
        const ChangeSetDocument document =
            ChangeSetDocument::build({entry("src/a.c", "x"), entry("b.c", "y")}, {});
        QCOMPARE(document.section(QStringLiteral("/repo/src/../src/./a.c"))->file.path,
                 QStringLiteral("src/a.c"));
        QCOMPARE(document.section(QStringLiteral("/repo/b.c/"))->headerLine, 4);
        QVERIFY(!document.section(QStringLiteral("/repo/B.c")));
        QVERIFY(!ChangeSetDocument{}.section(QStringLiteral("/repo/b.c")));
    }
};

QTEST_GUILESS_MAIN(TestChangeSetDocument)
#include "tst_changesetdocument.moc"
