#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class AppState;
class CLIInstaller;
class QSettings;

/// What the application has open: at most one project, replaced by each folder the user opens.
/// One per run, on the main thread.
class AppSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState *project READ project NOTIFY projectChanged)

public:
    /// Opens the initial folder, when given, exactly as given (the launch has already resolved it).
    /// Project states keep their configuration in `defaults`, which must outlive the session.
    explicit AppSession(QSettings &defaults, const std::optional<QString> &initialRootUrl = std::nullopt,
                        QObject *parent = nullptr);
    ~AppSession() override;

    /// The open project; null while none is open.
    AppState *project() const { return m_project.get(); }

    /// Replaces the project with a new state for the folder, standardised with symbolic links
    /// resolved; choosing the open folder again also starts afresh.
    void openProject(const QString &folderUrl);

    /// The command-line tool installer the session keeps for the run; null until one is given.
    CLIInstaller *cliInstaller() const { return m_cliInstaller; }
    /// Keeps the installer for the run. The installer is made by the launch with the session as its
    /// QObject parent, so the session owns it; its change notifications reach the session's
    /// observers through whatever the launch connects to cliInstallerChanged().
    void setCliInstaller(CLIInstaller *installer);

signals:
    void projectChanged();
    void cliInstallerChanged();

private:
    void replaceProject(const QString &rootUrl);

    QSettings &m_defaults;
    // The previous project goes away once control returns to the event loop, so that observers
    // reacting to projectChanged never hold a dangling pointer.
    std::unique_ptr<AppState, void (*)(AppState *)> m_project;
    CLIInstaller *m_cliInstaller = nullptr;
};
