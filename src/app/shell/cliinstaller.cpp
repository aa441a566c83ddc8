/*
 * Puts a symbolic link to the bundled tool at the configured destination and reports progress as a
 * state. refresh derives the state from the disk; install accepts only the available state and
 * does its work on a pool thread, either renaming a new link into place or, when the folder is not
 * writable, running a shell command with administrator rights. The outcome is an optional error
 * text, where none means success. finishInstall then looks at the disk again before the state
 * becomes installed.
 */
#include "shell/cliinstaller.h"

#include "background/backgroundtask.h"
#include "process/processrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const QString unavailableMessage =
    QStringLiteral("The command line tool is not included in this build of Cendry.");
const QString unverifiedMessage =
    QStringLiteral("The command was installed, but Cendry could not verify it.");
const QString cancelledMessage = QStringLiteral("Administrator authorization was cancelled.");

// Paths are bytes on disk; the file system's own encoding turns them into text and back.
fs::path nativePath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromNative(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The target text of a symbolic link, unresolved; none when the path is no link or cannot be read.
std::optional<QString> linkTarget(const QString &path)
{
    // symlink_status looks at the entry itself without following it. Its error needs no check of
    // its own, because a failed lookup is not reported as a link and ends in the same empty
    // result.
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(nativePath(path), error)))
        return std::nullopt;
    const fs::path target = fs::read_symlink(nativePath(path), error);
    if (error)
        return std::nullopt;
    return fromNative(target);
}

QString parentFolder(const QString &path)
{
    return QFileInfo(path).path();
}

QString failure(const QString &what, const QString &path, const std::error_code &error)
{
    return QStringLiteral("Could not %1 %2: %3.").arg(what, path, QString::fromStdString(error.message()));
}

// The command is only ever a link: a file, folder or device of that name is someone else's and is
// never replaced. A link of any kind goes itself; what it points at stays untouched.
std::optional<QString> refusalToReplace(const QString &destination)
{
    // lstat describes the link and not its target. A failed call, as for a missing entry, counts
    // as no refusal; a real obstacle then shows up in the installation steps.
    struct stat entry {};
    if (::lstat(QFile::encodeName(destination).constData(), &entry) != 0 || S_ISLNK(entry.st_mode))
        return std::nullopt;
    const QString kind = S_ISREG(entry.st_mode)   ? QStringLiteral("file")
                         : S_ISDIR(entry.st_mode) ? QStringLiteral("folder")
                                                  : QStringLiteral("special file");
    return QStringLiteral("%1 is a %2, not a link: Cendry replaces only a link there. Move it away to "
                          "install the command.")
        .arg(destination, kind);
}

} // namespace

CLIInstaller::CLIInstaller(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

CLIInstaller::CLIInstaller(QObject *parent)
    : CLIInstaller(Options{}, parent)
{
}

CLIInstaller::~CLIInstaller() = default;

QString CLIInstaller::toolPath() const
{
    if (!m_options.toolPath.isEmpty())
        return m_options.toolPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cendry-cli"));
}

void CLIInstaller::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void CLIInstaller::refresh()
{
    // The tool is checked first, since without it an existing link is of no use. The state is
    // worked out without regard to the previous one, so this also leads out of failed.
    const QFileInfo tool(toolPath());
    if (!tool.isFile() || !tool.isExecutable())
        setState(State::unavailable(unavailableMessage));
    else if (installedCommandMatchesCurrentApp())
        setState(State::installed());
    else
        setState(State::available(commandExistsAtDestination()));
}

bool CLIInstaller::installedCommandMatchesCurrentApp() const
{
    const std::optional<QString> target = linkTarget(m_options.destination);
    if (!target)
        return false;
    // A relative target counts from the folder of the link. For a link /opt/bin/tool with the
    // target ../lib/cli this gives /opt/bin/../lib/cli, which cleanPath shortens to /opt/lib/cli.
    const QString path = target->startsWith(QLatin1Char('/'))
                             ? *target
                             : parentFolder(m_options.destination) + QLatin1Char('/') + *target;
    const QString resolved = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; without the first test a dangling
    // link would match a missing tool.
    return !resolved.isEmpty() && resolved == QFileInfo(toolPath()).canonicalFilePath();
}

bool CLIInstaller::commandExistsAtDestination() const
{
    // A dangling link occupies the destination too.
    return QFileInfo::exists(m_options.destination) || linkTarget(m_options.destination).has_value();
}

void CLIInstaller::install()
{
    // Any other state is turned away, so a second call while the state is installing starts
    // nothing.
    if (m_state.kind != State::Kind::available)
        return;
    setState(State::installing());
    const QString source = toolPath();
    const QString destination = m_options.destination;
    const ProcessRunner runner =
        m_options.privilegedRunner ? m_options.privilegedRunner : ProcessRunner(&CLIInstaller::runProcess);
    // A refresh during the installation can set the state back to available and let another one
    // start. Only the latest may then report its outcome.
    const quint64 generation = ++m_installGeneration;
    runInBackground(
        this, [source, destination, runner] { return install(source, destination, runner); },
        [generation](CLIInstaller *self, const std::optional<QString> &failure) {
            if (self->m_installGeneration == generation)
                self->finishInstall(failure);
        });
}

void CLIInstaller::installOrRetry()
{
    // install ignores the failed state, so refresh has to turn it into available first. If the
    // link has become right in the meantime, the state is installed and install does nothing.
    if (m_state.kind == State::Kind::failed)
        refresh();
    install();
}

void CLIInstaller::finishInstall(const std::optional<QString> &failure)
{
    if (failure) {
        setState(State::failed(*failure));
        return;
    }
    // Success of the commands is not taken as proof: the link must really lead to this tool.
    // Listeners may briefly see what refresh found before failed replaces it.
    refresh();
    if (m_state.kind != State::Kind::installed)
        setState(State::failed(unverifiedMessage));
}

std::optional<QString> CLIInstaller::install(const QString &source, const QString &destination,
                                             const ProcessRunner &privilegedRunner)
{
    // Checked ahead of both ways of installing, because the rename and the forced ln would each
    // replace an ordinary file without asking.
    if (std::optional<QString> refused = refusalToReplace(destination))
        return refused;
    // A missing folder is not writable: the privileged path creates it.
    if (::access(QFile::encodeName(parentFolder(destination)).constData(), W_OK) == 0)
        return replaceSymlink(source, destination);

    const QStringList commandLine = privilegedCommandLine(privilegedShellCommand(source, destination));
    const ProcessOutcome outcome = privilegedRunner(commandLine.first(), commandLine.mid(1));
    // A program that did not start has no exit status to judge, so its launch error is returned
    // before the status is looked at.
    if (!outcome.started)
        return outcome.launchError;
    if (outcome.exitStatus == 0)
        return std::nullopt;
    return privilegedFailureMessage(outcome.standardError);
}

std::optional<QString> CLIInstaller::replaceSymlink(const QString &source, const QString &destination)
{
    std::error_code error;
    const QString parent = parentFolder(destination);
    // An existing folder is no error here, so the step also serves the usual case where nothing
    // has to be created.
    fs::create_directories(nativePath(parent), error);
    if (error)
        return failure(QStringLiteral("create the folder"), parent, error);

    // The new link is made beside the old entry and renamed over it, so that the command never
    // goes missing and a rename replaces only the entry itself, never what an old link points at.
    const QString temporary = parent + QStringLiteral("/.cendry-installing-")
                              + QString::number(QRandomGenerator::global()->generate64(), 36);
    fs::create_symlink(nativePath(source), nativePath(temporary), error);
    if (error)
        return failure(QStringLiteral("create the link"), destination, error);
    fs::rename(nativePath(temporary), nativePath(destination), error);
    if (error) {
        // The clean-up gets an error code of its own, so that it cannot overwrite the rename error
        // reported below.
        std::error_code ignored;
        fs::remove(nativePath(temporary), ignored);
        return failure(QStringLiteral("create the link"), destination, error);
    }
    return std::nullopt;
}

QString CLIInstaller::shellQuoted(const QString &path)
{
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds a
    // double-quoted quote and opens it again: it's becomes 'it'"'"'s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString CLIInstaller::privilegedShellCommand(const QString &source, const QString &destination)
{
    // The && keeps ln from running when the folder could not be made. With -n an old link to a
    // folder is replaced itself; without it the new link would land inside that folder. The single
    // arg call leaves a %1 within a path as it is.
    return QStringLiteral("/bin/mkdir -p %1 && /bin/ln -sfn %2 %3")
        .arg(shellQuoted(parentFolder(destination)), shellQuoted(source), shellQuoted(destination));
}

QString CLIInstaller::administratorScript(const QString &shellCommand)
{
    QString literal = shellCommand;
    // Backslashes must be doubled before the quotes are escaped. In this order a"b becomes a\"b;
    // the other way round the added backslash would be doubled as well, and the quote would end
    // the script's string.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("do shell script \"%1\" with administrator privileges").arg(literal);
}

QStringList CLIInstaller::privilegedCommandLine(const QString &shellCommand)
{
#ifdef Q_OS_MACOS
    return {QStringLiteral("/usr/bin/osascript"), QStringLiteral("-e"), administratorScript(shellCommand)};
#else
    // sh receives the command as one argument, so the quoting of the paths is enough here; the
    // AppleScript form needs a further layer of escaping.
    return {QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), shellCommand};
#endif
}

// Every child process of the installer starts here, through the one process layer, so that a
// request for administrator rights still waiting when the application quits ends with it.
CLIInstaller::ProcessOutcome CLIInstaller::runProcess(const QString &program, const QStringList &arguments)
{
    ProcessCommand invocation;
    invocation.program = QFile::encodeName(program);
    for (const QString &argument : arguments)
        invocation.arguments.append(argument.toLocal8Bit());
    ::ProcessRunner::Options options;
    options.outputLimit = 0; // only the status and the error text tell anything
    const ::ProcessRunner::Result run = ::ProcessRunner::run(invocation, options);
    ProcessOutcome outcome;
    if (!run.started) {
        outcome.launchError = QStringLiteral("%1 could not be started: %2").arg(program, run.startError);
        return outcome;
    }
    outcome.started = true;
    // A process that ended other than by exiting has no exit code; -1 makes install treat it as a
    // failure, since only 0 means success.
    outcome.exitStatus = run.exit.kind == ProcessExit::Kind::exited ? run.exit.code : -1;
    outcome.standardError = run.standardError;
    return outcome;
}

QString CLIInstaller::privilegedFailureMessage(const QByteArray &standardError)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are decoded as they are converted to QString, so hasError can be asked only
    // afterwards. Output that is blank or not valid UTF-8 gives no usable reason and falls back to
    // the cancelled message.
    const QString text = QString(decoder.decode(standardError)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return cancelledMessage;
    return text;
}
