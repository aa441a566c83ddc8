#pragma once

#include <QObject>

class ProjectWindowController;

/// Reacts to the application's own events: it brings the project window forward when the
/// application becomes active without a window in front, quits once the last window has closed,
/// ends every child process and waits for pending comment saves when quitting (however the quit
/// came), and writes the lifecycle log lines.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(ProjectWindowController &windows, QObject *parent = nullptr);

    /// The lines go to qInfo(); they are the application's only log output.
    static void logLastWindowClosed();
    static void logWillTerminate(int windowCount);

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void aboutToQuit();

    ProjectWindowController &m_windows;
};
