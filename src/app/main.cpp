// Until the application shell exists, the window opens the review of the folder it was given.
#include "codeview/codeviewdevwindow.h"
#include "comments/reviewcommentscontroller.h"
#include "navigation/filesystem.h"
#include "review/rootview.h"
#include "review/viewstatesaver.h"
#include "shell/appsession.h"
#include "theme/palette.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cendry"));
    // Ties the windows to the installed launcher entry (its icon, its name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("cendry"));
    // Developer mode: one code view with the unified review document of a folder's branch.
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--code-view")); at > 0)
        return runCodeViewDevWindow(app.arguments().value(at + 1, QDir::currentPath()));
    // Desktops without a colour-scheme setting Qt reads can still be looked at in the dark
    // appearance.
    if (app.arguments().contains(QStringLiteral("--appearance=dark")))
        QApplication::setPalette(Palette::widgetPalette(QApplication::palette(), Palette::Appearance::dark));
    const QString folder =
        FileSystem::resolveRootDirectory(app.arguments(), QDir::currentPath()).value_or(QDir::currentPath());

    QSettings defaults;
    AppSession session(defaults, FileSystem::standardizedResolvedPath(folder));
    auto *window = new RootView(*session.project());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1400, 900);
    window->show();
    const int status = app.exec();
    // Nothing the user wrote or collapsed may be lost on the way out.
    ReviewCommentsController::flushPendingSaves();
    ViewStateSaver::waitForPendingSaves();
    return status;
}
