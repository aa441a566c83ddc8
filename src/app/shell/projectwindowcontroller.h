#pragma once

#include "shell/approotview.h"
#include "shell/closeconfirmation.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class AppCommands;
class AppSession;
class QFileDialog;
class QMainWindow;
class QScreen;

/// Owns the one project window of the run: creates it on the visible screen with the application's
/// root view and menus, brings it to the front, and runs the folder chooser that opens projects.
/// Lives on the main thread.
class ProjectWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr QSize minimumWindowSize{1060, 520};
    /// The window's frame when there is no screen.
    static constexpr QRect fallbackFrame{0, 0, 1280, 760};

    ProjectWindowController(AppSession &session, AppRootView::ReviewFactory reviewFactory,
                            QObject *parent = nullptr);
    ~ProjectWindowController() override;

    /// The project window; null before it is created and after it closed.
    QMainWindow *projectWindow() const;
    AppRootView *rootView() const;
    AppCommands *commands() const { return m_commands; }
    /// The folder chooser while it is shown, else null.
    QFileDialog *folderChooser() const;
    /// What asks before the user's close of the project window or quit loses what they wrote.
    CloseConfirmation &closeConfirmation() { return m_closeConfirmation; }

    /// Creates the project window if there is none; otherwise brings it forward.
    void openProjectWindowIfNeeded();
    /// Brings a window of the application to the front on the next turn of the event loop, trying
    /// again every 100 ms up to `retries` times while it is not on screen yet.
    void revealProjectWindow(int retries);
    /// Shows the folder chooser (on the project window, when there is one) and opens the chosen
    /// folder; cancelling changes nothing.
    void chooseProjectFolder();
    /// The user's close of a window: the project window closes once the close confirmation agrees.
    void closeWindow(QWidget *window);
    /// The user's quit: the application quits once the close confirmation agrees.
    void quit();

    /// The frame a new project window gets: the screen's available area, or the fallback frame.
    static QRect windowFrame(const QScreen *screen);

signals:
    /// The project window closed and is forgotten.
    void projectWindowClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void revealProjectWindowNow(int retriesRemaining);
    void fitFrameToScreen();
    void openChosenFolder(const QString &folder);
    void showOpenedFolder(const QString &folder);
    void projectWindowClosing();

    AppSession &m_session;
    AppRootView::ReviewFactory m_reviewFactory;
    AppCommands *m_commands = nullptr;
    QPointer<QMainWindow> m_window;
    // A closed window is deleted once control is back in the event loop; the controller deletes it
    // when it goes first, so that no window outlives the session whose state it shows.
    QPointer<QMainWindow> m_closedWindow;
    QPointer<QFileDialog> m_chooser;
    bool m_frameFitted = false;
    CloseConfirmation m_closeConfirmation;
    bool m_sessionEnding = false;
};
