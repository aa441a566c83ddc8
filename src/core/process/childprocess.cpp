/*
 * Starts children with posix_spawn and manages their pipes, signals and end. start hands the child
 * its pipe ends as standard streams and keeps the opposite ones; writeSome and readSome move bytes
 * over those and set a descriptor to -1 once it is finished. How the child ended is kept in
 * m_exit, which reapLocked fills once. Signals go out only while it is empty, because the system
 * may reuse a process id after reaping, and m_mutex keeps that check and the signal together.
 */
#include "childprocess.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Relaxed access is enough for this counter, since no other data is published through it.
std::atomic<quint64> startedProcesses{0};

// Pipes are made and children spawned under one lock: a descriptor is close-on-exec before
// any other child of ours can be spawned, so no child ever holds another one's pipe open
// (which would keep its reader from seeing the end). pipe2 would do this in one call, but
// macOS has none.
std::mutex &spawnMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A write to a pipe whose reader is gone raises SIGPIPE, which ends the whole program unless it
// is ignored; whatever the program's own disposition, the signal is kept from the writing thread
// and a signal our write raised is consumed, so the write just fails with EPIPE.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
#ifdef F_SETNOSIGPIPE
    return ::write(fd, data, size); // the descriptor carries F_SETNOSIGPIPE
#else
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else and must stay pending, so only
    // one that first appears with this write is consumed below.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(fd, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !wasPending) {
        // The zero timeout makes this a check instead of a wait.
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls may have changed errno, and writeSome decides by it whether to retry, pause
    // or close.
    errno = writeError;
    return written;
#endif
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // The reset to -1 makes a second call harmless, which start relies on when closeAll follows
    // the separate closes.
    fd = -1;
}

// Caller holds spawnMutex().
bool makePipe(int fds[2])
{
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    return true;
}

void setNonBlocking(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

QByteArray variableName(const char *entry)
{
    const char *equals = std::strchr(entry, '=');
    return equals ? QByteArray(entry, equals - entry) : QByteArray(entry);
}

// Builds the child's variables in two passes: inherited entries named in the changes are left out,
// then the changes that have a value are appended. With PATH=/a inherited and PATH changed to /b,
// only PATH=/b remains; a change without a value just leaves the variable out.
std::vector<QByteArray> childEnvironment(const ProcessCommand &invocation)
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray name = variableName(*entry);
        bool overridden = false;
        for (const auto &change : invocation.environment)
            overridden = overridden || change.first == name;
        if (!overridden)
            entries.emplace_back(*entry);
    }
    for (const auto &change : invocation.environment) {
        if (change.second)
            entries.push_back(change.first + '=' + *change.second);
    }
    return entries;
}

ProcessExit exitFromStatus(int status)
{
    if (WIFSIGNALED(status))
        return ProcessExit{ProcessExit::Kind::signalled, 0, WTERMSIG(status)};
    return ProcessExit{ProcessExit::Kind::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0};
}

} // namespace

quint64 ChildProcess::startedCount()
{
    return startedProcesses.load(std::memory_order_relaxed);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const ProcessCommand &invocation, QString *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return std::unique_ptr<ChildProcess>();
    };
    if (invocation.program.isEmpty())
        return fail(ENOENT);

    std::vector<QByteArray> argumentStorage;
    argumentStorage.reserve(size_t(invocation.arguments.size()) + 1);
    argumentStorage.push_back(invocation.program);
    for (const QByteArray &argument : invocation.arguments)
        argumentStorage.push_back(argument);
    std::vector<char *> argv;
    // argv points into argumentStorage, so the storage is filled first and must live unchanged
    // until the spawn call returns. The same holds for envp and environmentStorage.
    for (QByteArray &argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentStorage = childEnvironment(invocation);
    std::vector<char *> envp;
    for (QByteArray &entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(invocation.workingDirectory);

    // Until the spawn succeeds its id and descriptors are -1, so destroying it on a failure path
    // neither closes nor signals anything.
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    std::lock_guard spawnLock(spawnMutex());
    const auto closeAll = [&] {
        for (int *fd : {&input[0], &input[1], &output[0], &output[1], &errors[0], &errors[1]})
            closeFd(*fd);
    };
    if ((invocation.streamInput && !makePipe(input)) || !makePipe(output)
        || (invocation.errorOutput == ProcessCommand::ErrorOutput::capture && !makePipe(errors))) {
        // Saved first, because closing descriptors may overwrite errno.
        const int code = errno;
        closeAll();
        return fail(code);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (invocation.streamInput)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate on the standard descriptor is not close-on-exec, unlike the pipe end it comes
    // from, so the child keeps just the duplicate after exec.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (invocation.errorOutput == ProcessCommand::ErrorOutput::capture)
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    // Without this the child would inherit the signal mask of the calling thread, and signals
    // blocked there would stay blocked in the child.
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // Whatever this program does with SIGPIPE, its children start with the default.
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Group 0 means a new group whose id equals the child's process id; that is why the negated
    // m_pid addresses the whole group in later kill calls.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const bool searchPath = !invocation.program.contains('/');
    const int spawnError =
        searchPath ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                   : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(input[0]);
    // Our copy of the writing end has to go: while it is open, reading the output would never find
    // the end, even after the child is gone.
    closeFd(output[1]);
    closeFd(errors[1]);
    if (spawnError != 0) {
        closeAll();
        return fail(spawnError);
    }
    startedProcesses.fetch_add(1, std::memory_order_relaxed);
    if (invocation.lowerPriority > 0) {
        // posix_spawn cannot lower it in the child, so it is lowered at once for the child's
        // group: on Linux that reaches every thread the child has made so far, and the threads it
        // makes later inherit it. Best effort: the child runs either way.
        errno = 0;
        // -1 is also a valid niceness, so errno, cleared beforehand, tells an error from a value.
        // The sum is capped at 19: 5 plus 10 gives 15, 5 plus 20 gives 19.
        const int current = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
        if (errno == 0)
            ::setpriority(PRIO_PGRP, id_t(pid), std::min(current + invocation.lowerPriority, 19));
    }
    child->m_pid = pid;
    child->m_inputFd = input[1];
    child->m_outputFd = output[0];
    child->m_errorFd = errors[0];
    // Only our ends become non-blocking; the child's ends are separate open files and still block
    // as programs expect.
    for (int fd : {child->m_inputFd, child->m_outputFd, child->m_errorFd})
        setNonBlocking(fd);
#ifdef F_SETNOSIGPIPE
    if (child->m_inputFd >= 0)
        ::fcntl(child->m_inputFd, F_SETNOSIGPIPE, 1);
#endif
    return child;
}

ChildProcess::~ChildProcess()
{
    closeFd(m_inputFd);
    closeFd(m_outputFd);
    closeFd(m_errorFd);
    std::lock_guard lock(m_mutex);
    // An empty m_exit means the child is not reaped, so its id cannot have passed to another
    // process. reapLocked is called directly because m_mutex is already held and waitForExit would
    // lock it again.
    if (!m_exit && m_pid > 0) {
        ::kill(-pid_t(m_pid), SIGKILL);
        reapLocked(true);
    }
}

// Writes until everything is sent or the pipe is full. A result below `size` means full: the
// caller keeps the rest and waits for POLLOUT, as ProcessRunner::run does.
qsizetype ChildProcess::writeSome(const char *data, qsizetype size)
{
    if (m_inputFd < 0)
        return -1;
    qsizetype written = 0;
    while (written < size) {
        const ssize_t count = writeWithoutSigpipe(m_inputFd, data + written, size_t(size - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeInput();
        return -1;
    }
    return written;
}

void ChildProcess::closeInput()
{
    closeFd(m_inputFd);
}

ChildProcess::ReadStatus ChildProcess::readSome(Channel channel, QByteArray &sink, qsizetype maxBytes)
{
    // A reference, so that closeFd below resets the member itself and outputFd() or errorFd() then
    // reports the end.
    int &fd = channel == Channel::output ? m_outputFd : m_errorFd;
    if (fd < 0)
        return ReadStatus::end;
    const qsizetype old = sink.size();
    // Reads straight into the sink's tail and trims afterwards: a sink of 10 bytes grows to 65546
    // with the default limit, and to 310 in the end if 300 bytes arrive.
    sink.resize(old + maxBytes);
    for (;;) {
        const ssize_t count = ::read(fd, sink.data() + old, size_t(maxBytes));
        if (count > 0) {
            sink.resize(old + count);
            return ReadStatus::data;
        }
        if (count < 0 && errno == EINTR)
            continue;
        sink.resize(old);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadStatus::wouldBlock;
        // Reached on end of file and on read errors other than an interruption or an empty pipe;
        // both count as the end of the stream.
        closeFd(fd);
        return ReadStatus::end;
    }
}

// Collects the exit status, which the system hands out only once, and remembers it for later
// calls. Without `block`, a child that still runs makes waitpid return 0, and the result stays
// empty.
std::optional<ProcessExit> ChildProcess::reapLocked(bool block)
{
    if (m_exit || m_pid <= 0)
        return m_exit;
    int status = 0;
    for (;;) {
        const pid_t result = ::waitpid(pid_t(m_pid), &status, block ? 0 : WNOHANG);
        if (result == pid_t(m_pid)) {
            m_exit = exitFromStatus(status);
            break;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) // not our child any more: nothing to wait for
            m_exit = ProcessExit{ProcessExit::Kind::exited, -1, 0};
        break;
    }
    return m_exit;
}

std::optional<ProcessExit> ChildProcess::pollExit()
{
    std::lock_guard lock(m_mutex);
    return reapLocked(false);
}

bool ChildProcess::hasExited()
{
    std::lock_guard lock(m_mutex);
    if (m_exit)
        return true;
    // WNOWAIT leaves a zombie, so the id (and the group's) stays ours until it is reaped.
    siginfo_t info;
    // waitid also returns 0 when the child still runs; si_pid, zeroed here, then stays 0 and tells
    // the two cases apart.
    std::memset(&info, 0, sizeof info);
    // ECHILD means there is no such child left to wait for, which counts as ended.
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid != 0;
}

ProcessExit ChildProcess::waitForExit()
{
    std::lock_guard lock(m_mutex);
    return *reapLocked(true);
}

void ChildProcess::signalGroup(int signal)
{
    std::lock_guard lock(m_mutex);
    if (!m_exit && m_pid > 0)
        ::kill(-pid_t(m_pid), signal);
}

// Checks every 5 ms whether the child has ended and returns as soon as it has; with a grace of 0
// the kill follows at once.
ProcessExit ChildProcess::stop(int graceMs)
{
    signalGroup(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<ProcessExit> exit = pollExit())
            return *exit;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must come before waitForExit, which holds m_mutex for its whole wait, while signalGroup
    // needs that mutex.
    signalGroup(SIGKILL);
    return waitForExit();
}
