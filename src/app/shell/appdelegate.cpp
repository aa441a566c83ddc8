#include "shell/appdelegate.h"

#include "background/viewstatesavequeue.h"
#include "comments/reviewcommentscontroller.h"
#include "process/childprocess.h"
#include "shell/projectwindowcontroller.h"

#include <QApplication>
#include <QWindow>
#include <cstdlib>

namespace {

// How long a child process has to end on its own once the application quits before it is killed.
// Our children keep nothing worth more: a highlighter worker or a language service holds no
// state, and a git command only reads.
constexpr int childGraceMs = 500;

void endChildProcesses()
{
    ChildProcess::endAll(childGraceMs);
}

} // namespace

AppDelegate::AppDelegate(ProjectWindowController &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::applicationStateChanged);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::logLastWindowClosed);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::aboutToQuit);
    // The program can also end by exit() from anywhere, without a quit: the platform does so when
    // the display goes away. Its children end then too.
    static const bool endsChildrenAtExit = std::atexit(&endChildProcesses) == 0;
    Q_UNUSED(endsChildrenAtExit);
}

void AppDelegate::logLastWindowClosed()
{
    qInfo("Vantrel lifecycle: last window closed — terminating");
}

void AppDelegate::logWillTerminate(int windowCount)
{
    qInfo("Vantrel lifecycle: applicationWillTerminate (windows=%d)", windowCount);
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    // Coming back to the application (for example through the dock or the task bar) with no window
    // in front shows the project window; a window the user picked keeps the focus.
    if (state == Qt::ApplicationActive && !QApplication::activeWindow())
        m_windows.revealProjectWindow(2);
}

void AppDelegate::aboutToQuit()
{
    int open = 0;
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        open += window->isVisible() ? 1 : 0;
    logWillTerminate(open);
    // First, so that the threads still waiting for a child (a hung highlighter worker among them)
    // are free again by the time the application's end waits for them, and nothing started later
    // outlives it.
    endChildProcesses();
    // Nothing the user wrote or collapsed may be lost on the way out.
    ReviewCommentsController::flushPendingSaves();
    ViewStateSaveQueue::waitForPendingSaves();
}
