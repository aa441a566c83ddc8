#include "shell/terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run on any thread at any moment: a lock-free atomic is one of
// the few things it may touch.
std::atomic<int> signalWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previousActions[handledSignals.size()];

void onSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // The pipe is non-blocking; when it is full, an end is already on its way.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

bool makeSignalPipe(int fds[2])
{
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    int fds[2] = {-1, -1};
    if (!makeSignalPipe(fds))
        return; // the signals keep their default handling: the program ends at once, as before
    m_readFd = fds[0];
    signalWriteFd.store(fds[1]);
    m_notifier = new QSocketNotifier(qintptr(m_readFd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // The handling goes back to the default once it ran, so that a second signal ends a program
    // whose orderly end is stuck.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readFd < 0)
        return;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    const int writeFd = signalWriteFd.exchange(-1);
    ::close(writeFd);
    ::close(m_readFd);
}

void TerminationSignals::readSignals()
{
    unsigned char number = 0;
    int last = 0;
    while (::read(m_readFd, &number, 1) == 1)
        last = number;
    if (last != 0)
        QCoreApplication::exit(exitStatus(last));
}
