// The application's way to hand work off the main thread and back.
#include "background/backgroundtask.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

class Receiver : public QObject {
    Q_OBJECT

public:
    QList<int> results;
    QList<QThread *> doneThreads;
};

} // namespace

class TestBackgroundTask : public QObject {
    Q_OBJECT

    enum class Runner { pool, serialQueue };

    // Runs the work where the row says; the queue lives as long as the test.
    template <typename Work, typename Done> void run(Runner runner, Receiver *receiver, Work work, Done done)
    {
        if (runner == Runner::pool)
            runInBackground(receiver, std::move(work), std::move(done));
        else
            runInBackground(receiver, std::move(work), std::move(done), m_queue);
    }

    void waitForWork(Runner runner)
    {
        if (runner == Runner::pool)
            QThreadPool::globalInstance()->waitForDone();
        else
            m_queue.waitForDone();
    }

    SerialQueue m_queue{QStringLiteral("TestQueue")};

private slots:
    void runners_data()
    {
        QTest::addColumn<Runner>("runner");
        QTest::newRow("global pool") << Runner::pool;
        QTest::newRow("serial queue") << Runner::serialQueue;
    }

    // The work runs off the main thread; its result reaches the receiver on the main thread.
    void resultReachesTheReceiverOnTheMainThread_data() { runners_data(); }
    void resultReachesTheReceiverOnTheMainThread()
    {
        QFETCH(Runner, runner);
        Receiver receiver;
        std::atomic<QThread *> workThread{nullptr};
        run(
            runner, &receiver,
            [&workThread] {
                workThread = QThread::currentThread();
                return 7;
            },
            [](Receiver *self, int result) {
                self->results.append(result);
                self->doneThreads.append(QThread::currentThread());
            });
        QTRY_COMPARE(receiver.results, QList<int>{7});
        QCOMPARE(receiver.doneThreads, QList<QThread *>{QThread::currentThread()});
        QVERIFY(workThread.load() != QThread::currentThread());
    }

    // A receiver destroyed while its work runs never hears of the result.
    void resultForAGoneReceiverIsDropped_data() { runners_data(); }
    void resultForAGoneReceiverIsDropped()
    {
        QFETCH(Runner, runner);
        auto receiver = std::make_unique<Receiver>();
        QSemaphore workMayEnd;
        std::atomic<bool> doneCalled{false};
        run(
            runner, receiver.get(),
            [&workMayEnd] {
                workMayEnd.tryAcquire(1, 60'000);
                return 1;
            },
            [&doneCalled](Receiver *, int) { doneCalled = true; });
        receiver.reset();
        workMayEnd.release();
        waitForWork(runner);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!doneCalled);
    }

    // On a queue the results come back in the order the work was posted, even when the first
    // piece of work takes longest.
    void serialQueueResultsComeBackInOrder()
    {
        Receiver receiver;
        QSemaphore firstMayEnd;
        QList<int> expected;
        for (int index = 0; index < 50; ++index) {
            expected.append(index);
            runInBackground(
                &receiver,
                [index, &firstMayEnd] {
                    if (index == 0)
                        firstMayEnd.tryAcquire(1, 60'000);
                    return index;
                },
                [](Receiver *self, int result) { self->results.append(result); }, m_queue);
        }
        firstMayEnd.release();
        QTRY_COMPARE(receiver.results.size(), expected.size());
        QCOMPARE(receiver.results, expected);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
