// The file navigator's model: the folder tree with compacted folders and its counts, the flat
// list, fuzzy matching and ranking, the quick filters, and new files of a refresh.
#include "foundation/text.h"
#include "review/filenavigatormodel.h"
#include "review/fuzzypathmatch.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

using File = FileNavigatorModel::File;
using Mark = FileNavigatorModel::Mark;

// The counts are fixed at 3 and 1, which is where "+3 −1" in the accessible texts at the end comes
// from. The status defaults to modified, so a test names one only where it matters.
File file(const QString &path, GitFileStatus status = GitFileStatus::modified())
{
    return File{.path = path, .status = status, .additions = 3, .deletions = 1};
}

// Keeps the order of the paths, which the model takes as the document's order. Tests index the
// result by that order, as in list[0].isReviewed = true, so inserting a path shifts the later
// ones.
QList<File> files(const QStringList &paths)
{
    QList<File> result;
    for (const QString &path : paths)
        result.append(file(path));
    return result;
}

// The rows as an outline: one line per row, two spaces per level, folders with their counts.
QString outline(const FileNavigatorModel &model, const QModelIndex &parent = {}, int depth = 0)
{
    // The text is built depth first: a row's line, then its children's lines one level deeper. A
    // row at depth 2 is therefore indented by four spaces.
    QString text;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        text += QString(depth * 2, u' ') + index.data().toString();
        // Reviewed files come before the slash and the total after it, so "src [2/3]" is two
        // reviewed of three. File rows get no bracket, and neither does the flat list.
        if (index.data(FileNavigatorModel::IsFolderRole).toBool())
            text += QStringLiteral(" [%1/%2]")
                        .arg(index.data(FileNavigatorModel::ReviewedCountRole).toInt())
                        .arg(index.data(FileNavigatorModel::FileCountRole).toInt());
        text += u'\n';
        // Called for file rows too. The recursion ends because a row without children has a row
        // count of 0 and adds an empty string.
        text += outline(model, index, depth + 1);
    }
    return text;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills a table
// first, and the slot of the same name then runs once per row, fetching the columns by name.
class TestFileNavigatorModel : public QObject {
    Q_OBJECT

private slots:
    void treeCompactsSingleChildFolders_data();
    void treeCompactsSingleChildFolders();
    void foldersCountReviewedFiles();
    void flatListKeepsDocumentOrder();
    void renamesShowOldAndNew();
    void fuzzyMatches_data();
    void fuzzyMatches();
    void rankingPutsTheBestMatchFirst_data();
    void rankingPutsTheBestMatchFirst();
    void matchedLettersAreHighlightedInRowText();
    void quickFilters_data();
    void quickFilters();
    void sameFilesChangeRowsWithoutReset();
    void newFilesRebuildAndKeepPaths();
    void tickAsksTheOwner();
    void hostileNamesStayOneRowEach();
    void accessibleTextSaysEverything();
};

void TestFileNavigatorModel::treeCompactsSingleChildFolders_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    // packages and runtime-core each hold a single folder and no file, so the three levels fold
    // into one row named by the joined path.
    QTest::newRow("chain of single folders")
        << QStringList{"packages/runtime-core/src/renderer.ts", "packages/runtime-core/src/scheduler.ts"}
        << "packages/runtime-core/src [0/2]\n  renderer.ts\n  scheduler.ts\n";
    // a holds the folder b but also the file y.ts, so merging a and b would leave y.ts without a
    // place. The count of a includes the file inside b: 1 + 1 = 2.
    QTest::newRow("a folder with a file is not merged")
        << QStringList{"a/b/x.ts", "a/y.ts"} << "a [0/2]\n  b [0/1]\n    x.ts\n  y.ts\n";
    // a holds just b, so these two merge. b holds both c and d, so the chain ends there and each
    // of them gets its own row.
    QTest::newRow("a folder with two folders stops the chain")
        << QStringList{"a/b/c/x.ts", "a/b/d/y.ts"} << "a/b [0/2]\n  c [0/1]\n    x.ts\n  d [0/1]\n    y.ts\n";
    QTest::newRow("files at the top")
        << QStringList{"README.md", "src/main.cpp"} << "README.md\nsrc [0/1]\n  main.cpp\n";
    // z takes its place from z/1.ts, and z/2.ts joins that row although a.ts stands between them.
    // The tree's order thus differs from the order given.
    QTest::newRow("order of first appearance")
        << QStringList{"z/1.ts", "a.ts", "z/2.ts"} << "z [0/2]\n  1.ts\n  2.ts\na.ts\n";
    // Splitting a//b.ts gives an empty middle segment, which must not become a nameless folder.
    // The listed path still keeps both slashes, since it is compared with the path given.
    QTest::newRow("empty segments are no folders") << QStringList{"a//b.ts"} << "a [0/1]\n  b.ts\n";
}

void TestFileNavigatorModel::treeCompactsSingleChildFolders()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    FileNavigatorModel model;
    // The tester listens to the model's signals and reports broken rows, parents or indexes as
    // test failures. It is attached before setFiles so that it watches the filling too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFiles(files(paths));
    QCOMPARE(outline(model), expected);
    // listedPaths follows the rows from top to bottom. Just the row with z/1.ts, a.ts, z/2.ts is
    // reordered by the tree; the other rows come back as given.
    QCOMPARE(model.listedPaths(), paths.size() == 3 && paths.first() == "z/1.ts"
                                      ? QStringList({"z/1.ts", "z/2.ts", "a.ts"})
                                      : paths);
}

void TestFileNavigatorModel::foldersCountReviewedFiles()
{
    FileNavigatorModel model;
    QList<File> list = files({"src/a/x.ts", "src/a/y.ts", "src/b.ts", "top.ts"});
    // With x.ts and src/b.ts reviewed, a counts 1 of 2, and src adds b.ts to that for 2 of 3.
    // top.ts lies in no folder and shows up in no count.
    list[0].isReviewed = true;
    list[2].isReviewed = true;
    model.setFiles(list);
    QCOMPARE(outline(model), "src [2/3]\n  a [1/2]\n    x.ts\n    y.ts\n  b.ts\ntop.ts\n");
    QCOMPARE(model.indexForPath("src/a/x.ts").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.indexForPath("src/a/y.ts").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // indexForPath finds folder rows as well as files. A folder answers the check state with an
    // invalid variant, which a view takes as having no check box, rather than as unchecked.
    QVERIFY(!model.indexForPath("src").data(Qt::CheckStateRole).isValid());
}

void TestFileNavigatorModel::flatListKeepsDocumentOrder()
{
    FileNavigatorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFiles(files({"z/1.ts", "a.ts", "z/2.ts"}));
    // Switching after the files are set has to lay out the rows again from the files the model
    // holds. The order given returns, with a.ts between the two files of z.
    model.setFlat(true);
    QCOMPARE(outline(model), "z/1.ts\na.ts\nz/2.ts\n");
    QCOMPARE(model.listedPaths(), QStringList({"z/1.ts", "a.ts", "z/2.ts"}));
}

void TestFileNavigatorModel::renamesShowOldAndNew()
{
    FileNavigatorModel model;
    // One rename stays within its folder and the other crosses folders, because the tree shows the
    // old side differently for the two.
    File within = file("src/new.ts", GitFileStatus::renamed());
    within.oldPath = "src/old.ts";
    File moved = file("lib/moved.ts", GitFileStatus::renamed());
    moved.oldPath = "src/moved.ts";
    model.setFiles({within, moved});
    // Within a folder the old name is enough. For a move the old path is given in full, since the
    // row stands under the new folder lib. src counts 1 because the moved file no longer belongs
    // to it.
    QCOMPARE(outline(model),
             "src [0/1]\n  old.ts \u2192 new.ts\nlib [0/1]\n  src/moved.ts \u2192 moved.ts\n");
    QCOMPARE(model.indexForPath("src/new.ts").data(FileNavigatorModel::MarkRole).toInt(), int(Mark::renamed));
    // The flat list has no folder rows to give the place, so both sides of the arrow are full
    // paths, even for the rename within src.
    model.setFlat(true);
    QCOMPARE(outline(model), "src/old.ts \u2192 src/new.ts\nsrc/moved.ts \u2192 lib/moved.ts\n");
}

// Positions are zero-based indexes into the path, one for each letter of the query that is not a
// space, in rising order.
void TestFileNavigatorModel::fuzzyMatches_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("positions"); // empty: no match

    // The four letters fall on the starts of runtime, core, src and renderer. The hyphen begins a
    // word just as the slash does, hence 17. An earlier c, such as the one at 2, cannot serve
    // because the r must come first.
    QTest::newRow("segment starts") << "packages/runtime-core/src/renderer.ts"
                                    << "rcsr" << QList<int>{9, 17, 22, 26};
    QTest::newRow("case-insensitive") << "src/Renderer.ts"
                                      << "RENDER" << QList<int>{4, 5, 6, 7, 8, 9};
    // The letters stand in a row twice: at 0 to 2, where the folder begins, and at 5 to 7, after
    // the x in the file name. The expected match is the one at the start of a segment.
    QTest::newRow("consecutive letters in the name beat scattered ones") << "abc/xabc.ts"
                                                                         << "abc" << QList<int>{0, 1, 2};
    // Without the space the letters spell core, which also stands at 0 to 3. The expected match
    // instead takes re at 5 and 6, the start of the file name.
    QTest::newRow("spaces ignored") << "core/render.ts"
                                    << "co re" << QList<int>{0, 1, 5, 6};
    // The s of src stands before any r, so it cannot follow one. The match takes the r that starts
    // the file name and the s of the extension at 14.
    QTest::newRow("letters out of order") << "src/renderer.ts"
                                          << "rs" << QList<int>{4, 14};
    QTest::newRow("missing letter") << "src/renderer.ts"
                                    << "rx" << QList<int>{};
    QTest::newRow("query longer than path") << "a.ts"
                                            << "a.tsx" << QList<int>{};
    // The capital N at 10 counts as the start of a word although no separator stands before it.
    // The query is in lower case, so case guides the choice of place but does not exclude a
    // letter.
    QTest::newRow("camel case word start") << "src/ChangeNavigator.cpp"
                                           << "cn" << QList<int>{4, 10};
}

void TestFileNavigatorModel::fuzzyMatches()
{
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QList<int>, positions);
    const std::optional<FuzzyPathMatch> match = FuzzyPathMatch::match(path, query);
    // An empty list stands for no match, so this table cannot express a match that has no
    // positions.
    if (positions.isEmpty()) {
        QVERIFY(!match);
        return;
    }
    QVERIFY(match);
    QCOMPARE(match->positions, positions);
}

// In each row the expected winner is given last. A model that merely kept the document's order
// would fail them all.
void TestFileNavigatorModel::rankingPutsTheBestMatchFirst_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ranked");

    // Both paths contain the letters in order. In the first the c falls inside reactivity, at 12,
    // while in the second the four letters all start words.
    QTest::newRow("segment starts win")
        << QStringList{"packages/reactivity/src/computed.ts", "packages/runtime-core/src/renderer.ts"}
        << "rcsr"
        << QStringList{"packages/runtime-core/src/renderer.ts", "packages/reactivity/src/computed.ts"};
    QTest::newRow("the letters as typed in the name win")
        << QStringList{"packages/runtime-core/src/renderer.ts", "scripts/rcsr-tool.js"} << "rcsr"
        << QStringList{"scripts/rcsr-tool.js", "packages/runtime-core/src/renderer.ts"};
    QTest::newRow("the file name beats a folder")
        << QStringList{"render/index.ts", "src/render.ts"} << "render"
        << QStringList{"src/render.ts", "render/index.ts"};
    QTest::newRow("a word start beats the middle of a word")
        << QStringList{"src/overview.ts", "src/view.ts"} << "view"
        << QStringList{"src/view.ts", "src/overview.ts"};
    // Both match util at the start of the file name, so the length decides: 11 characters against
    // 16.
    QTest::newRow("ties go to the shorter path") << QStringList{"lib/deep/util.ts", "lib/util.ts"} << "util"
                                                 << QStringList{"lib/util.ts", "lib/deep/util.ts"};
    // The letters stand at 4, 6 and 8 in a_p_p.ts, each at a word start, and at 4, 5 and 6 in
    // app.ts. The unbroken run has to outweigh the extra word starts.
    QTest::newRow("runs beat scattered letters")
        << QStringList{"src/a_p_p.ts", "src/app.ts"} << "app" << QStringList{"src/app.ts", "src/a_p_p.ts"};
}

void TestFileNavigatorModel::rankingPutsTheBestMatchFirst()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, query);
    QFETCH(QStringList, ranked);
    FileNavigatorModel model;
    model.setFiles(files(paths));
    // The flat list with a query is ordered by rank, so the ranking can be read from listedPaths
    // here.
    model.setFlat(true);
    model.setFilter({.query = query});
    QCOMPARE(model.listedPaths(), ranked);
    QCOMPARE(model.bestMatch(), std::optional(ranked.first()));
    // The tree lists the same files in the document's order, and the best match is the same.
    model.setFlat(false);
    QCOMPARE(model.bestMatch(), std::optional(ranked.first()));
}

void TestFileNavigatorModel::matchedLettersAreHighlightedInRowText()
{
    FileNavigatorModel model;
    // docs/guide.md has no r, so it is filtered out together with its folder, and the remaining
    // folder is row 0.
    model.setFiles(files({"packages/runtime-core/src/renderer.ts", "docs/guide.md"}));
    model.setFilter({.query = "rcsr"});
    QCOMPARE(outline(model), "packages/runtime-core/src [0/1]\n  renderer.ts\n");
    const QModelIndex folder = model.index(0, 0);
    QCOMPARE(folder.data(FileNavigatorModel::MatchPositionsRole).value<QList<int>>(),
             QList<int>({9, 17, 22}));
    const QModelIndex name = model.index(0, 0, folder);
    // Positions count from the start of the row's own text. Letter 26 of the path is the first of
    // renderer.ts, so the name row reports 0, and the folder row keeps the three letters that fall
    // in its part.
    QCOMPARE(name.data(FileNavigatorModel::MatchPositionsRole).value<QList<int>>(), QList<int>({0}));
    model.setFlat(true);
    QCOMPARE(model.index(0, 0).data(FileNavigatorModel::MatchPositionsRole).value<QList<int>>(),
             QList<int>({9, 17, 22, 26}));
}

// The expected lists depend on the five files set up in quickFilters(), so a change to one of
// those files has to be checked against these rows.
void TestFileNavigatorModel::quickFilters_data()
{
    QTest::addColumn<FileNavigatorModel::Filter>("filter");
    QTest::addColumn<QStringList>("listed");
    using Filter = FileNavigatorModel::Filter;
    QTest::newRow("none") << Filter{} << QStringList{"a.ts", "b.ts", "c.png", "d.ts", "e.ts"};
    // d.ts is listed because changed since reviewed is a flag of its own; its isReviewed is still
    // false.
    QTest::newRow("unreviewed") << Filter{.unreviewed = true} << QStringList{"b.ts", "c.png", "d.ts", "e.ts"};
    QTest::newRow("with comments") << Filter{.withComments = true} << QStringList{"b.ts", "e.ts"};
    QTest::newRow("changed since reviewed") << Filter{.changedSinceReviewed = true} << QStringList{"d.ts"};
    QTest::newRow("added") << Filter{.mark = Mark::added} << QStringList{"b.ts"};
    // The status of c.png is modified, as files() sets it. Its binary flag decides the mark.
    QTest::newRow("binary") << Filter{.mark = Mark::binary} << QStringList{"c.png"};
    QTest::newRow("deleted") << Filter{.mark = Mark::deleted} << QStringList{"e.ts"};
    QTest::newRow("comments edited since written")
        << Filter{.commentState = CommentPlacement::State::edited} << QStringList{"b.ts"};
    QTest::newRow("comments moved, none")
        << Filter{.commentState = CommentPlacement::State::moved} << QStringList{};
    QTest::newRow("skimmed files hidden")
        << Filter{.hidesSkimmed = true} << QStringList{"a.ts", "b.ts", "c.png", "e.ts"};
    // The conditions are joined by "and": the comments leave b.ts and e.ts, and of these just e.ts
    // contains the letter e.
    QTest::newRow("query and quick filter")
        << Filter{.query = "e", .withComments = true} << QStringList{"e.ts"};
    QTest::newRow("all at once, none left")
        << Filter{.unreviewed = true, .withComments = true, .changedSinceReviewed = true} << QStringList{};
}

void TestFileNavigatorModel::quickFilters()
{
    QFETCH(FileNavigatorModel::Filter, filter);
    QFETCH(QStringList, listed);
    QList<File> list = files({"a.ts", "b.ts", "c.png", "d.ts", "e.ts"});
    list[0].isReviewed = true;
    list[1].status = GitFileStatus::added();
    list[1].commentCount = 2;
    // One comment in the wanted state is enough: b.ts passes the filter for edited although its
    // other comment is unchanged.
    list[1].commentStates = {CommentPlacement::State::unchanged, CommentPlacement::State::edited};
    list[2].isBinary = true;
    list[3].isChangedSinceReviewed = true;
    list[3].skimLabel = QStringLiteral("Generated");
    list[4].status = GitFileStatus::deleted();
    list[4].commentCount = 1;
    list[4].commentStates = {CommentPlacement::State::unchanged};
    FileNavigatorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFiles(list);
    model.setFilter(filter);
    QCOMPARE(model.listedPaths(), listed);
    // Without a query the best match is the first file listed, and with nothing listed there is
    // none.
    QCOMPARE(model.bestMatch(), listed.isEmpty() ? std::nullopt : std::optional(listed.first()));
}

void TestFileNavigatorModel::sameFilesChangeRowsWithoutReset()
{
    FileNavigatorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<File> list = files({"src/a.ts", "src/b.ts", "c.ts"});
    model.setFiles(list);
    // The spies are made after the first setFiles, so the reset that fills the model is not
    // counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    list[0].isReviewed = true;
    list[0].commentCount = 4;
    // The paths are the same as before, so the model updates its rows in place. A reset would make
    // attached views drop their selection and expanded folders.
    model.setFiles(list);
    QCOMPARE(resets.count(), 0);
    // The file's row and its folder, whose count moved.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(model.indexForPath("src").data(FileNavigatorModel::ReviewedCountRole).toInt(), 1);
    QCOMPARE(model.indexForPath("src/a.ts").data(FileNavigatorModel::CommentCountRole).toInt(), 4);

    // Under a filter the ticked file leaves the list: the rows are built again.
    model.setFilter({.unreviewed = true});
    // Cleared after the filter is set, so that signals from setting it do not count towards the
    // one reset expected of setFiles.
    resets.clear();
    // Both files of src are reviewed now, so under the filter the folder goes as well and c.ts
    // alone remains.
    list[1].isReviewed = true;
    model.setFiles(list);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.listedPaths(), QStringList({"c.ts"}));

    // The same files again change nothing.
    resets.clear();
    changes.clear();
    model.setFiles(list);
    QCOMPARE(resets.count() + changes.count(), 0);
}

void TestFileNavigatorModel::newFilesRebuildAndKeepPaths()
{
    FileNavigatorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFiles(files({"src/a.ts", "src/b.ts", "c.ts"}));
    model.setFilter({.query = "ts"});
    // b.ts is gone, new.ts and d.js are new, so the rows cannot be updated in place. d.js contains
    // no t and fails the query.
    model.setFiles(files({"src/a.ts", "src/new.ts", "c.ts", "d.js"}));
    // The filter stays: the new .ts file is listed, the .js file is not.
    QCOMPARE(model.listedPaths(), QStringList({"src/a.ts", "src/new.ts", "c.ts"}));
    QVERIFY(model.indexForPath("src/new.ts").isValid());
    QVERIFY(!model.indexForPath("src/b.ts").isValid());
    // indexForPath looks among the listed rows, so a file the filter hides gives an invalid index
    // just as a removed one does.
    QVERIFY(!model.indexForPath("d.js").isValid());
    QCOMPARE(model.indexForPath("c.ts").data(FileNavigatorModel::PathRole).toString(), "c.ts");
}

void TestFileNavigatorModel::tickAsksTheOwner()
{
    FileNavigatorModel model;
    model.setFiles(files({"a.ts"}));
    QSignalSpy asked(&model, &FileNavigatorModel::reviewedToggleRequested);
    const QModelIndex row = model.indexForPath("a.ts");
    QVERIFY(model.flags(row) & Qt::ItemIsUserCheckable);
    // setData returns true because the request was passed on, although the model itself has stored
    // nothing. The signal carries the path, by which the owner finds the file.
    QVERIFY(model.setData(row, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), "a.ts");
    // Until the owner says so, the file is not reviewed.
    QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The row is already unchecked, so this asks for no change: the call is accepted and the count
    // of requests stays at 1.
    QVERIFY(model.setData(row, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(asked.count(), 1);
}

void TestFileNavigatorModel::hostileNamesStayOneRowEach()
{
    // A line break, a tab and bytes that are not UTF-8: each row one line, each path its bytes.
    const QString broken = Text::decodeName("line\nbreak/caf\xe9\t.txt");
    // The byte E9 alone is not valid UTF-8, while the third path below has a proper é. The two
    // must remain different files although they look alike as names.
    const QString latin = Text::decodeName("caf\xe9.txt");
    FileNavigatorModel model;
    model.setFiles(files({broken, latin, "caf\u00e9.txt"}));
    // The line break and the tab are shown as one symbol each, and the stray byte as its octal
    // value: E9 is 233, which is 351 in octal.
    QCOMPARE(outline(model), "line\u240Abreak [0/1]\n  caf\\351\u2409.txt\ncaf\\351.txt\ncaf\u00e9.txt\n");
    QCOMPARE(model.indexForPath(broken).data(FileNavigatorModel::PathRole).toString(), broken);
    QVERIFY(model.indexForPath(latin) != model.indexForPath("caf\u00e9.txt"));
    // Matched letters keep their places in the shown text.
    model.setFilter({.query = "break"});
    // In "line␊break" the symbol takes index 4, the place of the line break, so the letters of
    // break are at 5 to 9 in both the path and the shown text.
    QCOMPARE(model.index(0, 0).data(FileNavigatorModel::MatchPositionsRole).value<QList<int>>(),
             QList<int>({5, 6, 7, 8, 9}));
}

void TestFileNavigatorModel::accessibleTextSaysEverything()
{
    File reviewed = file("src/file1.ts");
    reviewed.isReviewed = true;
    // The text has the file name without its folder, and the minus is the sign U+2212, not a
    // hyphen.
    QCOMPARE(FileNavigatorModel::accessibleText(reviewed), "file1.ts, modified, +3 \u22121, reviewed");
    File busy = file("img.png", GitFileStatus::added());
    busy.isBinary = true;
    busy.commentCount = 2;
    busy.isChangedSinceReviewed = true;
    // Binary takes the place of the status, so added is not spoken, and no line counts follow.
    QCOMPARE(FileNavigatorModel::accessibleText(busy),
             "img.png, binary, not reviewed, changed since reviewed, 2 comments");
    File leftOut = file("big.ts");
    leftOut.isDeferred = true;
    // For a deferred file "not loaded" stands where the line counts would be, although the helper
    // has set them.
    QCOMPARE(FileNavigatorModel::accessibleText(leftOut), "big.ts, modified, not loaded, not reviewed");
    File lock = file("package-lock.json");
    lock.skimLabel = QStringLiteral("Lock file");
    lock.changeMarks = {QStringLiteral("staged"), QStringLiteral("unstaged")};
    // The skim label is put in lower case to fit the sentence. The change marks staged and
    // unstaged add nothing to this text.
    QCOMPARE(FileNavigatorModel::accessibleText(lock),
             "package-lock.json, modified, lock file, +3 \u22121, not reviewed");
    FileNavigatorModel model;
    model.setFiles({reviewed});
    // Row 0 is the folder src here. A folder speaks its count in words instead of a status.
    QCOMPARE(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), "src, folder, 1 of 1 reviewed");
}

// Runs with a core application, without a display. The moc file is included below because the
// class with Q_OBJECT is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestFileNavigatorModel)
#include "tst_filenavigatormodel.moc"
