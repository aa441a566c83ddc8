// A file left out of the review is reached by the keyboard: Tab goes to its header bar's
// "Load Diff", and Return loads its diff in place.
#include "background/viewstatesavequeue.h"
#include "foundation/sizelimits.h"
#include "reviewwindowharness.h"
#include "teststorage.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace ReviewWindowHarness;

class TestLeftOutFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
    }
    void cleanup() { ViewStateSaveQueue::waitForPendingSaves(); }

    void tabReachesLoadDiffAndReturnLoadsIt()
    {
        ScratchRepository repository;
        repository.writeFile(QStringLiteral("a.txt"), numberedLines(QStringLiteral("a"), 3));
        repository.commitAll(QStringLiteral("base"));
        repository.switchBranch(QStringLiteral("feature"));
        repository.writeFile(QStringLiteral("a.txt"), numberedLines(QStringLiteral("changed a"), 3));
        // Its patch is past the review's limit for one file, well within that of a request.
        QByteArray big;
        for (int line = 0; big.size() <= SizeLimits::patch; ++line)
            big += QByteArray::number(line) + ' ' + QByteArray(100, 'x') + '\n';
        repository.writeFile(QStringLiteral("big.txt"), big);
        repository.commitAll(QStringLiteral("change a, add big"));

        Pane pane;
        QVERIFY(pane.load(repository.path()));
        const auto section = [&pane] { return pane.document().sectionForPath(QStringLiteral("big.txt")); };
        QVERIFY(section()->isDeferred);
        const auto body = [&pane] {
            for (const ChangeSetDocument::Entry &entry : pane.state().loadedEntries()) {
                if (entry.file.path == QLatin1String("big.txt"))
                    return entry.body;
            }
            return QString();
        };
        QVERIFY2(body().startsWith(QStringLiteral("Diff is too large to preview (")), qPrintable(body()));

        // From the code view, Tab goes on through the header bars' controls until "Load Diff".
        pane.main()->setFocus();
        QTRY_VERIFY(pane.main()->hasFocus() || pane.main()->isAncestorOf(QApplication::focusWidget()));
        QPushButton *load = nullptr;
        for (int press = 0; press < 40 && !load; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
            if (focused && focused->objectName() == QLatin1String("load-diff-button") && focused->isVisible())
                load = focused;
        }
        QVERIFY2(load, "Tab never reached Load Diff");
        QTest::keyClick(load, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!section()->isPlaceholder, 20'000);
        QVERIFY(!section()->isDeferred);
        // The whole patch, to its last line.
        QVERIFY(body().size() > SizeLimits::patch);
        QVERIFY(body().endsWith(QStringLiteral("+")
                                + QString::fromLatin1(big.split('\n').at(big.count('\n') - 1))
                                + QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestLeftOutFiles)
#include "tst_leftoutfiles.moc"
