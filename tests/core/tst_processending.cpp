// The end of the program ends every child it started, whatever the child and its owner are doing,
// and a child dies with a program that is killed. The end is for good, so its tests run in order.
#include "childoutput.h"
#include "process/childprocess.h"
#include "process/processrunner.h"
#include "processtree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

const char *const startAChildSwitch = "--start-a-child-and-wait";

ProcessCommand shell(const QByteArray &script)
{
    ProcessCommand invocation;
    invocation.program = "sh";
    invocation.arguments = {"-c", script};
    return invocation;
}

/// The program run as a helper: starts a long child through the layer, writes its id, and waits
/// to be killed.
int startAChildAndWait()
{
    ProcessCommand invocation;
    invocation.program = "sleep";
    invocation.arguments = {"1000"};
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation);
    if (!child)
        return 2;
    std::printf("%lld\n", child->processId());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestProcessEnding : public QObject {
    Q_OBJECT

private slots:
    void aChildDiesWithAKilledProgram();
    void everyChildEndsAtTheProgramsEnd();
    void nothingStartsOnceTheEndHasBegun();
};

void TestProcessEnding::aChildDiesWithAKilledProgram()
{
    ProcessCommand helper;
    helper.program = QFile::encodeName(QCoreApplication::applicationFilePath());
    helper.arguments = {startAChildSwitch};
    const std::unique_ptr<ChildProcess> program = ChildProcess::start(helper);
    QVERIFY(program);
    const qint64 child = firstLineOf(*program).toLongLong();
    QVERIFY(child > 0);
    const auto cleanup = qScopeGuard([child] { ProcessTree::killSurvivors({child}); });
    QVERIFY(ProcessTree::isRunning(child));
    // Nothing of the helper's runs any more: no destructor, no handler.
    QCOMPARE(::kill(pid_t(program->processId()), SIGKILL), 0);
    QCOMPARE(program->waitForExit(), (ProcessExit{ProcessExit::Kind::signalled, 0, SIGKILL}));
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isRunning(child), 10'000);
}

void TestProcessEnding::everyChildEndsAtTheProgramsEnd()
{
    struct Case {
        const char *name;
        QByteArray script;
        int endedBy; // the signal that ends it
    };
    // Each child writes its id first (and what it started); `trap ''` ignores a signal in the
    // shell and in what it runs.
    const QList<Case> cases{
        {"ends when asked", "echo $$; exec sleep 1000", SIGTERM},
        {"ignores the request", "echo $$; trap '' TERM; while :; do sleep 1; done", SIGKILL},
        {"its own child ignores it", "trap '' TERM; sleep 1000 & echo $$ $!; wait", SIGKILL},
    };
    std::vector<std::unique_ptr<ChildProcess>> children;
    QList<qint64> started;
    for (const Case &each : cases) {
        children.push_back(ChildProcess::start(shell(each.script)));
        QVERIFY2(children.back(), each.name);
        const QList<QByteArray> ids = firstLineOf(*children.back()).split(' ');
        QCOMPARE(ids.first().toLongLong(), children.back()->processId());
        for (const QByteArray &id : ids)
            started << id.toLongLong();
    }

    // A child its owner waits for, with no deadline, once it has closed its output: the owner's
    // wait must not keep the end from signalling it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString idFile = folder.filePath(QStringLiteral("id"));
    const QByteArray waited = "echo $$ > '" + QFile::encodeName(idFile)
                              + "'; exec >/dev/null 2>&1; trap '' TERM; while :; do sleep 1; done";
    auto outcome = std::make_shared<std::optional<ProcessRunner::Result>>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::thread([waited, outcome, ran] {
        *outcome = ProcessRunner::run(shell(waited));
        ran->store(true);
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(QFile(idFile).size() > 0, 30'000);
    QFile file(idFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    started << file.readAll().trimmed().toLongLong();
    const auto cleanup = qScopeGuard([started] { ProcessTree::killSurvivors(started); });
    QCOMPARE(ProcessTree::running(started), started);

    QElapsedTimer timer;
    timer.start();
    ChildProcess::endAll(300);
    // Not a measure of speed: an end that waited for any of these children would never return.
    QVERIFY2(timer.elapsed() < 30'000, qPrintable(QString::number(timer.elapsed())));
    for (size_t i = 0; i < children.size(); ++i) {
        const std::optional<ProcessExit> exit = children.at(i)->pollExit();
        QVERIFY2(exit, cases.at(qsizetype(i)).name);
        QCOMPARE(*exit, (ProcessExit{ProcessExit::Kind::signalled, 0, cases.at(qsizetype(i)).endedBy}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(ran->load(), 10'000);
    QVERIFY((*outcome)->started);
    QCOMPARE((*outcome)->exit, (ProcessExit{ProcessExit::Kind::signalled, 0, SIGKILL}));
    // Reaped children are gone at once; what they started is gone once the kill has reached it.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessTree::running(started), QList<qint64>(), 2000);
}

void TestProcessEnding::nothingStartsOnceTheEndHasBegun()
{
    ChildProcess::endAll(0); // again: nothing to end
    QString error;
    QVERIFY(!ChildProcess::start(shell("exit 0"), &error));
    QVERIFY(!error.isEmpty());
    const ProcessRunner::Result run = ProcessRunner::run(shell("exit 0"));
    QVERIFY(!run.started);
    QVERIFY(!run.startError.isEmpty());
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], startAChildSwitch) == 0)
        return startAChildAndWait();
    QCoreApplication app(argc, argv);
    TestProcessEnding test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processending.moc"
