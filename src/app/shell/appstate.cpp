/*
 * Runs the Git work of one project folder and publishes what comes back. A request copies what it
 * needs into a pool job; the result returns on the main thread with a generation number and is
 * dropped when a newer request of the same kind has started. A change-tree load also settles which
 * branch and base apply, so its result goes through adoptLoadedScope before apply. Signals go out
 * after the members hold the new value, so listeners can read it back.
 */
#include "shell/appstate.h"

#include "background/backgroundtask.h"
#include "foundation/paths.h"
#include "git/gitchangeset.h"
#include "shell/startupprefetch.h"

#include <QFileInfo>

namespace {

// A load of the project's, with the scope as it asked for it: for the branch, with the base
// chosen for the branch the repository is on (which only the load can find out).
struct ScopedLoad {
    GitDiffScope asked;
    std::optional<QString> branch; // when the load had to find it to choose the base
    GitChangeLoadResult result;
};

} // namespace

AppState::GitOperations AppState::GitOperations::standard()
{
    const auto load = [](const QString &rootUrl, const GitDiffScope &scope) {
        // The change set the application was started on was most likely read already.
        if (std::optional<GitChangeLoadResult> read = StartupPrefetch::takeChangeSet(rootUrl, scope))
            return std::move(*read);
        return GitChangeSet::load(rootUrl, scope);
    };
    return {load, &GitChangeSet::listCommits, &GitChangeSet::listBaseRefs};
}

AppState::AppState(QString rootUrl, ConfigurationStore configurationStore, QObject *parent)
    : AppState(std::move(rootUrl), std::move(configurationStore), GitOperations::standard(), parent)
{
}

// Members are initialised in the order of their declaration, and m_baseChoices comes after
// m_rootUrl and m_configurationStore. It must read those members, because the parameters have been
// moved from by then.
AppState::AppState(QString rootUrl, ConfigurationStore configurationStore, GitOperations git, QObject *parent)
    : QObject(parent)
    , m_rootUrl(std::move(rootUrl))
    , m_configurationStore(std::move(configurationStore))
    , m_git(std::move(git))
    , m_baseChoices(m_configurationStore.defaults(), m_rootUrl)
{
    m_configuration = m_configurationStore.load();
}

void AppState::setShowsFileNavigator(bool shown)
{
    if (m_showsFileNavigator == shown)
        return;
    m_showsFileNavigator = shown;
    emit showsFileNavigatorChanged();
}

void AppState::setConfiguration(const AppConfiguration &configuration)
{
    // Compared before the assignment, which would make both sides equal. Saving happens even when
    // nothing changed; only the signal depends on the comparison.
    const bool changed = m_configuration != configuration;
    m_configuration = configuration;
    m_configurationStore.save(m_configuration);
    if (changed)
        emit configurationChanged();
    // The loaded change set stays; only the patches of its files are made again, the other way.
    if (m_changeTreeState.context
        && m_changeTreeState.context->ignoresWhitespace != m_configuration.ignoresWhitespace) {
        // A copy is edited because setChangeTreeState compares it with the current state: a change
        // made in place would look equal and emit nothing.
        ChangeTreeState state = m_changeTreeState;
        state.context->ignoresWhitespace = m_configuration.ignoresWhitespace;
        setChangeTreeState(std::move(state));
    }
}

QString AppState::navigationTitle() const
{
    return navigationTitle(m_scope, m_changeTreeState, m_commits);
}

QString AppState::navigationTitle(const GitDiffScope &scope, const ChangeTreeState &changeTree,
                                  const QList<GitCommitSummary> &commits)
{
    switch (scope.kind) {
    case GitDiffScope::Kind::branch:
        return QStringLiteral("Branch Changes");
    case GitDiffScope::Kind::since:
        return QStringLiteral("Changes Since %1").arg(scope.ref);
    case GitDiffScope::Kind::round:
        return QStringLiteral("Changes Since Round %1").arg(scope.ref);
    case GitDiffScope::Kind::commit:
        break;
    }
    // The loaded commit's own summary comes first. While a load runs there is no context, so the
    // title falls back to the commit list and, if the commit is not listed, to the bare ref.
    if (changeTree.kind == ChangeTreeState::Kind::loaded && changeTree.context
        && changeTree.context->commitSummary)
        return *changeTree.context->commitSummary;
    for (const GitCommitSummary &commit : commits) {
        if (commit.sha == scope.ref)
            return commit.shortSHA + QStringLiteral("  ") + commit.subject;
    }
    return QStringLiteral("Commit %1").arg(scope.ref);
}

QString AppState::windowTitle() const
{
    return windowTitle(m_rootUrl, m_changeTreeState, navigationTitle());
}

QString AppState::windowTitle(const QString &rootUrl, const ChangeTreeState &changeTree,
                              const QString &navigationTitle)
{
    if (changeTree.kind != ChangeTreeState::Kind::loaded || !changeTree.context)
        return QStringLiteral("%1 \u2014 %2").arg(QFileInfo(rootUrl).fileName(), navigationTitle);
    const GitChangeContext &context = *changeTree.context;
    // One arg call fills the three places in a single pass, so a percent sign in a folder or
    // branch name is not taken for another place marker.
    return QStringLiteral("%1 \u00B7 %2 \u2014 %3")
        .arg(QFileInfo(context.repositoryRootURL).fileName(), GitChangeSet::branchLabel(context),
             navigationTitle);
}

void AppState::loadChangeTreeIfNeeded()
{
    if (m_hasLoadedChangeTree)
        return;
    m_hasLoadedChangeTree = true;
    reloadChangeTree();
    // Scope changes and reloads keep the commit list; only a refresh that finds the branch
    // changed, or another base, reads it again.
    loadCommits();
    loadBaseRefs();
}

void AppState::loadCommits()
{
    // Pool jobs may finish in another order than they started. With requests 1 and 2 under way the
    // counter stands at 2, so the list from request 1 is dropped even if it arrives last.
    const qint64 generation = ++m_commitsGeneration;
    // The commits since the base the branch scope is compared with, once a load has said which.
    const QString base = m_branchName ? m_baseChoices.choice(*m_branchName) : QString();
    runInBackground(
        this, [folder = m_rootUrl, base, list = m_git.listCommits] { return list(folder, base); },
        [generation](AppState *self, QList<GitCommitSummary> commits) {
            if (self->m_commitsGeneration == generation)
                self->setCommits(std::move(commits));
        });
}

void AppState::loadBaseRefs()
{
    if (!m_git.listBaseRefs)
        return;
    const qint64 generation = ++m_baseRefsGeneration;
    runInBackground(
        this, [folder = m_rootUrl, list = m_git.listBaseRefs] { return list(folder); },
        [generation](AppState *self, QList<GitRefSummary> refs) {
            if (self->m_baseRefsGeneration != generation || self->m_baseRefs == refs)
                return;
            self->m_baseRefs = std::move(refs);
            emit self->baseRefsChanged();
        });
}

bool AppState::adoptRefreshedChangeTree(const GitChangeLoadResult &result)
{
    // The running load will publish its own result, so a refreshed tree must not end the loading
    // state early.
    if (m_changeTreeState.kind == ChangeTreeState::Kind::loading)
        return false;
    if (result.repository && !(result.repository->scope == m_scope))
        return false;
    // Another branch checked out has a base of its own: the review reloads against it.
    if (result.repository && m_scope.kind == GitDiffScope::Kind::branch
        && result.repository->branchName != m_branchName.value_or(result.repository->branchName)
        && m_baseChoices.choice(result.repository->branchName) != m_scope.base) {
        // Example: m_branchName is "main", the result is on "feature", and the base chosen for
        // "feature" differs from the one in m_scope. The result was compared with the wrong base,
        // so it is discarded. While no branch is known, value_or compares the result's branch with
        // itself and this step is not reached.
        reloadChangeTree();
        return false;
    }
    if (result.repository)
        m_branchName = result.repository->branchName;
    // apply does not say whether it changed anything, so the old state is kept for comparison. An
    // equal tree returns false and spares another listing of the commits.
    const ChangeTreeState before = m_changeTreeState;
    apply(result);
    if (m_changeTreeState == before)
        return false;
    if (result.repository)
        loadCommits();
    return true;
}

void AppState::select(const GitDiffScope &scope)
{
    // For a branch request only the kind counts, as its base is ignored: asking for the branch
    // scope while it is shown does nothing, whatever base the argument carries. Other kinds must
    // match as a whole.
    if (scope.kind == GitDiffScope::Kind::branch ? m_scope.kind == GitDiffScope::Kind::branch
                                                 : scope == m_scope)
        return;
    m_scope = scope.kind == GitDiffScope::Kind::branch
                  ? GitDiffScope::branch(m_branchName ? m_baseChoices.choice(*m_branchName) : QString())
                  : scope;
    // Listeners of these two signals see the new scope beside the old change tree;
    // reloadChangeTree sets the tree to loading only afterwards.
    emit scopeChanged();
    emit navigationTitleChanged();
    reloadChangeTree();
}

void AppState::chooseBase(const QString &base)
{
    // The choice is stored before anything reloads, because reloadChangeTree copies the choices
    // for its job and loadCommits looks the base up again. It is stored even when the scope below
    // turns out to be the one already shown.
    if (m_branchName)
        m_baseChoices.setChoice(*m_branchName, base);
    if (m_scope == GitDiffScope::branch(base))
        return;
    m_scope = GitDiffScope::branch(base);
    emit scopeChanged();
    emit navigationTitleChanged();
    reloadChangeTree();
    loadCommits();
}

void AppState::reloadChangeTree()
{
    // The state starts out as loading, so the first load emits nothing here; later ones replace
    // the shown tree at once.
    setChangeTreeState(ChangeTreeState::loading());
    const qint64 generation = ++m_loadGeneration;
    // Superseded loads are not cancelled: they run to their end and their result is dropped here.
    runInBackground(
        this,
        [folder = m_rootUrl, scope = m_scope, choices = m_baseChoices.all(), load = m_git.loadChangeSet] {
            // Runs on a pool thread, hence the captured copies instead of members. For a branch
            // scope the base is looked up anew: with the single choice "feature" to "dev", a
            // repository on "feature" is loaded against "dev", while one on "main" gets an empty
            // base.
            ScopedLoad loaded{scope, std::nullopt, {}};
            if (scope.kind == GitDiffScope::Kind::branch) {
                // Only a folder with choices pays for asking git the branch first.
                loaded.asked.base.clear();
                const std::optional<QString> root =
                    choices.isEmpty() ? std::nullopt
                                      : GitChangeSet::repositoryRoot(Paths::standardizedResolved(folder));
                if (root) {
                    loaded.branch = GitChangeSet::currentBranch(*root);
                    loaded.asked.base = choices.value(*loaded.branch);
                }
            }
            loaded.result = load(folder, loaded.asked);
            return loaded;
        },
        [generation](AppState *self, ScopedLoad loaded) {
            if (self->m_loadGeneration != generation)
                return;
            // The branch reported by the load itself wins. The one looked up for the base serves
            // only when the load found no repository.
            const std::optional<QString> branch =
                loaded.result.repository ? std::optional<QString>(loaded.result.repository->branchName)
                                         : loaded.branch;
            // The scope is settled before the tree is published, so that listeners of
            // changeTreeStateChanged find the scope the tree was loaded for.
            self->adoptLoadedScope(loaded.asked, branch);
            self->apply(loaded.result);
        });
}

void AppState::adoptLoadedScope(const GitDiffScope &asked, const std::optional<QString> &branch)
{
    // Worked out before m_branchName is overwritten; the first branch ever found counts as a
    // change too. The new name must be in place before loadCommits below, which picks its base by
    // it.
    const bool branchChanged = branch && branch != m_branchName;
    if (branch)
        m_branchName = branch;
    // Whoever else sets m_scope starts a new load, so for the latest load only the base of a
    // branch scope can differ here. The title does not mention the base, so no title signal is
    // needed.
    if (!(asked == m_scope)) {
        m_scope = asked;
        emit scopeChanged();
    }
    // The commits since the base: they were listed before the load said which branch it is.
    if (branchChanged && !m_baseChoices.all().isEmpty())
        loadCommits();
}

void AppState::apply(const GitChangeLoadResult &result)
{
    if (result.repository) {
        GitChangeContext context = *result.repository;
        // Taken from the configuration as it is now, since the setting may have changed while the
        // load was running.
        context.ignoresWhitespace = m_configuration.ignoresWhitespace;
        setChangeTreeState(ChangeTreeState::loaded(std::move(context)));
    } else {
        setChangeTreeState(ChangeTreeState::notRepository(result.notRepositoryMessage));
    }
}

void AppState::setChangeTreeState(ChangeTreeState state)
{
    if (m_changeTreeState == state)
        return;
    m_changeTreeState = std::move(state);
    emit changeTreeStateChanged();
    emit navigationTitleChanged();
}

void AppState::setCommits(QList<GitCommitSummary> commits)
{
    // An unchanged list emits nothing. A changed one may alter the title, since a commit scope can
    // take its title from this list.
    if (m_commits == commits)
        return;
    m_commits = std::move(commits);
    emit commitsChanged();
    emit navigationTitleChanged();
}
