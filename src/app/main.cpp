// Until the review window exists, the window lists the change set of the
// folder it was given.
#include "codeview/codeviewdevwindow.h"
#include "git/gitchangeset.h"
#include "navigation/filesystem.h"

#include <QApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QListWidget>
#include <QtConcurrent>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cendry"));
    // Ties the windows to the installed launcher entry (its icon, its name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("cendry"));
    // Developer mode: one code view with the unified review document of a folder's branch.
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--code-view")); at > 0)
        return runCodeViewDevWindow(app.arguments().value(at + 1, QDir::currentPath()));
    const QString folder =
        FileSystem::resolveRootDirectory(app.arguments(), QDir::currentPath()).value_or(QDir::currentPath());

    QListWidget list;
    list.setWindowTitle(QStringLiteral("Cendry — %1").arg(QDir(folder).dirName()));
    list.resize(900, 640);
    list.addItem(QStringLiteral("Loading…"));
    list.show();

    QFutureWatcher<GitChangeLoadResult> watcher;
    QObject::connect(&watcher, &QFutureWatcher<GitChangeLoadResult>::finished, &list, [&] {
        const GitChangeLoadResult result = watcher.result();
        list.clear();
        if (!result.isRepository()) {
            list.addItem(result.notRepositoryMessage);
            return;
        }
        const GitChangeContext &context = *result.repository;
        list.addItem(QStringLiteral("%1 — %2").arg(context.branchName,
                                                   context.baseRef.value_or(QStringLiteral("working tree"))));
        for (const GitChangedFile &file : context.files) {
            QString line = QStringLiteral("%1  %2").arg(file.status.name(), -12).arg(file.path);
            if (file.oldPath)
                line += QStringLiteral(" ← %1").arg(*file.oldPath);
            list.addItem(line);
        }
    });
    watcher.setFuture(
        QtConcurrent::run([folder] { return GitChangeSet::load(folder, GitDiffScope::branch()); }));
    return app.exec();
}
