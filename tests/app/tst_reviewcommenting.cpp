/*
 * Follows a review comment from selected diff rows to its place in storage and back to the screen.
 * Selected rows are mapped to lines of the new version with their text, the result becomes a draft
 * with a path relative to the project, and existing comments are mapped back to rows for markers
 * and jumps. Further tests cover how paths are displayed, the key that ties comments to a project
 * and branch, and where the composer is placed. Many expected row numbers rest on the small
 * two-file patch built by document(), so a change to that patch shifts them.
 */
#include "changesetfixtures.h"
#include "comments/inlinecommentcomposer.h"
#include "navigation/filesystem.h"
#include "review/comments/documentcomments.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using ChangeSetFixtures::entry;
using RowRange = RowRange;
using ChangeTree = AppState::ChangeTreeState;

// a.c in the unified layout: rows 1–2 header, rows 3–11 context (new lines 31–39), rows 12–13
// deleted lines, rows 14–15 new lines 40–41, row 16 new line 42, row 17 the blank separator;
// b.c from row 18: header 18–19, new lines 1–2 at rows 20–21.
SideBySideDocument document(const QSet<QString> &collapsed = {})
{
    // The header's counts must fit the lines that follow: 9 context, 2 deleted and 1 final context
    // line make 12 old lines, and 9 + 2 added + 1 make 12 new ones.
    QString first = QStringLiteral("@@ -31,12 +31,12 @@\n");
    for (int i = 0; i < 9; ++i)
        first += QStringLiteral(" context %1\n").arg(i);
    first += QStringLiteral("-old x\n-old y\n+new x\n+new y\n z\n");
    const QString second = QStringLiteral("@@ -1,1 +1,2 @@\n one\n+two\n");
    return SideBySideDocument::build(
        {entry(QStringLiteral("a.c"), first), entry(QStringLiteral("b.c"), second)}, collapsed,
        DiffLayoutMode::unified);
}

// The selection names no file, so a mapping has to find the path from the rows. Start and end are
// taken as given, which lets tests pass reversed ranges.
CodeSelectionContext rows(int start, int end, const QString &text = QStringLiteral("selected"))
{
    return CodeSelectionContext{std::nullopt, CodeContentKind::diff, start, end, text};
}

// Each call creates a fresh id, so two comments on the same lines can still be told apart.
ReviewComment comment(const QString &path, qint64 start, qint64 end,
                      ReviewComment::Origin origin = ReviewComment::Origin::diff)
{
    return ReviewComment{
        QUuid::createUuid(), path, origin, start, end, QStringLiteral("code"), QStringLiteral("body"),
        Timestamp::now()};
}

GitChangeContext branch(const QString &name)
{
    GitChangeContext context;
    context.branchName = name;
    return context;
}

} // namespace

class TestReviewCommenting : public QObject {
    Q_OBJECT

private slots:
    // What a comment on the selected rows quotes is exactly the new version's lines it names.
    void mapRightSelection_data()
    {
        QTest::addColumn<std::optional<CodeSelectionContext>>("raw");
        QTest::addColumn<std::optional<CodeSelectionContext>>("mapped");

        // The expected result carries the path /repo/a.c, which the raw selection lacks: the
        // mapping has to fill it in from the section that holds the rows.
        const auto mapped = [](int start, int end, const QString &text) {
            return std::optional(
                CodeSelectionContext{QStringLiteral("/repo/a.c"), CodeContentKind::diff, start, end, text});
        };
        QTest::newRow("added rows only") << std::optional(rows(14, 15)) << mapped(40, 41, "new x\nnew y");
        QTest::newRow("deleted rows only: no comment")
            << std::optional(rows(12, 13)) << std::optional<CodeSelectionContext>();
        QTest::newRow("a mixed block quotes its new lines only")
            << std::optional(rows(12, 15)) << mapped(40, 41, "new x\nnew y");
        QTest::newRow("one deleted and one added row")
            << std::optional(rows(13, 14)) << mapped(40, 40, "new x");
        QTest::newRow("a mixed block with context around it")
            << std::optional(rows(11, 16)) << mapped(39, 42, "context 8\nnew x\nnew y\nz");
        QTest::newRow("context only") << std::optional(rows(3, 4)) << mapped(31, 32, "context 0\ncontext 1");
        QTest::newRow("only the header rows")
            << std::optional(rows(1, 2)) << std::optional<CodeSelectionContext>();
        QTest::newRow("from the header rows") << std::optional(rows(1, 3)) << mapped(31, 31, "context 0");
        // Row 21 already belongs to b.c, which starts at row 18. The selection stays with the file
        // it starts in and ends at that file's last line, 42.
        QTest::newRow("past the end of the file is clamped")
            << std::optional(rows(14, 21)) << mapped(40, 42, "new x\nnew y\nz");
        QTest::newRow("reversed rows read as the start row")
            << std::optional(rows(14, 3)) << mapped(40, 40, "new x");
        QTest::newRow("no selection")
            << std::optional<CodeSelectionContext>() << std::optional<CodeSelectionContext>();
        // Unlike a selection of deleted or header rows, which maps to nothing, rows that belong to
        // no file are handed back as they came.
        QTest::newRow("outside every section comes back unchanged")
            << std::optional(rows(500, 501)) << std::optional(rows(500, 501));
    }

    void mapRightSelection()
    {
        QFETCH(std::optional<CodeSelectionContext>, raw);
        QFETCH(std::optional<CodeSelectionContext>, mapped);
        const SideBySideDocument doc = document();
        // a.c takes 2 + 9 + 2 + 2 + 1 + 1 = 17 rows, so b.c must begin at row 18. If this fails,
        // the row numbers in the data table no longer fit the document.
        QCOMPARE(doc.sections.at(1).headerLine, 18);
        QCOMPARE(DocumentComments::mapRightSelection(&doc, raw), mapped);
        // Without a document the selection is passed on as it is.
        QCOMPARE(DocumentComments::mapRightSelection(nullptr, raw), raw);
    }

    // The split layout's fillers are not quoted either; the lines between two hunks, which no row
    // shows, come from the file's new text; CR LF line ends are not part of a line.
    void quotesExactlyTheNewVersionsLines()
    {
        const QString patch = QStringLiteral("@@ -1,4 +1,3 @@\n one\n-two\n-three\n+TWO\n four\n"
                                             "@@ -20,2 +19,2 @@\n twenty\n-old\n+new\n");
        QString newText;
        for (int line = 1; line <= 20; ++line)
            newText += QStringLiteral("line %1\r\n").arg(line);
        const QStringList shown{"one", "TWO", "four"};
        for (int i = 0; i < shown.size(); ++i)
            newText.replace(QStringLiteral("line %1\r").arg(i + 1), shown.at(i) + QLatin1Char('\r'));
        newText.replace(QStringLiteral("line 19\r"), QStringLiteral("twenty\r"));
        newText.replace(QStringLiteral("line 20\r"), QStringLiteral("new\r"));
        ChangeSetDocument::Entry loaded = entry(QStringLiteral("a.c"), patch);
        // Only this entry carries the full text. The document below is built from an entry without
        // it, so the text reaches the mapping solely through its last argument.
        loaded.newText = newText;

        const SideBySideDocument split =
            SideBySideDocument::build({entry(QStringLiteral("a.c"), patch)}, {}, DiffLayoutMode::split);
        const RowRange block = *split.rowRange({1, 3}, QStringLiteral("a.c"));
        // "three" stands across from a filler row of the new version.
        QVERIFY(block.last - block.first > 2);
        const std::optional<CodeSelectionContext> onRows =
            DocumentComments::mapRightSelection(&split, rows(block.first, block.last));
        QVERIFY(onRows);
        QCOMPARE(onRows->text, QStringLiteral("one\nTWO\nfour"));

        // Across the hunk break: lines 1–20, read from the new text, without the CRs.
        const RowRange both = *split.rowRange({1, 20}, QStringLiteral("a.c"));
        const std::optional<CodeSelectionContext> across =
            DocumentComments::mapRightSelection(&split, rows(both.first, both.last), {loaded});
        QVERIFY(across);
        QCOMPARE(across->startLine, 1);
        QCOMPARE(across->endLine, 20);
        // The text ends with a line break, so splitting it yields an empty 21st part; mid(0, 20)
        // drops it.
        const QStringList expected = newText.split(QStringLiteral("\r\n")).mid(0, 20);
        QCOMPARE(across->text, expected.join(QLatin1Char('\n')));
        // Without the text only the shown lines can be quoted.
        QCOMPARE(DocumentComments::mapRightSelection(&split, rows(both.first, both.last))->text,
                 QStringLiteral("one\nTWO\nfour\ntwenty\nnew"));
    }

    void draftForSelection()
    {
        QTemporaryDir root;
        const QString folder = QDir(root.path()).canonicalPath();
        const CodeSelectionContext mapped{folder + QStringLiteral("/src/a.c"), CodeContentKind::diff, 40, 41,
                                          QStringLiteral("new x\nnew y")};
        const std::optional<CommentDraft> draft = DocumentComments::draftForSelection(folder, mapped);
        QVERIFY(draft);
        // The absolute path becomes relative to the project folder, while the lines and the quoted
        // text are taken over unchanged.
        QCOMPARE(*draft, (CommentDraft{QStringLiteral("src/a.c"), ReviewComment::Origin::diff, 40, 41,
                                       QStringLiteral("new x\nnew y")}));

        CodeSelectionContext source = mapped;
        source.contentKind = CodeContentKind::source;
        // The end, 12, is put before the start, 30. The draft must then end at 30 and so cover
        // just its first line.
        source.endLine = 12;
        source.startLine = 30;
        QCOMPARE(DocumentComments::draftForSelection(folder, source)->origin, ReviewComment::Origin::source);
        QCOMPARE(DocumentComments::draftForSelection(folder, source)->endLine, 30);
        QVERIFY(!DocumentComments::draftForSelection(folder, std::nullopt));
        QVERIFY(!DocumentComments::draftForSelection(folder, rows(1, 2))); // no file
        QCOMPARE(DocumentComments::selectNewVersionLinesStatus(),
                 QStringLiteral("Select lines from the new version to comment."));
    }

    void displayPath()
    {
        QTemporaryDir base;
        const QString real = QDir(base.path()).canonicalPath();
        // Only the folders are created, never a.c, so links have to be resolved even for a file
        // that is not on disk.
        QVERIFY(QDir(real).mkpath(QStringLiteral("project/src")));
        // The first argument is the existing target and the second the link to create, so "link"
        // points to "project".
        QVERIFY(QFile::link(real + QStringLiteral("/project"), real + QStringLiteral("/link")));
        const QString project = real + QStringLiteral("/project");
        QCOMPARE(FileSystem::displayPath(project, project + QStringLiteral("/src/a.c")),
                 QStringLiteral("src/a.c"));
        // Through a link on either side.
        QCOMPARE(
            FileSystem::displayPath(real + QStringLiteral("/link"), project + QStringLiteral("/src/a.c")),
            QStringLiteral("src/a.c"));
        QCOMPARE(FileSystem::displayPath(project, real + QStringLiteral("/link/src/a.c")),
                 QStringLiteral("src/a.c"));
        // A sibling whose name starts like the project is not inside it.
        QCOMPARE(FileSystem::displayPath(project, real + QStringLiteral("/project-2/x.c")),
                 real + QStringLiteral("/project-2/x.c"));
        // Outside the project but below the home folder, the home part is shortened to a tilde. A
        // path outside both, as in the next check, stays absolute.
        QCOMPARE(FileSystem::displayPath(project, QDir::homePath() + QStringLiteral("/elsewhere/x.c")),
                 QStringLiteral("~/elsewhere/x.c"));
        QCOMPARE(FileSystem::displayPath(project, QStringLiteral("/usr/include/stdio.h")),
                 QStringLiteral("/usr/include/stdio.h"));
    }

    void commentsPersistence_data()
    {
        QTest::addColumn<ChangeTree>("changeTree");
        QTest::addColumn<std::optional<QString>>("branchKey");

        QTest::newRow("loaded branch") << ChangeTree::loaded(branch(QStringLiteral("main")))
                                       << std::optional<QString>(QStringLiteral("main"));
        // A branch that happens to be called "loading" is still its own branch.
        QTest::newRow("branch named loading") << ChangeTree::loaded(branch(QStringLiteral("loading")))
                                              << std::optional<QString>(QStringLiteral("loading"));
        // The key is the fixed text "no-git", not the message "no" that the state carries.
        QTest::newRow("not a repository") << ChangeTree::notRepository(QStringLiteral("no"))
                                          << std::optional<QString>(QStringLiteral("no-git"));
        // While the branch is still unknown there is no key, and therefore neither an id nor a
        // store; comments cannot end up under the wrong branch.
        QTest::newRow("loading") << ChangeTree::loading() << std::optional<QString>();
    }

    void commentsPersistence()
    {
        QFETCH(ChangeTree, changeTree);
        QFETCH(std::optional<QString>, branchKey);
        QTemporaryDir base;
        const QString real = QDir(base.path()).canonicalPath() + QStringLiteral("/project");
        const QString viaLink = base.filePath(QStringLiteral("link"));
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("project")));
        QVERIFY(QFile::link(real, viaLink));

        QCOMPARE(DocumentComments::commentsBranchKey(changeTree), branchKey);
        // The project is given through the link, yet the id must hold the real path. Opening the
        // same folder either way thus leads to the same comments, under an id such as
        // "…/project#main".
        const std::optional<QString> id = DocumentComments::commentsPersistenceID(viaLink, changeTree);
        QCOMPARE(id.has_value(), branchKey.has_value());
        if (id)
            QCOMPARE(*id, real + QLatin1Char('#') + *branchKey);
        const std::optional<ReviewCommentStore> store =
            DocumentComments::commentStore(viaLink, changeTree, real);
        QCOMPARE(store.has_value(), branchKey.has_value());
        if (store)
            QCOMPARE(*store, ReviewCommentStore(real, *branchKey, real));
    }

    void commentRowsAndMarkers()
    {
        const SideBySideDocument doc = document();
        const ReviewComment onNewLines = comment(QStringLiteral("a.c"), 40, 41);
        const ReviewComment reversed = comment(QStringLiteral("a.c"), 42, 10); // end before start: start only
        const ReviewComment source = comment(QStringLiteral("a.c"), 40, 41, ReviewComment::Origin::source);
        const ReviewComment outsidePatch = comment(QStringLiteral("a.c"), 2, 3);
        const ReviewComment otherFile = comment(QStringLiteral("b.c"), 2, 2);
        const ReviewComment sameRows = comment(QStringLiteral("a.c"), 40, 41);
        const QList<ReviewComment> comments{onNewLines, reversed, source, outsidePatch, otherFile, sameRows};

        QCOMPARE(DocumentComments::commentRows(doc, onNewLines), std::optional<RowRange>(RowRange{14, 15}));
        QCOMPARE(DocumentComments::commentRows(doc, source), std::optional<RowRange>());
        // The ranges follow the order of the comments. The source comment and the one outside the
        // patch are left out, while the two comments on rows 14–15 both keep their entry.
        QCOMPARE(DocumentComments::rightCommentRanges(doc, comments),
                 (QList<RowRange>{{14, 15}, {16, 16}, {21, 21}, {14, 15}}));
        // A marker click picks the first comment with exactly those rows.
        QCOMPARE(DocumentComments::commentAtDocumentRows(doc, comments, {14, 15}),
                 std::optional(onNewLines.id));
        // Overlap is not enough: rows 14–16 touch two comments but equal neither.
        QCOMPARE(DocumentComments::commentAtDocumentRows(doc, comments, {14, 16}), std::optional<QUuid>());

        // A collapsed file shows none of its comments.
        const SideBySideDocument collapsed = document({QStringLiteral("a.c")});
        // Three of the four ranges belonged to a.c; only the comment in b.c is left.
        QCOMPARE(DocumentComments::rightCommentRanges(collapsed, comments).size(), 1);

        // Jumps keep three rows above the comment, never above the file's header.
        QCOMPARE(DocumentComments::commentScrollRow(doc, onNewLines, {14, 15}), 11);
        QCOMPARE(DocumentComments::commentScrollRow(doc, otherFile, {21, 21}), 18);
    }

    void composerPlacement_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<qreal>("measured");
        QTest::addColumn<QRectF>("geometry");

        // The anchor ends at 40 + 36 = 76, and a gap of 8 puts the composer at 84.
        QTest::newRow("below the selection")
            << QRectF(100, 40, 300, 36) << QSizeF(800, 500) << qreal(110) << QRectF(100, 84, 440, 110);
        // Below, it would end at 470 + 8 + 110 = 588, past the height of 500. Above, it starts at
        // 430 − 8 − 110 = 312.
        QTest::newRow("no room below: above")
            << QRectF(30, 430, 300, 40) << QSizeF(500, 500) << qreal(110) << QRectF(30, 312, 440, 110);
        // Below ends at 578, which is too low, and above would start at 20 − 8 − 110 = −98, so the
        // top is held at 8.
        QTest::newRow("above, but never off the top")
            << QRectF(30, 20, 300, 440) << QSizeF(500, 500) << qreal(110) << QRectF(30, 8, 440, 110);
        // Starting at 700, a width of 440 would pass the right edge, so the left side moves to 800
        // − 440 − 12 = 348.
        QTest::newRow("kept inside on the right")
            << QRectF(700, 40, 50, 20) << QSizeF(800, 500) << qreal(150) << QRectF(348, 68, 440, 150);
        // The minimums win over the space available: the width stays at 260 although the view has
        // only 200, the measured height of 60 is raised to 110, and the left margin is kept at 12.
        QTest::newRow("narrow view") << QRectF(0, 40, 50, 20) << QSizeF(200, 500) << qreal(60)
                                     << QRectF(12, 68, 260, 110);
    }

    void composerPlacement()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, available);
        QFETCH(qreal, measured);
        QFETCH(QRectF, geometry);
        QCOMPARE(InlineCommentComposer::geometryFor(anchor, available, measured), geometry);
    }
};

QTEST_MAIN(TestReviewCommenting)
#include "tst_reviewcommenting.moc"
