// The base a branch is compared with, as the user meets it: what the pane says when there is
// nothing to compare, the base picker's rows, the choice remembered per folder and branch, and
// the way from the pane's "Choose Base…" to a review against the chosen base.
#include "background/viewstatesavequeue.h"
#include "review/contentpaneview.h"
#include "review/loading/loadplanning.h"
#include "review/rootview.h"
#include "review/widgets/basepickermodel.h"
#include "review/widgets/basepickerpopup.h"
#include "review/widgets/panetoolbar.h"
#include "scratchrepository.h"
#include "shell/appstate.h"
#include "theme/placeholderview.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

using ChangeTree = AppState::ChangeTreeState;

// A branch review without files, found as `finding` says.
GitChangeContext emptyReview(std::optional<QString> base, GitBaseFinding finding,
                             const GitDiffScope &scope = GitDiffScope::branch())
{
    // The list of files stays empty here, so a review with changes has to append to the returned
    // context itself, as uncommittedChangesAgainstTheBranchItselfAreReviewed does.
    GitChangeContext context;
    context.repositoryRootURL = QStringLiteral("/repo");
    context.openedRootURL = QStringLiteral("/repo");
    context.branchName = QStringLiteral("review");
    context.baseRef = std::move(base);
    context.scope = scope;
    context.baseFinding = std::move(finding);
    return context;
}

// An invalid QDateTime passed as the date makes an undated ref; the picker rows expect such a ref
// after every dated one.
GitRefSummary ref(const QString &name, GitRefSummary::Kind kind, const QDateTime &date)
{
    return {name, kind, date};
}

// Flattens the model into strings in row order, with "✓ " before the title of the row that answers
// true for isCurrentRole. With main chosen, its row reads "✓ main", so one list comparison checks
// order, filtering and the mark together.
QStringList rows(const BasePickerModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        names << (index.data(BasePickerModel::isCurrentRole).toBool() ? QStringLiteral("✓ ") : QString())
                     + index.data().toString();
    }
    return names;
}

// The branch "review" two commits past main and the tag v0 (at main's parent); with `cloneLike`,
// origin/HEAD points at origin/review, which is the branch's own commit, as in a clone of it.
void makeRepository(const ScratchRepository &repository, bool cloneLike)
{
    // The tests count on this history: main holds the first two commits and review adds two.
    // Against main, review has 2 commits and the files c.txt and d.txt; against v0 it has 3
    // commits and also b.txt. A commit added here changes those numbers.
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    repository.commitAll(QStringLiteral("first"));
    repository.git({QStringLiteral("tag"), QStringLiteral("v0")});
    repository.writeFile(QStringLiteral("b.txt"), "b\n");
    repository.commitAll(QStringLiteral("second"));
    repository.switchBranch(QStringLiteral("review"));
    repository.writeFile(QStringLiteral("c.txt"), "c\n");
    repository.commitAll(QStringLiteral("third"));
    repository.writeFile(QStringLiteral("d.txt"), "d\n");
    repository.commitAll(QStringLiteral("fourth"));
    // The branch other starts at review's last commit, so the two differ in name only. The second
    // argument is false where the branch already exists, and the last switch leaves review checked
    // out for the tests.
    repository.switchBranch(QStringLiteral("other"));
    repository.switchBranch(QStringLiteral("review"), false);
    if (cloneLike) {
        // Git refuses to delete the branch that is checked out, so this relies on review being
        // current. With main gone and origin/HEAD at origin/review, the only base left to discover
        // is the branch's own commit. The refs are written directly, so no remote is needed.
        repository.git({QStringLiteral("branch"), QStringLiteral("--quiet"), QStringLiteral("-D"),
                        QStringLiteral("main")});
        repository.git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/review"),
                        repository.revParse()});
        repository.git({QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD"),
                        QStringLiteral("refs/remotes/origin/review")});
    }
}

// Runs the event loop for up to 20 seconds until the state is no longer loading. A load that
// failed also ends the wait with true, so callers check the outcome themselves. It returns at once
// when nothing is loading, so the load must have begun before the call.
bool waitForLoad(const AppState &state)
{
    return QTest::qWaitFor([&] { return state.changeTreeState().kind != ChangeTree::Kind::loading; }, 20'000);
}

} // namespace

// The tests go from plain values to the whole window. The placeholder and picker tests need no
// repository; the last three each make a ScratchRepository and use settings under a name of their
// own, so a base remembered by one is not seen by another.
class TestBaseChoice : public QObject {
    Q_OBJECT

private:
    // Holds the settings files of all tests and is removed with the test object, so a file
    // outlives the QSettings that wrote it but not the run.
    QTemporaryDir m_settingsFolder;

    // An INI file at an explicit path keeps the tests away from the user's own settings. The
    // caller owns the result and declares it before the AppState built on it, so that it is
    // destroyed after it.
    std::unique_ptr<QSettings> settings(const QString &name) const
    {
        return std::make_unique<QSettings>(m_settingsFolder.filePath(name + QStringLiteral(".ini")),
                                           QSettings::IniFormat);
    }

private slots:
    // Qt Test calls this once before the first test, so it covers every repository made later. If
    // the folder is not valid the run stops here, as no test function follows a failed
    // initTestCase.
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_settingsFolder.isValid());
    }

    // Called after every test function and every data row, so a save still waiting from one test
    // cannot run into the next.
    void cleanup() { ViewStateSaveQueue::waitForPendingSaves(); }

    // Each row gives a change tree without files and expects a message and whether a base can be
    // chosen. The finding picks the wording: containsHead set leads to an explanation of why the
    // base shows nothing, and the other fields decide which explanation it is.
    void placeholder_data()
    {
        QTest::addColumn<ChangeTree>("changeTree");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offersBaseChoice");

        const std::optional<QString> originReview(QStringLiteral("origin/review"));
        const std::optional<QString> none;
        QTest::newRow("no base")
            << ChangeTree::loaded(emptyReview(none, {}))
            << "No base was found for this branch: main, master, trunk and develop are not known here."
            << true;
        // The base is known and containsHead stays false, so the result is the plain message
        // without an offer to choose another base.
        QTest::newRow("a base with nothing new")
            << ChangeTree::loaded(emptyReview(QStringLiteral("main"), {}))
            << "No changed files on this branch." << false;
        // The base equals originHead and otherCandidateKnown is false, so the message says that
        // main is not known instead of speaking of other bases.
        QTest::newRow("origin/HEAD at the branch, nothing else")
            << ChangeTree::loaded(
                   emptyReview(originReview, {.originHead = originReview, .containsHead = true}))
            << "main is not known here; origin/HEAD points at this branch." << true;
        // An alternative adds a second line that names the base which would show changes. The next
        // row leaves it out but keeps otherCandidateKnown, and the message then says that the
        // other bases do not help either.
        QTest::newRow("origin/HEAD at the branch, main behind it")
            << ChangeTree::loaded(emptyReview(originReview, {.originHead = originReview,
                                                             .containsHead = true,
                                                             .alternative = QStringLiteral("origin/main"),
                                                             .otherCandidateKnown = true}))
            << "origin/HEAD points at this branch: it is compared with itself.\norigin/main would show its "
               "changes."
            << true;
        QTest::newRow("origin/HEAD at the branch, every other base too")
            << ChangeTree::loaded(emptyReview(
                   originReview,
                   {.originHead = originReview, .containsHead = true, .otherCandidateKnown = true}))
            << "origin/HEAD points at this branch, and every other base found has all of its commits too."
            << true;
        // Here the base is main while originHead is origin/review. As the two differ, the message
        // names the base itself and does not mention origin/HEAD.
        QTest::newRow("a discovered base ahead of the branch")
            << ChangeTree::loaded(
                   emptyReview(QStringLiteral("main"), {.originHead = originReview, .containsHead = true}))
            << "main already has every commit of this branch, so there is nothing to compare." << true;
        // Base and originHead are the same ref, as in the rows about origin/HEAD, but chosen is
        // set. That takes precedence: the message names the base the user picked, and the scope
        // carries the same name.
        QTest::newRow("a chosen base ahead of the branch")
            << ChangeTree::loaded(emptyReview(
                   originReview, {.chosen = true, .originHead = originReview, .containsHead = true},
                   GitDiffScope::branch(QStringLiteral("origin/review"))))
            << "origin/review already has every commit of this branch, so there is nothing to compare."
            << true;
        QTest::newRow("an empty commit") << ChangeTree::loaded(
            emptyReview(QStringLiteral("abc"), {}, GitDiffScope::commit(QStringLiteral("def"))))
                                         << "No changed files on this branch." << false;
        // This row and the next are built by the same call and differ in their text alone, yet
        // only this one offers a base. The wording "Unknown base ref: " therefore matters to more
        // than the display; both texts reach the pane unchanged.
        QTest::newRow("a chosen base that is gone")
            << ChangeTree::notRepository(QStringLiteral("Unknown base ref: gone")) << "Unknown base ref: gone"
            << true;
        QTest::newRow("no repository")
            << ChangeTree::notRepository(QStringLiteral("Not here.")) << "Not here." << false;
    }

    // The offer is checked twice, in the plan and through LoadPlanning::offersBaseChoice, because
    // the two are separate ways to ask and must agree for every row.
    void placeholder()
    {
        QFETCH(ChangeTree, changeTree);
        QFETCH(QString, message);
        QFETCH(bool, offersBaseChoice);
        const LoadPlanning::Plan plan =
            LoadPlanning::plan(QStringLiteral("/repo"), changeTree, std::nullopt, false);
        QCOMPARE(int(plan.kind), int(LoadPlanning::Plan::Kind::showMessage));
        QCOMPARE(plan.message, message);
        QCOMPARE(plan.offersBaseChoice, offersBaseChoice);
        QCOMPARE(LoadPlanning::offersBaseChoice(changeTree), offersBaseChoice);
    }

    void uncommittedChangesAgainstTheBranchItselfAreReviewed()
    {
        // The same finding as in the placeholder row "origin/HEAD at the branch, nothing else".
        // The one file appended below is the whole difference: it turns the message into a load
        // and withdraws the offer to choose a base.
        GitChangeContext context =
            emptyReview(QStringLiteral("origin/review"),
                        {.originHead = QStringLiteral("origin/review"), .containsHead = true});
        context.files.append(GitChangedFile{QStringLiteral("a.txt"), QStringLiteral("a.txt"),
                                            QStringLiteral("/repo/a.txt"), std::nullopt,
                                            GitFileStatus::modified()});
        const ChangeTree tree = ChangeTree::loaded(context);
        QCOMPARE(int(LoadPlanning::plan(QStringLiteral("/repo"), tree, std::nullopt, false).kind),
                 int(LoadPlanning::Plan::Kind::load));
        QVERIFY(!LoadPlanning::offersBaseChoice(tree));
    }

    // The row numbers count visible rows only. Automatic comes first, then the refs by falling
    // date: feature on 10 June, origin/main on the 9th, v1.0 on the 8th, main on 11 May, and
    // undated last. Whether a ref is a branch or a tag plays no part.
    void pickerRows_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("currentRow");

        QTest::newRow("newest first, undated last")
            << QString() << QString()
            << QStringList{"✓ Automatic", "feature", "origin/main", "v1.0", "main", "undated"} << 0;
        QTest::newRow("chosen") << "origin/main" << QString()
                                << QStringList{"Automatic", "feature", "✓ origin/main",
                                               "v1.0",      "main",    "undated"}
                                << 2;
        // The filter is split into words that may match anywhere and in any order. "MA" is found
        // in main and in Automatic too, but "orig" only in origin/main, so a single row remains.
        QTest::newRow("every word, any case") << "origin/main"
                                              << "MA orig" << QStringList{"✓ origin/main"} << 0;
        QTest::newRow("the automatic row by its title")
            << QString() << "auto" << QStringList{"✓ Automatic"} << 0;
        // A chosen base that is not among the refs still gets a row of its own, directly below
        // Automatic. That makes seven rows with the current one at 1.
        QTest::newRow("a chosen base no longer there")
            << "gone" << QString()
            << QStringList{"Automatic", "✓ gone", "feature", "origin/main", "v1.0", "main", "undated"} << 1;
        QTest::newRow("nothing matches") << QString() << "zzz" << QStringList{} << -1;
        // The filter hides main, which is the chosen base. The current row is then -1 and does not
        // fall back to the first visible row.
        QTest::newRow("the chosen row filtered out") << "main"
                                                     << "v1" << QStringList{"v1.0"} << -1;
    }

    void pickerRows()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        QFETCH(int, currentRow);
        const QDateTime june(QDate(2025, 6, 10), QTime(9, 30), Qt::UTC);
        BasePickerModel model;
        // The refs are handed over out of order on purpose, since the expected order has to come
        // from the model.
        model.setRefs(
            {ref(QStringLiteral("main"), GitRefSummary::Kind::localBranch, june.addDays(-30)),
             ref(QStringLiteral("undated"), GitRefSummary::Kind::localBranch, QDateTime()),
             ref(QStringLiteral("v1.0"), GitRefSummary::Kind::tag, june.addDays(-2)),
             ref(QStringLiteral("feature"), GitRefSummary::Kind::localBranch, june),
             ref(QStringLiteral("origin/main"), GitRefSummary::Kind::remoteBranch, june.addDays(-1))});
        // The first argument is the chosen base, empty for Automatic; the second is the base that
        // Automatic finds. With nothing chosen this is ("", "main"), and the detail of the first
        // row then reads "finds main".
        model.setCurrent(chosen, chosen.isEmpty() ? QStringLiteral("main") : QString());
        model.setFilterText(filter);
        // The fetched variable rows hides the helper function of the same name, so the call needs
        // the leading colons.
        QCOMPARE(::rows(model), rows);
        QCOMPARE(model.currentRow(), currentRow);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString name = model.index(row).data().toString();
            // An empty string stands for Automatic wherever a base is passed on: from baseAt here,
            // and into AppState::chooseBase in the tests below.
            QCOMPARE(model.baseAt(row), name == BasePickerModel::automaticTitle() ? QString() : name);
        }
        // Only without a filter is row 0 sure to be Automatic; with "zzz" there is no row at all.
        if (filter.isEmpty()) {
            QCOMPARE(model.index(0).data(BasePickerModel::detailRole).toString(),
                     chosen.isEmpty() ? QStringLiteral("finds main")
                                      : QStringLiteral("origin/HEAD, main, master, trunk or develop"));
        }
    }

    void popupChoosesWithTheKeyboard()
    {
        QToolButton anchor;
        anchor.resize(120, 28);
        anchor.show();
        BasePickerPopup popup(&anchor);
        popup.setRefs({ref(QStringLiteral("main"), GitRefSummary::Kind::localBranch, QDateTime()),
                       ref(QStringLiteral("v1.0"), GitRefSummary::Kind::tag, QDateTime())});
        popup.setCurrent(QString(), QStringLiteral("main"));
        QSignalSpy chosen(&popup, &BasePickerPopup::baseChosen);
        popup.popUp(&anchor);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.list()->currentIndex().row(), 0); // at the base compared with
        // The keys go to the filter field, not to the list, so the field has to pass on Down and
        // Return. From Automatic at row 0 one Down leads to main.
        QTest::keyClick(popup.filterField(), Qt::Key_Down);
        QTest::keyClick(popup.filterField(), Qt::Key_Return);
        // Taking the signal out also empties the spy, so the isEmpty check further down sees only
        // what the next Return would send.
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("main"));
        QVERIFY(!popup.isVisible());

        popup.popUp(&anchor);
        QTest::keyClicks(popup.filterField(), QStringLiteral("nothing"));
        QCOMPARE(popup.emptyStateText(), QStringLiteral("No branch or tag matches \u201Cnothing\u201D"));
        QTest::keyClick(popup.filterField(), Qt::Key_Return);
        QVERIFY(chosen.isEmpty());
        QTest::keyClick(popup.filterField(), Qt::Key_Escape);
        QVERIFY(!popup.isVisible());

        // Refs listed again while it is open keep a row to choose.
        popup.popUp(&anchor);
        // The rows are now Automatic and v2.0, so one Down reaches v2.0 if the new list still
        // starts at Automatic. The text typed before must be gone as well, because v2.0 does not
        // match "nothing".
        popup.setRefs(
            {ref(QStringLiteral("v2.0"), GitRefSummary::Kind::tag, QDateTime::currentDateTimeUtc())});
        QTest::keyClick(popup.filterField(), Qt::Key_Down);
        QTest::keyClick(popup.filterField(), Qt::Key_Return);
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("v2.0"));
    }

    void theChoiceIsRememberedPerBranch()
    {
        ScratchRepository repository;
        makeRepository(repository, false);
        // One settings object serves all three AppStates below, each in a block of its own. What a
        // later one knows about the choice can only have come through this store.
        const auto defaults = settings(QStringLiteral("remembered"));
        {
            AppState state(repository.path(), AppState::ConfigurationStore::standard(*defaults));
            state.loadChangeTreeIfNeeded();
            QVERIFY(waitForLoad(state));
            QCOMPARE(state.changeTreeState().context->baseRef, QStringLiteral("main"));
            // The commits arrive separately from the change tree, so they are waited for even
            // after waitForLoad. The two are those that review adds to main.
            QTRY_COMPARE(state.commits().size(), 2);
            QTRY_VERIFY(!state.baseRefs().isEmpty());

            // The scope changes at once, while the change tree follows with the load; hence the
            // scope is compared before the wait and the context after it.
            state.chooseBase(QStringLiteral("v0"));
            QCOMPARE(state.scope(), GitDiffScope::branch(QStringLiteral("v0")));
            QVERIFY(waitForLoad(state));
            const GitChangeContext &context = *state.changeTreeState().context;
            QCOMPARE(context.baseRef, QStringLiteral("v0"));
            QVERIFY(context.baseFinding.chosen);
            // b.txt came with main's second commit, after v0, and joins c.txt and d.txt.
            QCOMPARE(context.files.size(), 3);
            QTRY_COMPARE(state.commits().size(), 3); // the commits since the chosen base

            // The commit picker's "All branch changes" comes back to the chosen base.
            state.select(GitDiffScope::commit(state.commits().first().sha));
            QVERIFY(waitForLoad(state));
            // A branch scope without a base is filled in with the remembered choice, so it reads
            // back as branch("v0") and not as it was passed.
            state.select(GitDiffScope::branch());
            QCOMPARE(state.scope(), GitDiffScope::branch(QStringLiteral("v0")));
        }
        QCOMPARE(BaseChoiceStore(*defaults, repository.path()).choice(QStringLiteral("review")),
                 QStringLiteral("v0"));

        // Opened again, the branch is compared with its chosen base from the first load on.
        {
            AppState state(repository.path(), AppState::ConfigurationStore::standard(*defaults));
            state.loadChangeTreeIfNeeded();
            QVERIFY(waitForLoad(state));
            QCOMPARE(state.scope(), GitDiffScope::branch(QStringLiteral("v0")));
            QCOMPARE(state.changeTreeState().context->baseRef, QStringLiteral("v0"));
            QTRY_COMPARE(state.commits().size(), 3);

            // Another branch checked out has no choice of its own: the discovered base. A refresh
            // that finds it reloads against that branch's base.
            repository.switchBranch(QStringLiteral("other"), false);
            // The load is made with the old scope, still against v0, although other is checked out
            // by now. Adopting it must return false: other sits at review's commit, so the branch
            // name is what tells the state to drop v0 and load again with a plain branch scope.
            const GitChangeLoadResult refreshed = GitChangeSet::load(repository.path(), state.scope());
            QVERIFY(!state.adoptRefreshedChangeTree(refreshed));
            QVERIFY(waitForLoad(state));
            QCOMPARE(state.scope(), GitDiffScope::branch());
            QCOMPARE(state.changeTreeState().context->branchName, QStringLiteral("other"));
            QCOMPARE(state.changeTreeState().context->baseRef, QStringLiteral("main"));
            // The next block opens the repository anew and needs the branch that has a remembered
            // choice.
            repository.switchBranch(QStringLiteral("review"), false);
        }

        // Automatic forgets the choice.
        {
            AppState state(repository.path(), AppState::ConfigurationStore::standard(*defaults));
            state.loadChangeTreeIfNeeded();
            QVERIFY(waitForLoad(state));
            state.chooseBase(QString());
            QVERIFY(waitForLoad(state));
            QCOMPARE(state.changeTreeState().context->baseRef, QStringLiteral("main"));
        }
        // The entry itself has to be gone; an empty string kept for review would fail this
        // comparison.
        QCOMPARE(BaseChoiceStore(*defaults, repository.path()).all(), (QHash<QString, QString>{}));
    }

    void aRememberedBaseThatIsGoneCanBeChosenAgain()
    {
        ScratchRepository repository;
        makeRepository(repository, false);
        const auto defaults = settings(QStringLiteral("gone"));
        // Stored before the AppState exists, so its first load already asks for a ref that the
        // repository does not have.
        BaseChoiceStore(*defaults, repository.path())
            .setChoice(QStringLiteral("review"), QStringLiteral("gone"));
        AppState state(repository.path(), AppState::ConfigurationStore::standard(*defaults));
        RootView view(state);
        view.resize(1100, 500);
        view.show();
        QVERIFY(waitForLoad(state));
        QCOMPARE(state.changeTreeState().message, QStringLiteral("Unknown base ref: gone"));
        // The branch is known although the load failed. Choices are kept per branch, so the picker
        // needs the name to replace the one that is gone.
        QCOMPARE(state.branchName(), QStringLiteral("review"));
        QToolButton *base = view.toolbar()->baseButton();
        QTRY_VERIFY(base->isVisible());
        QCOMPARE(base->text(), QStringLiteral("Base: gone"));
        auto *placeholder = view.pane()->findChild<PlaceholderView *>();
        QTRY_VERIFY(placeholder->actionButton()->isVisible());
        placeholder->actionButton()->click();
        BasePickerPopup *popup = view.toolbar()->basePopup();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->model()->index(1).data(BasePickerModel::detailRole).toString(),
                 QStringLiteral("not known here"));
        // Only the automatic row matches this text, so Return chooses it without a Down first.
        QTest::keyClicks(popup->filterField(), QStringLiteral("Automatic"));
        QTest::keyClick(popup->filterField(), Qt::Key_Return);
        QVERIFY(waitForLoad(state));
        QCOMPARE(state.changeTreeState().context->baseRef, QStringLiteral("main"));
        QCOMPARE(base->text(), QStringLiteral("Base: Automatic"));
    }

    // A clone of the branch alone: origin/HEAD points at it, so the discovered base is the
    // branch's own commit. The pane says so and offers the picker; a tag chosen there is
    // compared with, and the toolbar says so.
    void aCloneOfTheBranchAloneIsComparedWithAChosenBase()
    {
        ScratchRepository repository;
        makeRepository(repository, true);
        const auto defaults = settings(QStringLiteral("clone"));
        AppState state(repository.path(), AppState::ConfigurationStore::standard(*defaults));
        RootView view(state);
        view.resize(1100, 500);
        view.show();
        QVERIFY(waitForLoad(state));
        PaneToolbar *toolbar = view.toolbar();
        // The base is the branch's own commit, so the merge base shown in the toolbar is HEAD
        // itself.
        const QString head =
            repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")})
                .trimmed();
        QTRY_COMPARE(toolbar->comparisonText(),
                     QStringLiteral("review ← origin/review · merge base %1").arg(head));
        auto *placeholder = view.pane()->findChild<PlaceholderView *>();
        QTRY_COMPARE(placeholder->text(),
                     QStringLiteral("main is not known here; origin/HEAD points at this branch."));
        QVERIFY(placeholder->actionButton()->isVisible());
        QCOMPARE(placeholder->actionButton()->text(), QStringLiteral("Choose Base…"));
        QCOMPARE(toolbar->baseButton()->text(), QStringLiteral("Base: Automatic"));

        placeholder->actionButton()->click();
        BasePickerPopup *popup = toolbar->basePopup();
        QVERIFY(popup->isVisible());
        // The automatic row is there from the start, so a second row means that the refs have
        // arrived. Typed earlier, "v0" would match nothing and Return would choose nothing.
        QTRY_VERIFY(popup->model()->rowCount() > 1); // the refs, listed as it opens
        QTest::keyClicks(popup->filterField(), QStringLiteral("v0"));
        QTest::keyClick(popup->filterField(), Qt::Key_Return);
        QCOMPARE(state.scope(), GitDiffScope::branch(QStringLiteral("v0")));
        // The document is made after the change tree has loaded, so the wait is for the pane and
        // not for the state. It has one section for each of b.txt, c.txt and d.txt.
        QVERIFY(QTest::qWaitFor([&] { return view.pane()->state().document(); }, 20'000));
        QCOMPARE(view.pane()->state().document()->sections.size(), 3);
        // v0 is an ancestor of review, so the merge base of the two is the commit of v0 itself.
        const QString first =
            repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("v0")})
                .trimmed();
        QCOMPARE(toolbar->comparisonText(), QStringLiteral("review ← v0 · merge base %1").arg(first));
        QCOMPARE(toolbar->baseButton()->text(), QStringLiteral("Base: v0"));
        QVERIFY(view.windowTitle().contains(QStringLiteral(" · review — ")));
    }
};

// The popup and the window are widgets and need a QApplication, which the guiless variant of this
// macro does not create.
QTEST_MAIN(TestBaseChoice)
#include "tst_basechoice.moc"
