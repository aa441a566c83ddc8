#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

/// Runs `work` on the pool and hands its result to `done` on the main thread, unless `receiver`
/// has been destroyed by then. The receiver must live on the main thread.
template <typename Receiver, typename Work, typename Done>
void runInBackground(Receiver *receiver, Work work, Done done,
                     QThreadPool *pool = QThreadPool::globalInstance())
{
    QPointer<Receiver> guard(receiver);
    (void)QtConcurrent::run(pool, [guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        // The application object outlives every receiver; the guard is read on the main thread,
        // where the receiver lives and dies, so it cannot go away between the check and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result = std::move(result), done = std::move(done)]() mutable {
                if (guard)
                    done(guard.data(), std::move(result));
            },
            Qt::QueuedConnection);
    });
}
