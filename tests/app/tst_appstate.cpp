/*
 * Checks which change tree, commit list, title and settings AppState publishes, and how AppSession
 * replaces the project it holds. Some tests feed it git answers from memory, others let it read
 * real folders. Loads run on pool threads and their results arrive through the event loop, so the
 * tests poll for a state rather than read it straight after a request. Proving that nothing more
 * arrives takes a drained thread pool and then processed events. The tests share one settings
 * file, which is emptied before each of them.
 */
#include "changesetfixtures.h"
#include "scratchrepository.h"
#include "shell/appsession.h"
#include "shell/appstate.h"

#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <atomic>

namespace {

using ChangeTree = AppState::ChangeTreeState;

// The context carries the requested scope back, which is how a test can tell which of several
// loads was published.
GitChangeContext contextFor(const GitDiffScope &scope, const QString &branch = QStringLiteral("feature"))
{
    GitChangeContext context;
    context.branchName = branch;
    context.scope = scope;
    context.files = {ChangeSetFixtures::changedFile(QStringLiteral("a.txt"))};
    return context;
}

// Git operations that answer from memory, count their calls and can hold commit loads back.
struct FakeGit {
    // The counters are atomic because the operations run on pool threads while the test reads them
    // from its own.
    std::atomic<int> loads{0};
    std::atomic<int> listings{0};
    std::atomic<bool> commitLoadFinished{false};
    // Starts with no permits, so a held commit load blocks until the test releases one; one
    // release lets one load through.
    QSemaphore commitGate;
    // A plain bool, so set it before the AppState exists and a load can read it from another
    // thread.
    bool holdCommitLoads = false;

    // The returned functions capture this fake by pointer, so it must outlive the loads and
    // listings they run. Tests that load declare the fake before the state for that reason.
    AppState::GitOperations operations()
    {
        return {[this](const QString &, const GitDiffScope &scope) {
                    // Counted ahead of the gate, so a load that is still held back is already in
                    // the count.
                    ++loads;
                    // Only commit loads wait. A branch load passes straight through and can
                    // overtake a commit load requested before it.
                    if (holdCommitLoads && scope.kind == GitDiffScope::Kind::commit) {
                        commitGate.acquire();
                        // Says that the load has passed the gate, not that its result has been
                        // delivered: the function still has to return and the event loop to run.
                        commitLoadFinished = true;
                    }
                    return GitChangeLoadResult::fromRepository(contextFor(scope));
                },
                [this](const QString &, const QString &) {
                    ++listings;
                    // The same sha that the tests select, so a selected commit is also one in the
                    // list.
                    return QList<GitCommitSummary>{{QStringLiteral("a1b2c3d4e5"), QStringLiteral("a1b2c3d"),
                                                    QStringLiteral("Add parser")}};
                }};
    }
};

} // namespace

class TestAppState : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;
    // Declared after the folder and so destroyed before it: the settings object is gone by the
    // time its file is removed. It is null until init() has run.
    std::unique_ptr<QSettings> m_settings;

    // Each call wraps the same settings object, so what one store saves the next one loads. This
    // lets a test save before it builds a state, or check afterwards what the state has saved.
    AppState::ConfigurationStore store() { return AppState::ConfigurationStore::standard(*m_settings); }

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_settingsDir.isValid());
    }

    void init()
    {
        m_settings = std::make_unique<QSettings>(m_settingsDir.filePath(QStringLiteral("defaults.ini")),
                                                 QSettings::IniFormat);
        // The file outlives each test. Without this the 17 and split saved by
        // configurationIsSavedAtOnce would still be there when sessionOpensProjects expects the
        // default configuration.
        m_settings->clear();
    }

    // The rows pin down the order of sources for a commit's title: the summary that came with the
    // load, then the entry in the commit list, then the bare sha. Branch and since scopes take
    // their title from the scope alone.
    void navigationTitle_data()
    {
        QTest::addColumn<GitDiffScope>("scope");
        QTest::addColumn<ChangeTree>("changeTree");
        QTest::addColumn<QString>("title");

        const QString sha = QStringLiteral("a1b2c3d4e5f6");
        // This sha is in the commit list too, under another text, so the row passes only if the
        // loaded summary wins over the list.
        GitChangeContext withSummary = contextFor(GitDiffScope::commit(sha));
        withSummary.commitSummary = QStringLiteral("a1b2c3d  Summary from the load");
        QTest::newRow("branch, loading")
            << GitDiffScope::branch() << ChangeTree::loading() << QStringLiteral("Branch Changes");
        QTest::newRow("branch, not a repository")
            << GitDiffScope::branch() << ChangeTree::notRepository(QStringLiteral("no"))
            << QStringLiteral("Branch Changes");
        QTest::newRow("since") << GitDiffScope::since(QStringLiteral("main")) << ChangeTree::loading()
                               << QStringLiteral("Changes Since main");
        QTest::newRow("commit, loaded with summary")
            << GitDiffScope::commit(sha) << ChangeTree::loaded(withSummary)
            << QStringLiteral("a1b2c3d  Summary from the load");
        // Nothing is loaded yet, so the title is put together from the list entry: short sha, two
        // spaces, title.
        QTest::newRow("commit, loading, in the list")
            << GitDiffScope::commit(sha) << ChangeTree::loading() << QStringLiteral("a1b2c3d  From the list");
        // A finished load that brought no summary falls back to the list, just as a running one
        // does.
        QTest::newRow("commit, loaded without summary, in the list")
            << GitDiffScope::commit(sha) << ChangeTree::loaded(contextFor(GitDiffScope::commit(sha)))
            << QStringLiteral("a1b2c3d  From the list");
        // No list entry has this sha, so the title shows it in full, all twelve characters, not
        // shortened.
        QTest::newRow("commit, unknown") << GitDiffScope::commit(QStringLiteral("ffff0000ffff"))
                                         << ChangeTree::loading() << QStringLiteral("Commit ffff0000ffff");
    }

    void navigationTitle()
    {
        QFETCH(GitDiffScope, scope);
        QFETCH(ChangeTree, changeTree);
        QFETCH(QString, title);
        // The first entry does not match, which catches a lookup that simply takes the newest
        // commit. The last repeats the wanted sha with another text, so the first match has to
        // win.
        const QList<GitCommitSummary> commits{
            {QStringLiteral("0000000000"), QStringLiteral("0000000"), QStringLiteral("Other")},
            {QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("a1b2c3d"), QStringLiteral("From the list")},
            {QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("a1b2c3d"), QStringLiteral("A later duplicate")}};
        QCOMPARE(AppState::navigationTitle(scope, changeTree, commits), title);
    }

    void firstLoadStartsOnceAndListsCommitsOnce()
    {
        FakeGit git;
        AppState state(QStringLiteral("/project"), store(), git.operations());
        QCOMPARE(state.changeTreeState(), ChangeTree::loading());
        QCOMPARE(git.loads.load(), 0); // nothing runs before the first request

        state.loadChangeTreeIfNeeded();
        // Comes before the event loop has run, so the first load cannot have been published yet.
        // The second request must be dropped because a load is under way, not because one is done.
        state.loadChangeTreeIfNeeded();
        QTRY_COMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);
        QTRY_COMPARE(state.commits().size(), 1);
        QCOMPARE(git.loads.load(), 1);
        QCOMPARE(git.listings.load(), 1);
        QCOMPARE(state.loadGeneration(), 1);

        // Scope changes reload the change tree, never the commit list.
        state.select(GitDiffScope::commit(QStringLiteral("a1b2c3d4e5")));
        QTRY_COMPARE(state.changeTreeState().context->scope,
                     GitDiffScope::commit(QStringLiteral("a1b2c3d4e5")));
        QCOMPARE(git.listings.load(), 1);
    }

    void selectingTheCurrentScopeDoesNotReload()
    {
        FakeGit git;
        AppState state(QStringLiteral("/project"), store(), git.operations());
        state.loadChangeTreeIfNeeded();
        QTRY_COMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);
        // Attached only after the first load was published, so that load's own signals are not
        // counted.
        QSignalSpy changes(&state, &AppState::changeTreeStateChanged);
        state.select(GitDiffScope::branch());
        // Needs no waiting: a select that does reload switches to loading before it returns, so a
        // signal would have been counted by now. The unchanged generation confirms that no load
        // was started.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state.loadGeneration(), 1);
        QCOMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);
    }

    void onlyTheLatestLoadIsPublished()
    {
        FakeGit git;
        git.holdCommitLoads = true;
        AppState state(QStringLiteral("/project"), store(), git.operations());
        state.loadChangeTreeIfNeeded();
        QTRY_COMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);

        const GitDiffScope commit = GitDiffScope::commit(QStringLiteral("a1b2c3d4e5"));
        state.select(commit);
        // The old tree goes at once, before the new load has an answer, so a view never shows the
        // branch's files under the commit's title.
        QCOMPARE(state.changeTreeState(), ChangeTree::loading());
        state.select(GitDiffScope::branch());
        // The commit load is still stuck at the gate here, so this result can only be the
        // branch's.
        QTRY_COMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);
        QCOMPARE(state.changeTreeState().context->scope, GitDiffScope::branch());

        // The commit load finishes last; its result must not replace the branch's.
        QSignalSpy changes(&state, &AppState::changeTreeStateChanged);
        git.commitGate.release();
        // The order of these three waits matters. The flag shows that the load got past the gate,
        // waitForDone() that its task has returned, and processEvents() delivers whatever it
        // posted to this thread. Only then does a count of zero prove that the late result was
        // dropped.
        QTRY_VERIFY(git.commitLoadFinished.load());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state.changeTreeState().context->scope, GitDiffScope::branch());
        QCOMPARE(state.scope(), GitDiffScope::branch());
        QCOMPARE(state.navigationTitle(), QStringLiteral("Branch Changes"));
    }

    void quickScopeChangesInARepository()
    {
        ScratchRepository repository;
        QVERIFY(repository.isValid());
        repository.writeFile(QStringLiteral("a.txt"), "alpha\n");
        repository.commitAll(QStringLiteral("base"));
        repository.switchBranch(QStringLiteral("feature"));
        repository.writeFile(QStringLiteral("a.txt"), "alpha 2\n");
        const QString first = repository.commitAll(QStringLiteral("Change a"));
        repository.writeFile(QStringLiteral("b.txt"), "bravo\n");
        const QString second = repository.commitAll(QStringLiteral("Add b"));

        // Without operations passed in, the state reads the repository itself.
        AppState state(repository.path(), store());
        state.loadChangeTreeIfNeeded();
        // The repository has three commits, but the list holds only the two made on the feature
        // branch, not the base.
        QTRY_COMPARE(state.commits().size(), 2);
        QCOMPARE(state.commits().first().sha, second); // newest first
        // Three selections with no event loop in between, so the first two are out of date before
        // their results could be delivered.
        state.select(GitDiffScope::commit(first));
        state.select(GitDiffScope::commit(second));
        state.select(GitDiffScope::branch());
        QTRY_COMPARE_WITH_TIMEOUT(state.changeTreeState().kind, ChangeTree::Kind::loaded, 20000);
        // Lets the overtaken commit loads end and deliver too, so that one wrongly published would
        // show in the checks below.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const GitChangeContext &context = *state.changeTreeState().context;
        QCOMPARE(context.scope, GitDiffScope::branch());
        QCOMPARE(context.branchName, QStringLiteral("feature"));
        // The branch as a whole changes a.txt and adds b.txt, while either commit alone would give
        // one file.
        QCOMPARE(context.files.size(), 2);

        state.select(GitDiffScope::commit(first));
        // Checked before the load can be published, so the title comes from the commit list. With
        // the newest first, the older commit is at index 1.
        QCOMPARE(state.navigationTitle(), state.commits().at(1).shortSHA + QStringLiteral("  Change a"));
        QTRY_COMPARE_WITH_TIMEOUT(state.changeTreeState().kind, ChangeTree::Kind::loaded, 20000);
        QCOMPARE(state.changeTreeState().context->files.size(), 1);
        // Once loaded, the title may come from the load's own summary, so only its ending is
        // compared.
        QVERIFY(state.navigationTitle().endsWith(QStringLiteral("  Change a")));
    }

    void aFolderOutsideARepositoryExplainsWhy()
    {
        QTemporaryDir folder;
        AppState state(folder.path(), store());
        state.loadChangeTreeIfNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(state.changeTreeState().kind, ChangeTree::Kind::notRepository, 20000);
        QVERIFY(!state.changeTreeState().message.isEmpty());
        QTRY_VERIFY(state.commits().isEmpty());
    }

    void configurationIsSavedAtOnce()
    {
        AppState state(QStringLiteral("/project"), store(), FakeGit().operations());
        QCOMPARE(state.configuration(), AppConfiguration::defaultConfiguration());
        QSignalSpy changes(&state, &AppState::configurationChanged);
        state.setConfiguration(AppConfiguration(17, DiffLayoutMode::split));
        QCOMPARE(changes.count(), 1);
        // No event loop has run since the change, so the save must have happened inside
        // setConfiguration().
        QCOMPARE(store().load(), AppConfiguration(17, DiffLayoutMode::split));

        // Read afresh from the file, as the next run would.
        QSettings reread(m_settingsDir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        QCOMPARE(AppState::ConfigurationStore::standard(reread).load(),
                 AppConfiguration(17, DiffLayoutMode::split));
        // A different project folder starts with the same values: the configuration belongs to the
        // user, not to a project.
        AppState next(QStringLiteral("/other"), store(), FakeGit().operations());
        QCOMPARE(next.configuration(), AppConfiguration(17, DiffLayoutMode::split));
    }

    void whitespaceChoiceTravelsWithTheChangeTree()
    {
        FakeGit git;
        AppConfiguration hidden;
        hidden.ignoresWhitespace = true;
        // Saved before the state is made, so that it starts with the choice already in place.
        store().save(hidden);
        AppState state(QStringLiteral("/project"), store(), git.operations());
        state.loadChangeTreeIfNeeded();
        QTRY_COMPARE(state.changeTreeState().kind, ChangeTree::Kind::loaded);
        // The fake leaves this flag alone in the contexts it returns, so it is the state that puts
        // the choice into a loaded tree.
        QVERIFY(state.changeTreeState().context->ignoresWhitespace); // the remembered choice

        // Turning it off publishes the same change set for the patches to be made again, without a
        // load of the change set itself; and the next run remembers it.
        QSignalSpy trees(&state, &AppState::changeTreeStateChanged);
        AppConfiguration shown = state.configuration();
        shown.ignoresWhitespace = false;
        state.setConfiguration(shown);
        QCOMPARE(trees.count(), 1);
        QVERIFY(!state.changeTreeState().context->ignoresWhitespace);
        // Still the single load from the start: the new tree was made from the context already
        // held.
        QCOMPARE(git.loads.load(), 1);
        QVERIFY(!store().load().ignoresWhitespace);

        // Another setting leaves the change tree alone; a refreshed tree takes the choice too.
        AppConfiguration larger = state.configuration();
        larger.fontSize = 20;
        state.setConfiguration(larger);
        QCOMPARE(trees.count(), 1);
        hidden = state.configuration();
        hidden.ignoresWhitespace = true;
        state.setConfiguration(hidden);
        // Built without the whitespace choice and with a second file, so it differs from the tree
        // on show and adopting it has to add the choice.
        GitChangeContext refreshed = contextFor(GitDiffScope::branch());
        refreshed.files.append(ChangeSetFixtures::changedFile(QStringLiteral("b.txt")));
        QVERIFY(state.adoptRefreshedChangeTree(GitChangeLoadResult::fromRepository(refreshed)));
        QVERIFY(state.changeTreeState().context->ignoresWhitespace);
        // The commits the adopted tree asks for are listed by the fake, which goes with this test.
        QThreadPool::globalInstance()->waitForDone();
    }

    void sessionOpensProjects()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("real/project")));
        // Made from the canonical path because the temporary folder may itself lie behind a
        // symbolic link, and the root is compared as exact text.
        const QString real = QDir(base.path()).canonicalPath() + QStringLiteral("/real/project");
        const QString link = base.filePath(QStringLiteral("link"));
        // Links the parent folder, so the path opened below combines a link in its middle, a "."
        // step and a trailing slash. All three must resolve to the same root as the direct path.
        QVERIFY(QFile::link(QDir(base.path()).canonicalPath() + QStringLiteral("/real"), link));

        AppSession empty(*m_settings);
        QVERIFY(!empty.project());

        AppSession session(*m_settings, real);
        QVERIFY(session.project());
        QCOMPARE(session.project()->rootUrl(), real);
        QCOMPARE(session.project()->configuration(), AppConfiguration::defaultConfiguration());

        QSignalSpy projects(&session, &AppSession::projectChanged);
        session.openProject(link + QStringLiteral("/./project/"));
        QCOMPARE(projects.count(), 1);
        QCOMPARE(session.project()->rootUrl(), real);

        // The same folder again starts a new project state.
        QPointer<AppState> previous = session.project();
        session.openProject(real);
        QCOMPARE(projects.count(), 2);
        QVERIFY(session.project() != previous.data());
        QTRY_VERIFY(!previous); // the old one goes once the event loop runs
    }
};

QTEST_MAIN(TestAppState)
#include "tst_appstate.moc"
