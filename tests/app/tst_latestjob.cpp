/*
 * Checks that LatestJob delivers the result of the newest job alone, and nothing after a cancel or
 * its own destruction. Jobs run on the global thread pool and are held at a semaphore, so a test
 * can start, cancel or destroy before it lets them end. Deliveries arrive through the event loop.
 * To prove that something does not arrive, a test therefore waits for the pool and then processes
 * the pending events before it looks.
 */
#include "background/latestjob.h"

#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtTest>
#include <memory>

namespace {

// Jobs that wait for their gate, so that a test decides which ends first.
struct GatedJob {
    // Shared with the returned work, which copies the pointer, so the semaphore lives as long as a
    // job may wait on it.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    auto work(const QString &name, int posts = 0)
    {
        return [gate = gate, name, posts](auto post) {
            // The posts are made before the wait, so they can already be under way while the job
            // is held.
            for (int i = 1; i <= posts; ++i)
                post([] {});
            gate->acquire();
            return name;
        };
    }
};

} // namespace

class TestLatestJob : public QObject {
    Q_OBJECT

private slots:
    void onlyTheLatestJobDelivers_data()
    {
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::newRow("the older job ends first") << true;
        QTest::newRow("the newer job ends first") << false;
    }

    void onlyTheLatestJobDelivers()
    {
        QFETCH(bool, olderEndsFirst);
        LatestJob job;
        GatedJob older;
        GatedJob newer;
        QStringList delivered;
        const auto deliver = [&delivered](const QString &name) { delivered.append(name); };
        const quint64 first = job.start(older.work(QStringLiteral("older")), deliver);
        const quint64 second = job.start(newer.work(QStringLiteral("newer")), deliver);
        QVERIFY(second > first);
        // The newest start sets the generation, whichever job ends first.
        QCOMPARE(job.generation(), second);
        (olderEndsFirst ? older : newer).gate->release();
        (olderEndsFirst ? newer : older).gate->release();
        QTRY_VERIFY(!job.isRunning());
        // The older job may still be running when the newer has been delivered; it must end too,
        // or its late result would go unnoticed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QStringList{QStringLiteral("newer")});
    }

    void aCancelledJobDeliversNothing()
    {
        LatestJob job;
        GatedJob gated;
        int delivered = 0;
        int posted = 0;
        job.start(
            [gate = gated.gate, &posted](auto post) {
                // Held until after the cancel, so both the post and the result come from a job
                // already given up.
                gate->acquire();
                post([&posted] { ++posted; });
                return 1;
            },
            [&delivered](int) { ++delivered; });
        QVERIFY(job.isRunning());
        job.cancel();
        QVERIFY(!job.isRunning());
        gated.gate->release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
        QCOMPARE(posted, 0);
    }

    // What a job posts while it runs arrives in order, all before its result, and the job runs
    // until its result has been delivered.
    void earlyResultsArriveInOrderBeforeTheResult()
    {
        LatestJob job;
        QList<int> arrived;
        bool runningAtLastPost = false;
        job.start(
            [&arrived, &job, &runningAtLastPost](auto post) {
                for (int i = 1; i <= 100; ++i)
                    post([&arrived, &job, &runningAtLastPost, i] {
                        // Runs as an event, not in the job's thread, so the list needs no lock.
                        arrived.append(i);
                        runningAtLastPost = job.isRunning();
                    });
                return 0;
            },
            [&arrived](int result) { arrived.append(result); });
        QTRY_VERIFY(!job.isRunning());
        // The 100 posts and the one result, which is 0 and so differs from every posted number.
        QCOMPARE(arrived.size(), 101);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(arrived.at(i), i + 1);
        QCOMPARE(arrived.last(), 0);
        QVERIFY(runningAtLastPost);
    }

    void nothingArrivesOnceTheJobIsGone()
    {
        GatedJob gated;
        int delivered = 0;
        {
            // The inner scope destroys the LatestJob while its work still waits at the gate, with
            // up to three posts already made.
            LatestJob job;
            job.start(gated.work(QStringLiteral("gone"), 3), [&delivered](const QString &) { ++delivered; });
        }
        gated.gate->release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }
};

// No widgets are used, so a core application with its event loop is enough.
QTEST_GUILESS_MAIN(TestLatestJob)
#include "tst_latestjob.moc"
