#pragma once

#include "shell/cliinstaller.h"

#include <QMetaObject>
#include <QObject>

class AppSession;
class QAction;
class QMenuBar;

/// The application's menu commands: opening a project folder, installing the `cendry` command, the
/// code font size, the file navigator and moving between files, hiding whitespace changes, and closing or
/// quitting. Their titles and enabled states follow the session and its installer. Closing and quitting are
/// requests: the window controller asks first when they would lose what the user wrote.
class AppCommands : public QObject {
    Q_OBJECT

public:
    explicit AppCommands(AppSession &session, QObject *parent = nullptr);

    /// File, View and Help menus; on macOS the installer, About and Quit items move into the
    /// application menu.
    void addMenus(QMenuBar *menuBar);

    QAction *openProjectFolder() const { return m_openProjectFolder; }
    QAction *installCommandLineTool() const { return m_installCommandLineTool; }
    QAction *increaseFontSize() const { return m_increaseFontSize; }
    QAction *decreaseFontSize() const { return m_decreaseFontSize; }
    QAction *actualSize() const { return m_actualSize; }
    QAction *showFileNavigator() const { return m_showFileNavigator; }
    QAction *goToFile() const { return m_goToFile; }
    QAction *nextFile() const { return m_nextFile; }
    QAction *previousFile() const { return m_previousFile; }
    QAction *nextUnreviewedFile() const { return m_nextUnreviewedFile; }
    /// Checkable; shows and sets the open project's whitespace choice.
    QAction *hideWhitespaceChanges() const { return m_hideWhitespaceChanges; }
    QAction *closeWindow() const { return m_closeWindow; }
    QAction *quit() const { return m_quit; }

    /// The installer item's title in the installer's state.
    static QString installerTitle(const CLIInstaller::State &state);
    /// Whether the installer item can be chosen: the tool is installable or the last try failed.
    static bool installerEnabled(const CLIInstaller::State &state);

signals:
    /// "Open Project Folder…" was chosen.
    void openProjectFolderRequested();
    /// "Close Window" was chosen while the window was active; whoever owns it closes it.
    void closeWindowRequested(QWidget *window);
    /// "Quit Cendry" was chosen; whoever owns the windows decides whether to quit.
    void quitRequested();

private:
    void updateInstaller();
    void updateProjectCommands();
    void install();
    void changeFontSize(double (*next)(double));
    void updateFileNavigatorTick();
    void setHidesWhitespaceChanges(bool hidden);
    void followProjectConfiguration();

    AppSession &m_session;
    QMetaObject::Connection m_projectNavigator;
    QAction *m_openProjectFolder = nullptr;
    QAction *m_installCommandLineTool = nullptr;
    QAction *m_increaseFontSize = nullptr;
    QAction *m_decreaseFontSize = nullptr;
    QAction *m_actualSize = nullptr;
    QAction *m_showFileNavigator = nullptr;
    QAction *m_goToFile = nullptr;
    QAction *m_nextFile = nullptr;
    QAction *m_previousFile = nullptr;
    QAction *m_nextUnreviewedFile = nullptr;
    QAction *m_hideWhitespaceChanges = nullptr;
    QMetaObject::Connection m_configurationConnection;
    QAction *m_closeWindow = nullptr;
    QAction *m_about = nullptr;
    QAction *m_quit = nullptr;
};
