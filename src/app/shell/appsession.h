#pragma once

#include "foundation/serialqueue.h"
#include "settings/recentprojectsstore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppState;
class CLIInstaller;
class QSettings;

/// What the application has open: at most one project, replaced by each folder the user opens, and
/// the folders opened last. One per run, on the main thread.
class AppSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState *project READ project NOTIFY projectChanged)

public:
    /// Opens the initial folder, when given, exactly as given (the launch has already resolved it).
    /// Project states keep their configuration in `defaults`, which must outlive the session.
    explicit AppSession(QSettings &defaults, const std::optional<QString> &initialRootUrl = std::nullopt,
                        QObject *parent = nullptr);
    /// The application's session: adopts the installer and refreshes it, so that its state reflects
    /// the file system before any view is shown, then opens the initial folder as above. With a
    /// store of recent projects, every folder it opens, the initial one too, is recorded there.
    AppSession(QSettings &defaults, CLIInstaller *installer, const std::optional<QString> &initialRootUrl,
               const std::optional<RecentProjectsStore> &recentProjectsStore = std::nullopt,
               QObject *parent = nullptr);
    ~AppSession() override;

    /// The open project; null while none is open.
    AppState *project() const { return m_project.get(); }

    /// Replaces the project with a new state for the folder, standardised with symbolic links
    /// resolved; choosing the open folder again also starts afresh.
    void openProject(const QString &folderUrl);

    /// The folders opened last, most recent first, as the store held them at the start of the run
    /// with what this run opened since; empty without a store.
    const QStringList &recentProjects() const { return m_recentProjects; }
    /// Opens the folder of a recent project as `openProject` does; when it is no longer a folder,
    /// forgets it instead and returns false.
    bool openRecentProject(const QString &folder);
    /// Takes the folder out of the recent projects.
    void forgetRecentProject(const QString &folder);

    /// The command-line tool installer the session keeps for the run; null until one is given.
    CLIInstaller *cliInstaller() const { return m_cliInstaller; }
    /// Keeps the installer for the run: the session becomes its owner, refreshes it at once and
    /// forwards its state changes as cliInstallerChanged(). A previous installer the session owns
    /// goes away.
    void setCliInstaller(CLIInstaller *installer);

signals:
    void projectChanged();
    /// The installer was replaced or its state changed; views that follow only the session (the
    /// menus) update from here.
    void cliInstallerChanged();
    void recentProjectsChanged();

private:
    void replaceProject(const QString &rootUrl);
    void setRecentProjects(const QStringList &folders);

    QSettings &m_defaults;
    // The previous project goes away once control returns to the event loop, so that observers
    // reacting to projectChanged never hold a dangling pointer.
    std::unique_ptr<AppState, void (*)(AppState *)> m_project;
    CLIInstaller *m_cliInstaller = nullptr;
    std::optional<RecentProjectsStore> m_recentProjectsStore;
    QStringList m_recentProjects;
    // One writer at a time, in the order of the changes, off the main thread (a write waits for
    // the disk); the session waits for the last one as it goes.
    SerialQueue m_recentProjectsWriter{QStringLiteral("RecentProjectsWriter")};
};
