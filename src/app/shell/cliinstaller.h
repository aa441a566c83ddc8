#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// Makes the command-line tool shipped beside the application reachable as the `cendry` command,
/// by a symbolic link at the destination (normally "/usr/local/bin/cendry"), asking for
/// administrator rights when the destination's folder is not writable. Only a link is ever replaced
/// there (itself, never what it points at): a file, folder or device of that name is refused with a
/// reason. Lives on the main thread.
class CLIInstaller : public QObject {
    Q_OBJECT

public:
    /// What the installer currently knows.
    struct State {
        enum class Kind { available, unavailable, failed, installed, installing };
        Kind kind = Kind::available;
        bool existingCommand = false; // available: something else occupies the destination
        QString message;              // unavailable and failed: the reason

        static State available(bool existingCommand) { return {Kind::available, existingCommand, {}}; }
        static State unavailable(const QString &message) { return {Kind::unavailable, false, message}; }
        static State failed(const QString &message) { return {Kind::failed, false, message}; }
        static State installed() { return {Kind::installed, false, {}}; }
        static State installing() { return {Kind::installing, false, {}}; }

        bool operator==(const State &) const = default;
    };

    /// How one run of a child process ended.
    struct ProcessOutcome {
        bool started = false;
        QString launchError; // when it did not start
        int exitStatus = -1;
        QByteArray standardError;
    };
    /// Runs a program with arguments to its end (on a background thread).
    using ProcessRunner = std::function<ProcessOutcome(const QString &program, const QStringList &arguments)>;

    struct Options {
        QString destination = QStringLiteral("/usr/local/bin/cendry");
        /// The tool to link to; empty: `cendry-cli` beside the running executable.
        QString toolPath;
        /// Runs the privileged installation; empty: the system's own (pkexec, or osascript on macOS).
        ProcessRunner privilegedRunner;
    };

    /// The initial state is available(existingCommand: false) until the first refresh().
    explicit CLIInstaller(Options options, QObject *parent = nullptr);
    explicit CLIInstaller(QObject *parent = nullptr);
    ~CLIInstaller() override;

    const State &state() const { return m_state; }
    QString destination() const { return m_options.destination; }
    /// The tool the command should point at, computed afresh on every call.
    QString toolPath() const;

    /// Re-examines the file system and sets the state to unavailable, installed or available.
    void refresh();
    /// Starts an installation in the background, only when the state is available.
    void install();
    /// What the install buttons and menu item do: install(), after a refresh() when the last attempt
    /// failed, so that a retry goes ahead only if the file system makes it installable again.
    void installOrRetry();

    /// The path quoted for the POSIX shell: single quotes, each inner ' written as '"'"'.
    static QString shellQuoted(const QString &path);
    /// "/bin/mkdir -p PARENT && /bin/ln -sfn SOURCE DESTINATION", each path quoted.
    static QString privilegedShellCommand(const QString &source, const QString &destination);
    /// The script that runs the shell command with administrator privileges through osascript.
    static QString administratorScript(const QString &shellCommand);
    /// The program and arguments that run the shell command with administrator rights on this system.
    static QStringList privilegedCommandLine(const QString &shellCommand);
    /// Runs the program to its end with no input, its output discarded and its error stream kept: the
    /// runner of the privileged installation unless the options name another.
    static ProcessOutcome runProcess(const QString &program, const QStringList &arguments);
    /// The message of a privileged run that ended with a non-zero status.
    static QString privilegedFailureMessage(const QByteArray &standardError);

signals:
    void stateChanged();

private:
    void setState(const State &state);
    bool installedCommandMatchesCurrentApp() const;
    bool commandExistsAtDestination() const;
    void finishInstall(const std::optional<QString> &failure);

    /// The installation itself, run on a background thread: the failure's description, or none.
    static std::optional<QString> install(const QString &source, const QString &destination,
                                          const ProcessRunner &privilegedRunner);
    static std::optional<QString> replaceSymlink(const QString &source, const QString &destination);

    Options m_options;
    State m_state = State::available(false);
    // Counts install() calls: only the newest one's end is taken, when another has started since.
    quint64 m_installGeneration = 0;
};
