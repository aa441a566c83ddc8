#include "shell/appstate.h"

#include "background/backgroundtask.h"
#include "git/gitchangeset.h"

AppState::GitOperations AppState::GitOperations::standard()
{
    return {&GitChangeSet::load, &GitChangeSet::listCommits};
}

AppState::AppState(QString rootUrl, ConfigurationStore configurationStore, QObject *parent)
    : AppState(std::move(rootUrl), std::move(configurationStore), GitOperations::standard(), parent)
{
}

AppState::AppState(QString rootUrl, ConfigurationStore configurationStore, GitOperations git, QObject *parent)
    : QObject(parent)
    , m_rootUrl(std::move(rootUrl))
    , m_configurationStore(std::move(configurationStore))
    , m_git(std::move(git))
{
    m_configuration = m_configurationStore.load();
}

void AppState::setConfiguration(const AppConfiguration &configuration)
{
    const bool changed = m_configuration != configuration;
    m_configuration = configuration;
    m_configurationStore.save(m_configuration);
    if (changed)
        emit configurationChanged();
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
    if (changeTree.kind == ChangeTreeState::Kind::loaded && changeTree.context
        && changeTree.context->commitSummary)
        return *changeTree.context->commitSummary;
    for (const GitCommitSummary &commit : commits) {
        if (commit.sha == scope.ref)
            return commit.shortSHA + QStringLiteral("  ") + commit.subject;
    }
    return QStringLiteral("Commit %1").arg(scope.ref);
}

void AppState::loadChangeTreeIfNeeded()
{
    if (m_hasLoadedChangeTree)
        return;
    m_hasLoadedChangeTree = true;
    reloadChangeTree();
    // Scope changes and reloads keep the commit list; only a refresh that finds the branch
    // changed reads it again.
    loadCommits();
}

void AppState::loadCommits()
{
    const qint64 generation = ++m_commitsGeneration;
    runInBackground(
        this, [folder = m_rootUrl, list = m_git.listCommits] { return list(folder); },
        [generation](AppState *self, QList<GitCommitSummary> commits) {
            if (self->m_commitsGeneration == generation)
                self->setCommits(std::move(commits));
        });
}

bool AppState::adoptRefreshedChangeTree(const GitChangeLoadResult &result)
{
    if (m_changeTreeState.kind == ChangeTreeState::Kind::loading)
        return false;
    if (result.repository && !(result.repository->scope == m_scope))
        return false;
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
    if (scope == m_scope)
        return;
    m_scope = scope;
    emit scopeChanged();
    emit navigationTitleChanged();
    reloadChangeTree();
}

void AppState::reloadChangeTree()
{
    setChangeTreeState(ChangeTreeState::loading());
    const qint64 generation = ++m_loadGeneration;
    // Superseded loads are not cancelled: they run to their end and their result is dropped here.
    runInBackground(
        this,
        [folder = m_rootUrl, scope = m_scope, load = m_git.loadChangeSet] { return load(folder, scope); },
        [generation](AppState *self, GitChangeLoadResult result) {
            if (self->m_loadGeneration == generation)
                self->apply(result);
        });
}

void AppState::apply(const GitChangeLoadResult &result)
{
    if (result.repository)
        setChangeTreeState(ChangeTreeState::loaded(*result.repository));
    else
        setChangeTreeState(ChangeTreeState::notRepository(result.notRepositoryMessage));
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
    if (m_commits == commits)
        return;
    m_commits = std::move(commits);
    emit commitsChanged();
    emit navigationTitleChanged();
}
