#include "review/rootview.h"
#include "shell/appdelegate.h"
#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/cliinstaller.h"
#include "shell/commentspaneselftest.h"
#include "shell/projectwindowcontroller.h"
#include "shell/settingslocation.h"
#include "shell/startuparguments.h"
#include "shell/startupprefetch.h"
#include "shell/terminationsignals.h"
#include "theme/palette.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

// What the project window shows for an open project.
QWidget *makeReview(AppState &project, QWidget *parent)
{
    return new RootView(project, parent);
}

} // namespace

int main(int argc, char *argv[])
{
    // Reading a repository must not take its index lock: `git status` would otherwise rewrite the
    // index while it reads, which the review's repository watcher takes for a change (a refresh
    // that causes the next), and an agent's own git command could find the lock taken. Set before
    // any thread runs git.
    qputenv("GIT_OPTIONAL_LOCKS", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cendry"));
    QApplication::setApplicationVersion(QStringLiteral(CENDRY_VERSION));
    // Settings live under the application's identifier (app.cendry.Cendry on macOS).
    QApplication::setOrganizationName(QStringLiteral("Cendry"));
    QApplication::setOrganizationDomain(QStringLiteral("cendry.app"));
    // Ties the windows to the installed launcher entry (its icon, its name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("cendry"));

    const StartupArguments startup = StartupArguments::parse(app.arguments(), QDir::currentPath());
    if (startup.runsCommentsPaneSelfTest) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CommentsPaneSelfTest::run(out, err);
    }
    // Desktops without a colour-scheme setting Qt reads can still be looked at in the dark
    // appearance.
    if (app.arguments().contains(QStringLiteral("--appearance=dark")))
        Palette::applyDarkAppearanceToApplication();
    else
        Palette::applyDesktopAppearanceToApplication();

    // Before the first QSettings: it must find a file it can read and replace safely.
    const SettingsLocation settingsLocation;
    if (const std::optional<QString> &problem = settingsLocation.problem())
        std::fprintf(stderr, "Cendry: settings are kept for this run only: %s\n", qPrintable(*problem));

    // Ending by a signal quits as the menu does, so that no child process outlives the application.
    TerminationSignals terminationSignals;
    QSettings defaults;
    // The review is read while the window is made, rather than once it is there.
    if (startup.projectFolder)
        StartupPrefetch::start(*startup.projectFolder,
                               AppState::ConfigurationStore::standard(defaults).load().diffLayout);
    AppSession session(defaults, new CLIInstaller, startup.projectFolder, RecentProjectsStore());
    ProjectWindowController windows(session, &makeReview);
    AppDelegate delegate(windows);
    // The window is made once the event loop runs.
    QTimer::singleShot(0, &windows, &ProjectWindowController::openProjectWindowIfNeeded);
    const int status = app.exec();
    StartupPrefetch::reset(); // a read nobody took ends before the statics it uses
    return status;
}
