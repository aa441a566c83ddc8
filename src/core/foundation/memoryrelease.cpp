#include "foundation/memoryrelease.h"

#include "foundation/serialqueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryRelease {
namespace {

using namespace std::chrono_literals;

// Long enough for the pieces of one piece of work (both code views of a review, their slices and
// styling deliveries) to count as one.
constexpr auto quietTime = 400ms;

// A thread of its own: a release takes a while and nobody waits for it, so it never holds a
// thread of a pool that someone does wait for.
SerialQueue &releaseQueue()
{
    static SerialQueue queue(QStringLiteral("MemoryReleaseQueue"));
    return queue;
}

void startRelease()
{
    releaseQueue().post([] { releaseNow(); });
}

std::atomic<int> completed{0};

QPointer<QTimer> &pendingTimer()
{
    // The application owns the timer; QPointer turns null when it is deleted, so releaseSoon() can
    // make a new one.
    static QPointer<QTimer> timer;
    return timer;
}

} // namespace

void releaseSoon()
{
    QPointer<QTimer> &timer = pendingTimer();
    if (!timer) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        timer = new QTimer(application);
        timer->setSingleShot(true);
        timer->setInterval(quietTime);
        QObject::connect(timer, &QTimer::timeout, timer, &startRelease);
    }
    // Restarts a running timer: asks at 0 and 300 ms give one release at about 700 ms.
    timer->start();
}

void waitForPendingRelease()
{
    // Stopping the timer first keeps its timeout from queueing a second release.
    if (QTimer *timer = pendingTimer(); timer && timer->isActive()) {
        timer->stop();
        startRelease();
    }
    releaseQueue().waitForDone();
}

bool releaseNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    ++completed;
    return true;
#else
    ++completed;
    return false;
#endif
}

int completedReleases()
{
    return completed.load();
}

} // namespace MemoryRelease
