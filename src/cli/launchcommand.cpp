// Without a command, the tool starts the Cendry application on a folder and returns at once, so that
// "cendry ." in a terminal opens the review of the project the terminal is in.
#include "launchcommand.h"

#include "clicommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>

extern char **environ;

namespace Cli {

namespace {

QString launchUsageLine()
{
    return QStringLiteral("usage: %1 [--] [FOLDER]").arg(programName());
}

// The application executable beside this tool. The installed `cendry` command is a link to the tool,
// so the tool's own path is taken with every link resolved.
QString applicationPath()
{
    const QString tool = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QFileInfo(tool).dir().filePath(QStringLiteral("Cendry"));
}

// Every process the tool starts on its own goes through here: in a new session, so that closing the
// terminal does not end it, with its standard streams on /dev/null and nothing waited for.
std::optional<QString> spawnDetached(const QString &program, const QStringList &arguments,
                                     const QString &workingDirectory)
{
    QList<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return std::nullopt;
}

} // namespace

QString fullUsage()
{
    return launchUsageLine() + QLatin1Char('\n') + generalUsage()
           + QStringLiteral(
                 "\n\nWithout a command, %1 opens FOLDER (default: the current folder) in the "
                 "Cendry application and returns at once.\nCendry installs this tool as the cendry "
                 "command.")
                 .arg(programName());
}

int runLaunch(const QStringList &arguments)
{
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, launchUsageLine()))
            return 2;
    }
    // A lone word that is no folder was more likely meant as a command.
    if (folderArgument && !folderArgument->contains(QLatin1Char('/')) && !QFileInfo::exists(*folderArgument))
        return usageError(QStringLiteral("no such command or folder: %1").arg(*folderArgument), fullUsage());
    const std::optional<QString> folder = existingFolder(folderArgument.value_or(QStringLiteral(".")));
    if (!folder)
        return 2;

    const QString application = applicationPath();
    const QFileInfo info(application);
    if (!info.isFile() || !info.isExecutable()) {
        printErr(QStringLiteral("cendry: the Cendry application is not beside this tool (looked for %1)")
                     .arg(application));
        return 1;
    }
    if (const std::optional<QString> failure = spawnDetached(application, {*folder}, *folder)) {
        printErr(QStringLiteral("cendry: could not start %1: %2").arg(application, *failure));
        return 1;
    }
    return 0;
}

} // namespace Cli
