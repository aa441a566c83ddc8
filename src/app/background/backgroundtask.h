#pragma once

// The application's one way to hand work off the main thread and back: runInBackground on the
// global pool for work whose result a main-thread object waits for, on a SerialQueue for work
// that must run in order (saves); callOnMainThread for anything a background thread tells the
// main thread. Results go to the main thread only while their receiver lives; a receiver that
// may start a newer job before an older one ends compares a generation of its own in `done`.

#include "foundation/serialqueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

/// Calls `call` with the receiver on the main thread, unless the receiver has been destroyed by
/// then; from any thread. Calls posted from one thread arrive in the order they were posted.
template <typename Receiver, typename Call> void callOnMainThread(const QPointer<Receiver> &guard, Call call)
{
    // The application object outlives every receiver; the guard is read on the main thread,
    // where the receiver lives and dies, so it cannot go away between the check and the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, call = std::move(call)]() mutable {
            if (guard)
                call(guard.data());
        },
        Qt::QueuedConnection);
}

namespace BackgroundTask {

/// The job that runs `work` and posts its result to `done` on the main thread.
template <typename Receiver, typename Work, typename Done> auto job(Receiver *receiver, Work work, Done done)
{
    return [guard = QPointer<Receiver>(receiver), work = std::move(work), done = std::move(done)]() mutable {
        callOnMainThread(guard, [result = work(), done = std::move(done)](Receiver *self) mutable {
            done(self, std::move(result));
        });
    };
}

} // namespace BackgroundTask

/// Runs `work` on the pool and hands its result to `done` on the main thread, unless `receiver`
/// has been destroyed by then. The receiver must live on the main thread.
template <typename Receiver, typename Work, typename Done>
void runInBackground(Receiver *receiver, Work work, Done done,
                     QThreadPool *pool = QThreadPool::globalInstance())
{
    (void)QtConcurrent::run(pool, BackgroundTask::job(receiver, std::move(work), std::move(done)));
}

/// The same on the queue: after every job posted to it before, so that the results reach the
/// main thread in the order the jobs were posted. `work` and `done` must be copyable.
template <typename Receiver, typename Work, typename Done>
void runInBackground(Receiver *receiver, Work work, Done done, SerialQueue &queue)
{
    queue.post(BackgroundTask::job(receiver, std::move(work), std::move(done)));
}
