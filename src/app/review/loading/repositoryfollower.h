#pragma once

#include "background/repositorywatcher.h"
#include "review/loading/followstatus.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class AppState;
class DocumentController;
class PaneState;

/// Keeps an open review in step with its repository while a coding agent works in it: the watcher
/// notices changes, the document controller refreshes the review in place, and the project state
/// publishes the refreshed change tree. Following can be paused for a still picture; changes
/// noticed meanwhile are remembered and brought in by one refresh when it resumes. Each load is
/// followed by one refresh, for what changed while it ran. Installed as
/// an event filter on the window, it re-checks the repository whenever the window is activated.
/// Main thread only.
class RepositoryFollower : public QObject {
    Q_OBJECT

public:
    /// `project` may be null (nothing publishes the refreshed change trees then).
    RepositoryFollower(PaneState &state, DocumentController &controller, AppState *project,
                       QObject *parent = nullptr);

    RepositoryWatcher &watcher() { return m_watcher; }
    const FollowStatus &status() const { return m_status; }
    bool isPaused() const { return m_status.isPaused; }
    /// Pausing keeps the review as it is; resuming brings in what changed meanwhile.
    void setPaused(bool paused);
    /// Looks for changes the watcher cannot see (beyond its limit, in folders it does not watch).
    void windowActivated();
    /// How many refreshes following has asked for.
    int refreshCount() const { return m_refreshCount; }

signals:
    void statusChanged();
    /// Following asked the controller for a refresh.
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repositoryChanged();
    void requestRefresh();
    void rewatch();
    void refreshApplied(const QStringList &changedPaths);
    void setStatus(const FollowStatus &status);

    PaneState &m_state;
    DocumentController &m_controller;
    QPointer<AppState> m_project;
    RepositoryWatcher m_watcher;
    FollowStatus m_status;
    QTimer m_rewatchTimer;
    int m_refreshCount = 0;
    bool m_hasLoaded = false;
};
