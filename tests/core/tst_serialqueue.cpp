// Jobs that run one at a time, in order, off the thread that posts them.
#include "foundation/serialqueue.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>

class TestSerialQueue : public QObject {
    Q_OBJECT

private slots:
    // Each job starts once the one before it has ended, even when the first one waits.
    void jobsRunOneAtATimeInTheOrderPosted()
    {
        SerialQueue queue(QStringLiteral("TestQueue"));
        QSemaphore firstMayEnd;
        QMutex mutex;
        QList<int> order;
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        std::atomic<bool> onPoster{false};
        QThread *const poster = QThread::currentThread();
        constexpr int jobs = 100;
        for (int index = 0; index < jobs; ++index) {
            queue.post([&, index] {
                const int now = ++running;
                mostAtOnce = std::max(mostAtOnce.load(), now);
                if (QThread::currentThread() == poster)
                    onPoster = true;
                if (index == 0)
                    firstMayEnd.tryAcquire(1, 60'000);
                {
                    QMutexLocker locker(&mutex);
                    order.append(index);
                }
                --running;
            });
        }
        firstMayEnd.release();
        queue.waitForDone();

        QList<int> expected;
        for (int index = 0; index < jobs; ++index)
            expected.append(index);
        QCOMPARE(order, expected);
        QCOMPARE(mostAtOnce.load(), 1);
        QVERIFY(!onPoster);
    }

    // A queue that goes away first runs what was posted to it: saves asked for at exit land.
    void goingAwayWaitsForEveryJob()
    {
        std::atomic<int> ran{0};
        QSemaphore firstMayEnd;
        {
            SerialQueue queue(QStringLiteral("TestQueue"));
            queue.post([&] {
                firstMayEnd.tryAcquire(1, 60'000);
                ++ran;
            });
            for (int index = 0; index < 10; ++index)
                queue.post([&] { ++ran; });
            firstMayEnd.release();
        }
        QCOMPARE(ran.load(), 11);
    }

    // Waiting covers a job posted while it waits, here by the job it was waiting for.
    void waitingCoversJobsPostedMeanwhile()
    {
        SerialQueue queue(QStringLiteral("TestQueue"));
        std::atomic<bool> laterRan{false};
        queue.post([&] {
            QThread::msleep(50);
            queue.post([&] { laterRan = true; });
        });
        queue.waitForDone();
        QVERIFY(laterRan);
    }
};

QTEST_GUILESS_MAIN(TestSerialQueue)
#include "tst_serialqueue.moc"
