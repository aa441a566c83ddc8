#pragma once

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

/// Runs `work` on the pool and hands its result to `done` on the main thread, unless `receiver`
/// has been destroyed by then. The receiver must live on the main thread.
template <typename Receiver, typename Work, typename Done>
void runInBackground(Receiver *receiver, Work work, Done done,
                     QThreadPool *pool = QThreadPool::globalInstance())
{
    QPointer<Receiver> guard(receiver);
    (void)QtConcurrent::run(pool, [guard, work = std::move(work), done = std::move(done)]() mutable {
        callOnMainThread(guard, [result = work(), done = std::move(done)](Receiver *self) mutable {
            done(self, std::move(result));
        });
    });
}
