#include "foundation/memoryrelease.h"

#include <QtTest>

class TestMemoryRelease : public QObject {
    Q_OBJECT

private slots:
    // Asks that come close together make one release, which runs without the caller waiting
    // for it; an ask after it makes another.
    void asksCloseTogetherMakeOneRelease()
    {
        const int before = MemoryRelease::completedReleases();
        MemoryRelease::releaseSoon();
        MemoryRelease::releaseSoon();
        MemoryRelease::releaseSoon();
        QCOMPARE(MemoryRelease::completedReleases(), before);
        QTRY_COMPARE_WITH_TIMEOUT(MemoryRelease::completedReleases(), before + 1, 5000);
        QTest::qWait(600);
        QCOMPARE(MemoryRelease::completedReleases(), before + 1);

        MemoryRelease::releaseSoon();
        MemoryRelease::waitForPendingRelease();
        QCOMPARE(MemoryRelease::completedReleases(), before + 2);
        // Nothing asked for: nothing runs.
        MemoryRelease::waitForPendingRelease();
        QCOMPARE(MemoryRelease::completedReleases(), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestMemoryRelease)
#include "tst_memoryrelease.moc"
