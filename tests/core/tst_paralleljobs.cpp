// The threads core starts for itself and joins before it returns.
#include "foundation/paralleljobs.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QtTest>
#include <stdexcept>

namespace {

enum class Ending { asked, workThrows, callerThrows, callerReturns };

struct Seen {
    std::atomic<bool> workEnded{false};
    std::atomic<QThread *> workThread{nullptr};
};

// Starts the work beside the caller, which goes on and then ends as told. The work reads the
// caller's own local and ends a little after the caller let it go on, so a caller that left
// without waiting would leave it running.
std::optional<int> callWithWorkAlongside(Ending ending, Seen &seen)
{
    QSemaphore callerWentOn;
    ParallelTask task([&] {
        seen.workThread = QThread::currentThread();
        // Never given when the work ran inside the constructor: the caller had not gone on yet.
        if (!callerWentOn.tryAcquire(1, 60'000))
            throw std::runtime_error("the caller did not go on");
        QThread::msleep(50);
        seen.workEnded = true;
        if (ending == Ending::workThrows)
            throw std::runtime_error("the work failed");
        return 42;
    });
    callerWentOn.release();
    if (ending == Ending::callerThrows)
        throw std::logic_error("the caller failed");
    if (ending == Ending::callerReturns)
        return std::nullopt;
    return task.get();
}

} // namespace

class TestParallelJobs : public QObject {
    Q_OBJECT

private slots:
    void parallelTaskEndsBeforeItsCaller_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<std::optional<int>>("result");

        QTest::newRow("the caller asks for the result") << Ending::asked << QString() << std::optional(42);
        QTest::newRow("what the work throws reaches the caller")
            << Ending::workThrows << QStringLiteral("the work failed") << std::optional<int>();
        QTest::newRow("the caller throws before asking")
            << Ending::callerThrows << QStringLiteral("the caller failed") << std::optional<int>();
        QTest::newRow("the caller returns before asking")
            << Ending::callerReturns << QString() << std::optional<int>();
    }

    void parallelTaskEndsBeforeItsCaller()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, thrown);
        QFETCH(std::optional<int>, result);

        Seen seen;
        std::optional<int> returned;
        QString caught;
        try {
            returned = callWithWorkAlongside(ending, seen);
        } catch (const std::exception &error) {
            caught = QString::fromUtf8(error.what());
        }
        QCOMPARE(caught, thrown);
        QCOMPARE(returned, result);
        // However the caller ended, the work had ended first, on a thread of its own.
        QVERIFY(seen.workEnded);
        QVERIFY(seen.workThread.load() != nullptr);
        QVERIFY(seen.workThread.load() != QThread::currentThread());
    }

    void indexedJobsReturnTheirResultsByIndex_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("workers");

        QTest::newRow("none") << 0 << 4;
        QTest::newRow("one worker: the caller alone") << 20 << 1;
        QTest::newRow("more jobs than workers") << 200 << 4;
        QTest::newRow("more workers than jobs") << 3 << 8;
    }

    void indexedJobsReturnTheirResultsByIndex()
    {
        QFETCH(int, count);
        QFETCH(int, workers);

        QMutex mutex;
        QSet<QThread *> threads;
        const QList<int> results = runIndexedJobs<int>(count, workers, [&](qsizetype index) {
            QMutexLocker locker(&mutex);
            threads.insert(QThread::currentThread());
            return int(index * index);
        });
        QCOMPARE(results.size(), count);
        for (int index = 0; index < count; ++index)
            QCOMPARE(results.at(index), index * index);
        QVERIFY(threads.size() <= std::max(1, std::min(count, workers)));
        if (workers == 1)
            QCOMPARE(threads, count ? QSet<QThread *>{QThread::currentThread()} : QSet<QThread *>{});
    }
};

QTEST_GUILESS_MAIN(TestParallelJobs)
#include "tst_paralleljobs.moc"
