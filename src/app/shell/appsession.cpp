/*
 * Holds the one open project and swaps it through replaceProject(), where both the initial folder
 * and later choices end up.
 */
#include "shell/appsession.h"

#include "navigation/filesystem.h"
#include "shell/appstate.h"

namespace {

// Deferred deletion keeps the old state valid for slots still running on it.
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

AppSession::~AppSession()
{
    // No event loop may run after the session: the project goes with it.
    delete m_project.release();
}

void AppSession::openProject(const QString &folderUrl)
{
    replaceProject(FileSystem::standardizedResolvedPath(folderUrl));
}

void AppSession::setCliInstaller(CLIInstaller *installer)
{
    if (m_cliInstaller == installer)
        return;
    m_cliInstaller = installer;
    emit cliInstallerChanged();
}

void AppSession::replaceProject(const QString &rootUrl)
{
    // The new state is stored before the old one is released, so project() is already current when
    // the signal goes out.
    m_project.reset(new AppState(rootUrl, AppState::ConfigurationStore::standard(m_defaults)));
    emit projectChanged();
}
