#include "childprocess.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#else
#include <spawn.h>
#endif

extern char **environ;

namespace {

// Relaxed access is enough for this counter, since no other data is published through it.
std::atomic<quint64> startedProcesses{0};

/// The children of this program as a whole. Never destroyed: a child may still be ended while the
/// program's statics go away.
struct Children {
    // Pipes are made and children spawned under this lock: a descriptor is close-on-exec before
    // any other child of ours can be spawned, so no child ever holds another one's pipe open
    // (which would keep its reader from seeing the end). pipe2 would do this in one call, but
    // macOS has none. It also guards the two fields.
    std::mutex mutex;
    std::unordered_set<ChildProcess *> running;
    bool ended = false; // endAll() was called: nothing starts any more
};

Children &children()
{
    static Children *const all = new Children;
    return *all;
}

// How long the end of the program waits for killed children to be reaped.
constexpr int killedReapWaitMs = 1000;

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

// Caller holds children().mutex.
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

#ifdef __linux__

// What the child does between its creation and exec, prepared by the parent: the child runs in the
// parent's memory until then and must not allocate.
struct ChildSetup {
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *const *candidates = nullptr; // the paths to try in turn, null-terminated
    const char *directory = nullptr;         // null: the parent's
    int streams[3] = {-1, -1, -1};           // standard input, output, error; -1: /dev/null
    int niceness = 0;
    pid_t parent = 0;
    int reportFd = -1; // the child writes why it could not exec here; closes on exec
};

// The kernel's own record of a signal's handling (rt_sigaction), whose first field is the handler
// on every architecture this builds for.
struct KernelSignalAction {
    void *handler = nullptr;
    unsigned long flags = 0;
    void *restorer = nullptr;
    unsigned char mask[8] = {};
};
constexpr long kernelSignalSetBytes = 8;
constexpr int kernelSignalCount = 64;

// The child shares the parent's memory and stack until it execs (vfork), with the parent's thread
// suspended: it makes raw system calls only, as a sanitiser's interceptors or a libc lock taken by
// another thread of the parent would act on the parent's state. (Under a sanitiser that turns
// vfork into fork, the same code is as safe in a copy.)
#define CENDRY_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

[[noreturn]] CENDRY_CHILD_CODE void failInChild(const ChildSetup *setup, long error)
{
    const int code = int(error > 0 ? error : EINVAL);
    ::syscall(SYS_write, setup->reportFd, &code, sizeof code);
    for (;;)
        ::syscall(SYS_exit_group, 127);
}

[[noreturn]] CENDRY_CHILD_CODE void childMain(ChildSetup *setup)
{

    // A handler of the parent's must never run here (the memory is the parent's): every handled
    // signal goes back to its default before any is unblocked, and SIGPIPE does too whatever the
    // parent does with it. Signals the parent ignores stay ignored, as exec would keep them.
    for (int signal = 1; signal <= kernelSignalCount; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        KernelSignalAction current;
        if (::syscall(SYS_rt_sigaction, signal, nullptr, &current, kernelSignalSetBytes) != 0)
            continue;
        if (signal == SIGPIPE
            || (current.handler != reinterpret_cast<void *>(SIG_DFL)
                && current.handler != reinterpret_cast<void *>(SIG_IGN))) {
            KernelSignalAction byDefault;
            byDefault.handler = reinterpret_cast<void *>(SIG_DFL);
            ::syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, kernelSignalSetBytes);
        }
    }
    const unsigned char noSignals[kernelSignalSetBytes] = {};
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, noSignals, nullptr, kernelSignalSetBytes);

    // Its own group, so that stopping it also stops whatever it starts.
    if (::syscall(SYS_setpgid, 0, 0) != 0)
        failInChild(setup, errno);
    // It dies with the thread that started it, which lives as long as this program: a child
    // never outlives a program that was killed or crashed.
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::syscall(SYS_getppid) != setup->parent)
        failInChild(setup, ESRCH);
    ::syscall(SYS_setpriority, PRIO_PROCESS, 0, setup->niceness);

    // The streams (and the report) move above the standard descriptors first, so that placing
    // one never overwrites another; the moved copies close on exec.
    if (setup->reportFd <= STDERR_FILENO)
        setup->reportFd = int(::syscall(SYS_fcntl, setup->reportFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    int streams[3] = {setup->streams[0], setup->streams[1], setup->streams[2]};
    int nullDevice = -1;
    for (int &fd : streams) {
        if (fd < 0) {
            if (nullDevice < 0)
                nullDevice = int(::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR | O_CLOEXEC));
            if (nullDevice < 0)
                failInChild(setup, errno);
            if (nullDevice <= STDERR_FILENO)
                nullDevice = int(::syscall(SYS_fcntl, nullDevice, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
            fd = nullDevice;
        } else if (fd <= STDERR_FILENO) {
            fd = int(::syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        }
        if (fd < 0)
            failInChild(setup, errno);
    }
    for (int target = 0; target < 3; ++target) {
        if (::syscall(SYS_dup3, streams[target], target, 0) < 0)
            failInChild(setup, errno);
    }
    if (setup->directory && ::syscall(SYS_chdir, setup->directory) != 0)
        failInChild(setup, errno);

    // As execvp: a candidate that is missing is passed over, one that is not permitted is
    // remembered, any other failure ends the search.
    bool denied = false;
    for (const char *const *candidate = setup->candidates; *candidate; ++candidate) {
        ::syscall(SYS_execve, *candidate, setup->argv, setup->envp);
        const int error = errno;
        if (error == EACCES)
            denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV
                 && error != ETIMEDOUT)
            failInChild(setup, error);
    }
    failInChild(setup, denied ? EACCES : ENOENT);
}

/// The thread that starts every child. A child's parent-death signal comes when the thread that
/// started it ends, not the process, and the threads that ask for children (pool threads among
/// them) end when idle: this one lives as long as the program. It is made while the program's
/// statics are made, on the main thread, so that children inherit the program's niceness.
class SpawnThread {
public:
    static SpawnThread &instance()
    {
        static SpawnThread *const thread = new SpawnThread; // never destroyed, like the thread
        return *thread;
    }

    /// The new child's id, or the error (negated) when it could not start.
    pid_t spawn(ChildSetup &setup)
    {
        std::unique_lock lock(m_mutex);
        m_setup = &setup;
        m_done = false;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_done; });
        return m_result;
    }

private:
    SpawnThread()
    {
        // No signal of the program's is ever handled on this thread, so none can run while a
        // child borrows its memory, and every child starts with all of them blocked.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        std::thread([this] { run(); }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_setup != nullptr; });
            ChildSetup &setup = *m_setup;
            m_setup = nullptr;
            m_result = forkChild(setup);
            m_done = true;
            m_changed.notify_all();
        }
    }

    static pid_t forkChild(ChildSetup &setup)
    {
        int report[2] = {-1, -1};
        if (::pipe2(report, O_CLOEXEC) != 0)
            return -errno;
        setup.reportFd = report[1];
        // vfork copies nothing of this large program: the child borrows its memory until exec.
        const pid_t pid = ::vfork();
        if (pid == 0)
            childMain(&setup);
        const int forkError = errno;
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            return -forkError;
        }
        // Nothing to read once the child has exec'd (the report closed with it); else why not.
        int failure = 0;
        ssize_t count = 0;
        while ((count = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        if (count != sizeof failure)
            return pid;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -(failure > 0 ? failure : EINVAL);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    ChildSetup *m_setup = nullptr;
    bool m_done = false;
    pid_t m_result = -1;
};

[[maybe_unused]] const bool spawnThreadStarted = (SpawnThread::instance(), true);

// Caller holds children().mutex.
pid_t spawnChild(const ProcessCommand &invocation, char *const *argv, char *const *envp,
                 const QByteArray &directory, const int streams[3])
{
    // The search a path-less name gets, made here, as the child may not allocate.
    std::vector<QByteArray> candidateStorage;
    if (invocation.program.contains('/')) {
        candidateStorage.push_back(invocation.program);
    } else {
        const char *path = std::getenv("PATH");
        const QByteArray folders = path ? QByteArray(path) : QByteArray("/bin:/usr/bin");
        for (const QByteArray &folder : folders.split(':'))
            candidateStorage.push_back(folder.isEmpty() ? invocation.program
                                                        : folder + '/' + invocation.program);
    }
    std::vector<const char *> candidates;
    for (const QByteArray &candidate : candidateStorage)
        candidates.push_back(candidate.constData());
    candidates.push_back(nullptr);

    ChildSetup setup;
    setup.argv = argv;
    setup.envp = envp;
    setup.candidates = candidates.data();
    setup.directory = directory.isEmpty() ? nullptr : directory.constData();
    for (int i = 0; i < 3; ++i)
        setup.streams[i] = streams[i];
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    setup.niceness = std::min((errno == 0 ? own : 0) + std::max(invocation.lowerPriority, 0), 19);
    setup.parent = ::getpid();
    return SpawnThread::instance().spawn(setup);
}

#else

// Caller holds children().mutex.
pid_t spawnChild(const ProcessCommand &invocation, char *const *argv, char *const *envp,
                 const QByteArray &directory, const int streams[3])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, streams[1], STDOUT_FILENO);
    if (streams[2] >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams[2], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // Whatever this program does with SIGPIPE, its children start with the default.
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own group, so that stopping it also stops whatever it starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int spawnError = invocation.program.contains('/')
                               ? ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp)
                               : ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0)
        return -spawnError;
    if (invocation.lowerPriority > 0) {
        // posix_spawn cannot lower it in the child, so it is lowered at once for the child's
        // group. Best effort: the child runs either way.
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
        if (errno == 0)
            ::setpriority(PRIO_PGRP, id_t(pid), std::min(current + invocation.lowerPriority, 19));
    }
    return pid;
}

#endif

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
    for (QByteArray &argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentStorage = childEnvironment(invocation);
    std::vector<char *> envp;
    for (QByteArray &entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(invocation.workingDirectory);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    std::lock_guard lock(children().mutex);
    // Once the program has begun to end, a child started now would outlive it.
    if (children().ended)
        return fail(ECANCELED);
    const auto closeAll = [&] {
        for (int *fd : {&input[0], &input[1], &output[0], &output[1], &errors[0], &errors[1]})
            closeFd(*fd);
    };
    if ((invocation.streamInput && !makePipe(input)) || !makePipe(output)
        || (invocation.errorOutput == ProcessCommand::ErrorOutput::capture && !makePipe(errors))) {
        const int code = errno;
        closeAll();
        return fail(code);
    }
    const int streams[3] = {input[0], output[1], errors[1]};
    const pid_t pid = spawnChild(invocation, argv.data(), envp.data(), directory, streams);
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(errors[1]);
    if (pid < 0) {
        closeAll();
        return fail(int(-pid));
    }
    startedProcesses.fetch_add(1, std::memory_order_relaxed);
    child->m_pid = pid;
    child->m_inputFd = input[1];
    child->m_outputFd = output[0];
    child->m_errorFd = errors[0];
    for (int fd : {child->m_inputFd, child->m_outputFd, child->m_errorFd})
        setNonBlocking(fd);
#ifdef F_SETNOSIGPIPE
    if (child->m_inputFd >= 0)
        ::fcntl(child->m_inputFd, F_SETNOSIGPIPE, 1);
#endif
    children().running.insert(child.get());
    return child;
}

ChildProcess::~ChildProcess()
{
    {
        std::lock_guard lock(children().mutex);
        children().running.erase(this);
    }
    closeFd(m_inputFd);
    closeFd(m_outputFd);
    closeFd(m_errorFd);
    std::lock_guard lock(m_mutex);
    if (!m_exit && m_pid > 0) {
        ::kill(-pid_t(m_pid), SIGKILL);
        reapLocked(true);
    }
}

void ChildProcess::endAll(int graceMs)
{
    using Clock = std::chrono::steady_clock;
    // Held throughout: no child starts, and none of those ended here is destroyed meanwhile (their
    // owners' threads wait at most the time below).
    std::lock_guard lock(children().mutex);
    children().ended = true;
    const std::unordered_set<ChildProcess *> &running = children().running;
    for (ChildProcess *child : running)
        child->signalGroup(SIGTERM);
    const auto allEnded = [&] {
        return std::all_of(running.begin(), running.end(),
                           [](ChildProcess *child) { return child->hasExited(); });
    };
    const Clock::time_point graceEnd = Clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
    while (!allEnded() && Clock::now() < graceEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Whatever is left in each group is killed, what the child started included: a child that
    // has ended is not reaped yet, so its group's id cannot have gone to anyone else.
    for (ChildProcess *child : running)
        child->signalGroup(SIGKILL);
    // A killed process ends at once unless the kernel holds it in an uninterruptible wait; that is
    // not waited out.
    const Clock::time_point reapEnd = Clock::now() + std::chrono::milliseconds(killedReapWaitMs);
    for (ChildProcess *child : running) {
        while (!child->pollExit() && Clock::now() < reapEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (std::optional<ProcessExit> exit = reapLocked(false))
                return *exit;
        }
        // Waits without the lock, so that the child can be signalled meanwhile (by endAll() among
        // others), and without reaping: the id stays this child's until it is reaped under the lock.
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR) {
            std::lock_guard lock(m_mutex);
            // Reaped by someone else meanwhile, or not ours.
            if (std::optional<ProcessExit> exit = reapLocked(false))
                return *exit;
            m_exit = ProcessExit{ProcessExit::Kind::exited, -1, 0};
            return *m_exit;
        }
    }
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
