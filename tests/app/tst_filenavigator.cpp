// The file navigator in the review window: its rows follow the review (files, ticks, comments,
// refreshes), a row shows its file's header at the top, the current row follows the scroll, the
// keyboard moves between files, and Ctrl+P, typing and Return reach a file with keys alone.
#include "background/viewstatesavequeue.h"
#include "comments/reviewcommentscontroller.h"
#include "review/filenavigatorbinding.h"
#include "review/rootview.h"
#include "review/widgets/filenavigatorview.h"
#include "reviewwindowharness.h"
#include "shell/appcommands.h"
#include "shell/appsession.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace ReviewWindowHarness;

namespace {

// Asks the model through PathRole, so a comparison does not depend on how the row is drawn. An
// invalid index gives an empty string, which matches no file.
QString pathAt(const QModelIndex &index)
{
    return index.data(FileNavigatorModel::PathRole).toString();
}

// A point on the row's name, away from its box.
QPoint rowPoint(QTreeView *list, const QModelIndex &index)
{
    // The rectangle is in the coordinates of the list's viewport, so a click at this point has to
    // be sent to list->viewport() and not to the list itself.
    const QRect rect = list->visualRect(index);
    return QPoint(rect.left() + rect.width() / 2, rect.center().y());
}

} // namespace

// Tests that load a review make their own repository and Pane, so ticks, comments and edited files
// stay inside one test. The exceptions are goToFileByKeysAlone, which runs the whole window on the
// shared m_repository, and collapsedFoldersStayCollapsedThroughNewFiles, which needs no
// repository. Throughout, a file's reviewed tick and its collapsed section are one state:
// toggleCollapse is the call that ticks, and ReviewedRole and collapsedPaths() are two ways to
// read the result.
class TestFileNavigator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        // A failed check here returns at once and Qt Test then runs none of the tests, so none
        // goes on without the temporary data folder.
        QVERIFY(m_dataHome.isValid());
        // Has to be set before the first pane exists, so that what is kept under the data folder
        // lands in a temporary directory and not in the home of whoever runs the tests.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        makeReview(m_repository);
    }

    // Qt Test calls this after each test function and each data row, when the test's local Pane is
    // already destroyed. Waiting here keeps a late save of one test from running into the next.
    void cleanup()
    {
        ViewStateSaveQueue::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
    }

    void listsTheReviewsFiles()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorView *navigator = pane.view->fileNavigator();
        QCOMPARE(navigator->model().listedPaths(),
                 QStringList({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
        const QModelIndex c = navigator->model().indexForPath("c.txt");
        QCOMPARE(c.data(FileNavigatorModel::AdditionsRole).toInt(), 2);
        QCOMPARE(c.data(FileNavigatorModel::DeletionsRole).toInt(), 2);
        // The escape takes exactly four hex digits, so this reads as U+2212, the minus sign,
        // followed by the deletion count 2: "+2 −2". A plain hyphen in its place would not match.
        QCOMPARE(c.data(Qt::AccessibleTextRole).toString(), "c.txt, modified, +2 \u22122, not reviewed");
        // The current row is the file at the top of the review.
        QCOMPARE(navigator->selectedPath(), std::optional<QString>("a.txt"));
    }

    // Clicking is tried in both layouts, the Return key in unified alone.
    void rowShowsItsFileAtTheTop_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::newRow("click, unified") << false << DiffLayoutMode::unified;
        QTest::newRow("Enter, unified") << true << DiffLayoutMode::unified;
        QTest::newRow("click, split") << false << DiffLayoutMode::split;
    }

    void rowShowsItsFileAtTheTop()
    {
        QFETCH(bool, byKey);
        QFETCH(DiffLayoutMode, layout);
        ScratchRepository repository;
        makeReview(repository);
        Pane pane(layout);
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        // Reviewed files stay collapsed when shown.
        pane.view->documents().toggleCollapse("b.txt");
        // The collapse reaches the document some time after the call, so it is polled for. The
        // rows below are measured against headers, whose positions depend on it.
        QTRY_VERIFY(pane.document().sectionForPath("b.txt")->isCollapsed);
        QTreeView *list = pane.view->fileNavigator()->list();
        // The first jump goes down to an open file, the second back up to the collapsed one, so
        // neither target is where the review already stands.
        for (const QString &path : {QStringLiteral("d.txt"), QStringLiteral("b.txt")}) {
            const QModelIndex row = pane.view->fileNavigator()->model().indexForPath(path);
            if (byKey) {
                list->setFocus();
                // Return acts on the list's current row, so the row is made current first; the key
                // goes to the list because that is where a user would press it.
                list->setCurrentIndex(row);
                QTest::keyClick(list, Qt::Key_Return);
            } else {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowPoint(list, row));
            }
            QVERIFY(pane.waitForTopRow(pane.headerOf(path)));
            QCOMPARE(pane.view->fileNavigator()->selectedPath(), std::optional(path));
        }
        // Checked after both jumps: showing b.txt did not open it, and the set holds b.txt alone,
        // so clicking the name of d.txt did not tick it.
        QVERIFY(pane.document().sectionForPath("b.txt")->isCollapsed);
        QVERIFY(pane.state().collapsedPaths() == QSet<QString>({"b.txt"}));
    }

    void currentRowFollowsTheScroll()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorView *navigator = pane.view->fileNavigator();
        // Down, up, then down again, so the row has to follow the scroll in both directions.
        for (const QString &path :
             {QStringLiteral("d.txt"), QStringLiteral("b.txt"), QStringLiteral("e.txt")}) {
            // Six past the header, the header itself is off the top. The current row must come
            // from the file the top line belongs to, not from a header that happens to stand
            // there.
            QVERIFY(pane.scrollTo(pane.headerOf(path) + 6));
            // The navigator's own answer and the list's current index are checked separately,
            // since the highlight could lag behind the selection. With nothing selected, "none"
            // makes the failure readable.
            QCOMPARE(navigator->selectedPath().value_or("none"), path);
            QCOMPARE(pathAt(navigator->list()->currentIndex()), path);
        }
    }

    void layoutChangeKeepsTheRowsAndTheCurrentRow()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorView *navigator = pane.view->fileNavigator();
        pane.view->documents().toggleCollapse("b.txt");
        QVERIFY(pane.scrollTo(pane.headerOf("c.txt") + 5));
        // Made after the load and the tick, so that a reset from either of them is not counted.
        QSignalSpy resets(&navigator->model(), &QAbstractItemModel::modelReset);
        pane.view->setDiffLayout(DiffLayoutMode::split);
        QTRY_COMPARE(pane.document().layout, DiffLayoutMode::split);
        // Checked once the split document is in place. A model reset would make the list drop its
        // current row, its selection and its open folders, so a change of layout must leave the
        // rows alone.
        QCOMPARE(resets.count(), 0);
        QTRY_COMPARE(navigator->selectedPath(), std::optional<QString>("c.txt"));
        QCOMPARE(navigator->model().indexForPath("b.txt").data(FileNavigatorModel::ReviewedRole).toBool(),
                 true);
    }

    void keysMoveBetweenFiles()
    {
        ScratchRepository repository;
        makeReview(repository);
        // A low window, since a header can reach the top only when at least a windowful of lines
        // follows it.
        Pane pane(DiffLayoutMode::unified, QSize(1200, 300));
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorBinding &files = pane.view->fileNavigation();
        files.nextFile();
        // Each step is waited for before the next, which starts from the file now at the top: a to
        // b, b to c, then back to b.
        QVERIFY(pane.waitForTopRow(pane.headerOf("b.txt")));
        files.nextFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("c.txt")));
        files.previousFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("b.txt")));
        // Inside a file, previous goes back to its own header first.
        QVERIFY(pane.scrollTo(pane.headerOf("c.txt") + 8));
        files.previousFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("c.txt")));

        // Next unreviewed skips the reviewed files, and starts again from the first after the last.
        pane.view->documents().toggleCollapse("d.txt");
        pane.view->documents().toggleCollapse("a.txt");
        QTRY_VERIFY(pane.document().sectionForPath("a.txt")->isCollapsed);
        // With a.txt and d.txt ticked, b, c and e are left. From c.txt the next one skips d and
        // lands on e; from e it wraps round, skips a and lands on b.
        QVERIFY(pane.scrollTo(pane.headerOf("c.txt")));
        files.nextUnreviewedFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("e.txt")));
        files.nextUnreviewedFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("b.txt")));
        QCOMPARE(pane.view->fileNavigator()->selectedPath(), std::optional<QString>("b.txt"));

        // The last file goes on from where it was shown even when it cannot reach the top.
        files.nextFile();
        // No wait between the three calls: from b.txt they must count c, d, e, each going on from
        // the last target even if the scroll has not caught up.
        files.nextFile();
        files.nextFile();
        QTRY_COMPARE(pane.view->fileNavigator()->selectedPath(), std::optional<QString>("e.txt"));
        // Leads to d.txt. Were the step counted from whatever file is at the top, it could end
        // further up, because e.txt is too near the end to get there.
        files.previousFile();
        QVERIFY(pane.waitForTopRow(pane.headerOf("d.txt")));
    }

    void reviewedTickDoesWhatTheHeaderBoxDoes()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorView *navigator = pane.view->fileNavigator();
        QTreeView *list = navigator->list();
        const QModelIndex c = navigator->model().indexForPath("c.txt");
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(c);
        // Without this feature flag the style leaves no room for a box and the rectangle below
        // comes out invalid.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        // The style is asked for the box's place, so the click lands on it whatever the style's
        // margins and sizes are. The result is in viewport coordinates, like option.rect.
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QVERIFY(box.isValid());
        // The box's place as the delegate lays it out: at the row's leading edge.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        // The review's state and the document that is drawn from it change at different moments,
        // so each is polled for on its own.
        QTRY_VERIFY(pane.state().collapsedPaths().contains("c.txt"));
        QTRY_VERIFY(pane.document().sectionForPath("c.txt")->isCollapsed);
        QCOMPARE(navigator->model().indexForPath("c.txt").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Ticking shows nothing else: the review stays where it was.
        QCOMPARE(pane.state().topDocumentLine(), 1);

        // Space on the current row, and the header bar's box, tick it back and forth.
        list->setFocus();
        list->setCurrentIndex(navigator->model().indexForPath("c.txt"));
        // The click above ticked c.txt, so Space must take the tick away again.
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY(!pane.state().collapsedPaths().contains("c.txt"));
        pane.view->documents().toggleCollapse("e.txt");
        // Compared without polling: a tick made outside the navigator has to be in its model by
        // the time toggleCollapse returns.
        QCOMPARE(navigator->model().indexForPath("e.txt").data(FileNavigatorModel::ReviewedRole).toBool(),
                 true);
        // The first row, a.txt, still reads as not reviewed, so ticking e.txt changed no row but
        // its own.
        QCOMPARE(navigator->model().index(0, 0).data(Qt::AccessibleTextRole).toString(),
                 "a.txt, modified, +2 \u22122, not reviewed");
        // A file changed since it was reviewed is marked, and the quick filter finds it.
        pane.state().setChangedSinceReviewedPaths({"a.txt"});
        QVERIFY(navigator->model()
                    .indexForPath("a.txt")
                    .data(FileNavigatorModel::ChangedSinceReviewedRole)
                    .toBool());
        navigator->changedSinceReviewedFilter()->click();
        QCOMPARE(navigator->model().listedPaths(), QStringList({"a.txt"}));
    }

    void commentsAreCounted()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        ReviewCommentsController &comments = pane.view->comments();
        comments.beginDraft(
            CommentDraft{"d.txt", ReviewComment::Origin::diff, 10, 10, "changed near the top"});
        comments.setDraftText("Why?");
        QVERIFY(comments.commitDraft());
        FileNavigatorView *navigator = pane.view->fileNavigator();
        QCOMPARE(navigator->model().indexForPath("d.txt").data(FileNavigatorModel::CommentCountRole).toInt(),
                 1);
        navigator->withCommentsFilter()->click();
        QCOMPARE(navigator->model().listedPaths(), QStringList({"d.txt"}));
        // The filter is still on, so deleting the one comment must empty the list at once and
        // bring up the label that explains the empty list.
        comments.deleteComment(comments.comments().first().id);
        QCOMPARE(navigator->model().listedPaths(), QStringList());
        // isVisibleTo asks whether the label would show if the navigator did, so the check does
        // not depend on the window being on screen.
        QVERIFY(navigator->emptyLabel()->isVisibleTo(navigator));
    }

    void refreshKeepsTheCurrentRowAndTheFilter()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        FileNavigatorView *navigator = pane.view->fileNavigator();
        QVERIFY(pane.scrollTo(pane.headerOf("d.txt") + 4));
        QTest::keyClicks(navigator->filterField(), "txt");
        QCOMPARE(navigator->model().listedPaths().size(), 5);
        QTest::keyClick(navigator->filterField(), Qt::Key_Escape);
        QCOMPARE(navigator->filterField()->text(), QString());
        // All the names contain "tx", so the query hides nothing, and f.txt has to turn up in the
        // filtered list after the refresh.
        navigator->filterField()->setText("tx");

        repository.writeFile("f.txt", "new\n");
        // b.txt stands above d.txt, so the refresh also changes a file before the current one; the
        // row must stay with d.txt and not with a line number.
        repository.writeFile("b.txt", numberedLines("b.txt", 61));
        pane.view->documents().refresh();
        // The refresh runs on after the call returns, and the new file's section is the sign that
        // its document has arrived, hence the long limit of 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(pane.document().sectionForPath("f.txt"), 20'000);
        QCOMPARE(navigator->model().listedPaths(),
                 QStringList({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}));
        QCOMPARE(navigator->filterField()->text(), "tx");
        navigator->filterField()->clear();
        QCOMPARE(navigator->selectedPath(), std::optional<QString>("d.txt"));
        // f.txt was written but never added to Git, so its mark is untracked rather than added.
        QCOMPARE(navigator->model().indexForPath("f.txt").data(FileNavigatorModel::MarkRole).toInt(),
                 int(FileNavigatorModel::Mark::untracked));
    }

    void collapsedFoldersStayCollapsedThroughNewFiles()
    {
        // The view alone, fed by hand: the folders need paths with slashes, and no review has to
        // be loaded for that.
        FileNavigatorView navigator;
        navigator.resize(300, 400);
        navigator.show();
        const auto file = [](const QString &path) { return FileNavigatorModel::File{.path = path}; };
        navigator.setFiles({file("src/a.ts"), file("src/b.ts"), file("lib/c.ts")});
        QTreeView *list = navigator.list();
        list->collapse(navigator.model().indexForPath("src"));
        // One more file under src. The folder has to be recognised by its path when the rows are
        // set again, and the indexes are looked up anew because earlier ones may no longer be
        // valid.
        navigator.setFiles({file("src/a.ts"), file("src/b.ts"), file("src/new.ts"), file("lib/c.ts")});
        QVERIFY(!list->isExpanded(navigator.model().indexForPath("src")));
        QVERIFY(list->isExpanded(navigator.model().indexForPath("lib")));
        // A query opens every folder to show its matches; clearing it closes them again.
        navigator.filterField()->setText("new");
        QVERIFY(list->isExpanded(navigator.model().indexForPath("src")));
        // The opening done by the query must not overwrite what the user collapsed: src was closed
        // by hand, is open while "new" is in the field, and is closed again afterwards.
        navigator.filterField()->clear();
        QVERIFY(!list->isExpanded(navigator.model().indexForPath("src")));
        // The review's current file opens its folder.
        navigator.setCurrentPath("src/b.ts");
        QVERIFY(list->isExpanded(navigator.model().indexForPath("src")));
        QCOMPARE(navigator.selectedPath(), std::optional<QString>("src/b.ts"));
    }

    void rowsReadAsTheirFiles()
    {
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        pane.view->setShowFileNavigator(true);
        QVERIFY(pane.load(repository.path()));
        QTreeView *list = pane.view->fileNavigator()->list();
        // Goes through Qt's accessibility tree, as a screen reader does, instead of asking the
        // model for the role. It gives null when the widget has no interface, hence the check.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
        QVERIFY(tree);
        QStringList names;
        for (int i = 0; i < tree->childCount(); ++i)
            names.append(tree->child(i)->text(QAccessible::Name));
        // Searches all the children by name, so the test does not rely on the order in which Qt
        // lists cells and headers. On failure the names that were found are printed.
        QVERIFY2(names.contains("b.txt, modified, +2 \u22122, not reviewed"), qPrintable(names.join('|')));
    }

    void goToFileByKeysAlone()
    {
        // An INI file in a temporary folder, so that the settings of whoever runs the test are
        // neither read nor changed.
        QSettings defaults(m_settings.filePath(QStringLiteral("goto.ini")), QSettings::IniFormat);
        // Both values are written before the session and the window exist: the navigator must
        // start hidden, and come up 333 wide when first shown.
        defaults.setValue(QLatin1String(RootView::fileNavigatorShownKey), false);
        defaults.setValue(QLatin1String(RootView::fileNavigatorWidthKey), 333);
        AppSession session(defaults, m_repository.path());
        AppCommands commands(session);
        QMainWindow window;
        commands.addMenus(window.menuBar());
        // setCentralWidget hands the view to the window. The window is declared after the session,
        // so it is destroyed first and takes the view with it while the project it refers to still
        // exists.
        auto *root = new RootView(*session.project());
        window.setCentralWidget(root);
        window.resize(1200, 500);
        window.show();
        window.activateWindow();
        // Keyboard shortcuts and hasFocus() work only in the active window, so nothing below holds
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(QTest::qWaitFor(
            [&] { return root->pane()->state().document() && !root->pane()->state().entryTextsPending(); },
            20'000));
        FileNavigatorView *navigator = root->pane()->fileNavigator();
        QVERIFY(!navigator->isVisible());

        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(navigator->isVisible());
        QVERIFY(navigator->filterField()->hasFocus());
        // Polled, because the width is settled by the layout after the navigator is shown.
        QTRY_COMPARE(navigator->width(), 333);
        QVERIFY(commands.showFileNavigator()->isChecked());
        // Sent to whatever has the focus, here and below, so the test fails if the focus is not
        // where a user's typing would go. "dtx" is no run of letters in d.txt but its letters in
        // order with the dot skipped, so the match has to be a loose one.
        QTest::keyClicks(QApplication::focusWidget(), "dtx");
        QCOMPARE(navigator->selectedPath(), std::optional<QString>("d.txt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const int header = root->pane()->state().document()->sectionForPath("d.txt")->headerLine;
        QTRY_COMPARE(root->pane()->state().topDocumentLine(), header);
        // Return also moves the focus into the code, so that the review's own keys work next
        // without the mouse.
        QVERIFY(root->pane()->codeArea()->mainView()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(navigator->selectedPath(), std::optional<QString>("d.txt"));
        // Back in the field, Escape clears the query and lists every file again.
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(navigator->filterField()->text(), QString());
        QCOMPARE(navigator->model().listedPaths().size(), 5);
        // The field is already empty, so this second Escape leaves it and gives the focus back to
        // the code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(root->pane()->codeArea()->mainView()->isAncestorOf(QApplication::focusWidget()));

        // The review's keys go on from there, and the navigator's visibility is remembered.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(root->pane()->state().topDocumentLine(),
                     root->pane()->state().document()->sectionForPath("e.txt")->headerLine);
        // Ctrl+P has shown the navigator, so the first press hides it and the second shows it. The
        // setting began as false, so the true at the end is the value that proves it is written.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!navigator->isVisible());
        QCOMPARE(defaults.value(QLatin1String(RootView::fileNavigatorShownKey)).toBool(), false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(navigator->isVisible());
        QCOMPARE(defaults.value(QLatin1String(RootView::fileNavigatorShownKey)).toBool(), true);
    }

private:
    // Lives as long as the test object, so the folder named in XDG_DATA_HOME exists until the last
    // save is done.
    QTemporaryDir m_dataHome;
    QTemporaryDir m_settings;
    // Filled once in initTestCase and used by goToFileByKeysAlone, which changes none of its
    // files.
    ScratchRepository m_repository;
};

// Makes a full QApplication, which widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFileNavigator)
#include "tst_filenavigator.moc"
