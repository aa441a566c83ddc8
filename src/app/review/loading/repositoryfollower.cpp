#include "review/loading/repositoryfollower.h"

#include "review/loading/documentcontroller.h"
#include "review/panestate.h"
#include "shell/appstate.h"

#include <QEvent>

RepositoryFollower::RepositoryFollower(PaneState &state, DocumentController &controller, AppState *project,
                                       QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_controller(controller)
    , m_project(project)
{
    // Entries and the load state change together; the targets are worked out once for both.
    m_rewatchTimer.setSingleShot(true);
    m_rewatchTimer.setInterval(0);
    connect(&m_rewatchTimer, &QTimer::timeout, this, &RepositoryFollower::rewatch);
    connect(&m_state, &PaneState::reviewChanged, &m_rewatchTimer, qOverload<>(&QTimer::start));
    connect(&m_state, &PaneState::loadStateChanged, &m_rewatchTimer, qOverload<>(&QTimer::start));

    connect(&m_watcher, &RepositoryWatcher::changed, this, &RepositoryFollower::repositoryChanged);
    connect(&m_controller, &DocumentController::refreshApplied, this, &RepositoryFollower::refreshApplied);
    connect(&m_controller, &DocumentController::changeTreeRefreshed, this,
            [this](const GitChangeLoadResult &changeTree) {
                if (m_project)
                    m_project->adoptRefreshedChangeTree(changeTree);
            });
    connect(&m_controller, &DocumentController::reviewLoaded, this, [this] {
        // The first load is the review itself; later ones replaced it (another branch, say).
        if (m_hasLoaded) {
            FollowStatus status = m_status;
            status.lastChange = QStringLiteral("Review reloaded");
            status.updatedAt = QDateTime::currentDateTime();
            setStatus(status);
        }
        m_hasLoaded = true;
        // The watcher sees changes only from the moment it is in place: one refresh right after
        // a load brings in what changed while the review loaded, and leaves the stamp of the
        // repository that later refreshes compare with to read only the work tree again.
        if (!m_status.isPaused)
            m_controller.refresh(m_project ? std::optional<GitDiffScope>(m_project->scope()) : std::nullopt);
    });
    m_rewatchTimer.start();
}

void RepositoryFollower::setPaused(bool paused)
{
    if (m_status.isPaused == paused)
        return;
    FollowStatus status = m_status;
    status.isPaused = paused;
    const bool catchUp = !paused && status.hasWaitingChanges;
    status.hasWaitingChanges = false;
    setStatus(status);
    if (catchUp)
        requestRefresh();
}

void RepositoryFollower::windowActivated()
{
    m_watcher.recheck();
}

bool RepositoryFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        windowActivated();
    return QObject::eventFilter(watched, event);
}

void RepositoryFollower::repositoryChanged()
{
    if (!m_status.isPaused) {
        requestRefresh();
        return;
    }
    FollowStatus status = m_status;
    status.hasWaitingChanges = true;
    setStatus(status);
}

void RepositoryFollower::requestRefresh()
{
    ++m_refreshCount;
    m_controller.refresh(m_project ? std::optional<GitDiffScope>(m_project->scope()) : std::nullopt);
    emit refreshRequested();
}

void RepositoryFollower::rewatch()
{
    const QString &root = m_controller.rootUrl();
    if (root.isEmpty())
        return;
    QStringList changed;
    changed.reserve(m_state.loadedEntries().size());
    for (const ChangeSetDocument::Entry &entry : m_state.loadedEntries())
        changed.append(entry.file.url);
    m_watcher.setRepository(root, changed);
}

void RepositoryFollower::refreshApplied(const QStringList &changedPaths)
{
    if (changedPaths.isEmpty())
        return;
    FollowStatus status = m_status;
    status.lastChange = FollowStatus::changedFilesText(changedPaths.size());
    status.updatedAt = QDateTime::currentDateTime();
    setStatus(status);
}

void RepositoryFollower::setStatus(const FollowStatus &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}
