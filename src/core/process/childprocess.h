#pragma once

#include "processcommand.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

/// One running child process: the one way this program starts another.
///
/// The child runs in its own process group, so stopping it also stops whatever it started. Its
/// pipes are non-blocking and close-on-exec; a caller drives them with poll() on inputFd(),
/// outputFd() and errorFd() and moves bytes with writeSome() and readSome(), which never block.
/// Writing to a child that has gone away fails with EPIPE and never raises SIGPIPE here, whatever
/// this program's own handling of that signal; every child starts with the default handling.
///
/// No child outlives this program: endAll() ends every one at the program's end, and on Linux a
/// child is killed by the kernel when the program dies without that (killed, crashed).
///
/// Signalling and reaping are safe from any thread; one thread at a time may read or write.
/// The destructor kills the group and reaps the child if it is still running.
class ChildProcess {
public:
    enum class Channel { output, error };
    /// What a non-blocking read found.
    enum class ReadStatus { data, wouldBlock, end };

    /// Starts the process; null (with the reason in `error`) when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const ProcessCommand &invocation, QString *error = nullptr);
    /// How many processes this program has started (for benchmarks and tests).
    static quint64 startedCount();
    /// For the end of the program: refuses every later start, asks each running child's group to
    /// terminate, and kills what is left of the groups once all children have ended or `graceMs`
    /// have passed. Returns within about a second more, whatever the children and their owners
    /// are doing; the owners then find their children ended.
    static void endAll(int graceMs);

    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    qint64 processId() const { return m_pid; }
    /// The writing end of standard input; -1 unless streamed, or once closed.
    int inputFd() const { return m_inputFd; }
    /// The reading end of standard output; -1 once the output has ended.
    int outputFd() const { return m_outputFd; }
    /// The reading end of standard error; -1 when discarded, or once it has ended.
    int errorFd() const { return m_errorFd; }

    /// Writes what the pipe takes now; the number of bytes written (possibly 0), or -1 when
    /// the child no longer reads (the input is then closed).
    qsizetype writeSome(const char *data, qsizetype size);
    /// Closes standard input, so that the child sees its end.
    void closeInput();
    /// Appends what is available on the channel to `sink` (at most `maxBytes`); at the end of
    /// the stream the descriptor is closed.
    ReadStatus readSome(Channel channel, QByteArray &sink, qsizetype maxBytes = 65536);

    /// The exit, once the child has ended (reaps it); none while it runs.
    std::optional<ProcessExit> pollExit();
    /// True once the child has ended, without reaping it (its id stays reserved until then).
    bool hasExited();
    /// Waits for the child to end and reaps it; the child can be signalled meanwhile.
    ProcessExit waitForExit();
    /// Sends the signal to the child's process group, unless the child was already reaped.
    void signalGroup(int signal);
    /// Asks the group to terminate, kills it after `graceMs`, and reaps the child.
    ProcessExit stop(int graceMs = 2000);

private:
    ChildProcess() = default;
    // Caller holds m_mutex.
    std::optional<ProcessExit> reapLocked(bool block);

    mutable std::mutex m_mutex; // guards m_pid reaping and m_exit
    qint64 m_pid = -1;
    std::optional<ProcessExit> m_exit;
    int m_inputFd = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
};
