/*
 * Holds the open project, the recent folders and the installer, and signals when they change.
 * Opening a folder ends in replaceProject, which swaps in a new state, updates the recent list in
 * memory and queues the matching store write before projectChanged goes out. Public openings
 * resolve the path first, while an initial folder goes straight in. A recent folder that has
 * vanished is forgotten through the same pair of memory change and queued write.
 */
#include "shell/appsession.h"

#include "navigation/filesystem.h"
#include "shell/appstate.h"
#include "shell/cliinstaller.h"

#include <QFileInfo>

namespace {

void deleteProjectLater(AppState *state)
{
    if (state)
        state->deleteLater();
}

} // namespace

AppSession::AppSession(QSettings &defaults, const std::optional<QString> &initialRootUrl, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_project(nullptr, &deleteProjectLater)
{
    if (initialRootUrl)
        replaceProject(*initialRootUrl);
}

AppSession::AppSession(QSettings &defaults, CLIInstaller *installer,
                       const std::optional<QString> &initialRootUrl,
                       const std::optional<RecentProjectsStore> &recentProjectsStore, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_project(nullptr, &deleteProjectLater)
    , m_recentProjectsStore(recentProjectsStore)
{
    // Loaded before the initial folder opens: replaceProject adds to this list, and a later load
    // would overwrite the addition.
    if (m_recentProjectsStore)
        m_recentProjects = m_recentProjectsStore->load();
    setCliInstaller(installer);
    if (initialRootUrl)
        replaceProject(*initialRootUrl);
}

AppSession::~AppSession()
{
    // No event loop may run after the session: the project goes with it.
    delete m_project.release();
}

void AppSession::openProject(const QString &folderUrl)
{
    replaceProject(FileSystem::standardizedResolvedPath(folderUrl));
}

bool AppSession::openRecentProject(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        forgetRecentProject(folder);
        return false;
    }
    openProject(folder);
    return true;
}

void AppSession::forgetRecentProject(const QString &folder)
{
    if (!m_recentProjectsStore)
        return;
    // The list changes at once for the views; the queued job works on its own copy of the store,
    // so the writer thread touches no member.
    setRecentProjects(RecentProjectsStore::removing(m_recentProjects, folder));
    m_recentProjectsWriter.post([store = *m_recentProjectsStore, folder] { store.forget(folder); });
}

void AppSession::setRecentProjects(const QStringList &folders)
{
    if (folders == m_recentProjects)
        return;
    m_recentProjects = folders;
    emit recentProjectsChanged();
}

void AppSession::setCliInstaller(CLIInstaller *installer)
{
    // Giving the current installer again must stop here: further down it would be deleted and then
    // used.
    if (m_cliInstaller == installer)
        return;
    if (m_cliInstaller) {
        // An installer that has since been given another parent survives this call, so its signals
        // must be cut off explicitly.
        disconnect(m_cliInstaller, nullptr, this, nullptr);
        if (m_cliInstaller->parent() == this)
            delete m_cliInstaller;
    }
    m_cliInstaller = installer;
    if (installer) {
        installer->setParent(this);
        installer->refresh();
        // The connection goes with either object, so it never keeps the session alive.
        connect(installer, &CLIInstaller::stateChanged, this, &AppSession::cliInstallerChanged);
    }
    emit cliInstallerChanged();
}

void AppSession::replaceProject(const QString &rootUrl)
{
    m_project.reset(new AppState(rootUrl, AppState::ConfigurationStore::standard(m_defaults)));
    if (m_recentProjectsStore) {
        setRecentProjects(RecentProjectsStore::adding(m_recentProjects, rootUrl));
        // Read afresh there, so that what another window of the application recorded stays.
        m_recentProjectsWriter.post([store = *m_recentProjectsStore, rootUrl] { store.record(rootUrl); });
    }
    emit projectChanged();
}
