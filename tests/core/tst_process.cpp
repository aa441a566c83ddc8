// The one way to start a child process: streams, exits, deadlines, groups and workers.
#include "process/childprocess.h"
#include "process/processrunner.h"

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Hands the script to `sh -c` as one argument, so the quotes, `$$` and `&` in the tests below are
// read by that shell and by nothing before it.
ProcessCommand shell(const QByteArray &script)
{
    ProcessCommand invocation;
    invocation.program = "sh";
    invocation.arguments = {"-c", script};
    return invocation;
}

// Signal 0 delivers nothing and only asks whether the id can be signalled. A child that has ended
// but is not yet reaped still counts as existing, so a caller has to poll instead of asking once.
bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// of the `_data` slot named after it.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void runReportsHowItEnded_data();
    void runReportsHowItEnded();
    void bothStreamsAndInputTogether();
    void argumentsReachTheProgramAsTheyAre();
    void outputLimitCountsEverything();
    void deadlineKillsTheWholeGroup();
    void programThatCannotStart();
    void workerStreamsBothWays();
    void writingToAGoneChildFails();
    void backgroundChildRunsAtLowerPriority();
};

void TestProcess::runReportsHowItEnded_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<ProcessExit>("exit");
    // A default ProcessExit stands for an ordinary exit with status 0.
    QTest::newRow("success") << QByteArray("exit 0") << ProcessExit{};
    QTest::newRow("exit status") << QByteArray("exit 3") << ProcessExit{ProcessExit::Kind::exited, 3, 0};
    // `$$` is the shell's own id, so the shell itself dies of the signal. The result must then
    // carry SIGTERM as the signal and 0 as the status, not a status made up from the signal
    // number.
    QTest::newRow("signal") << QByteArray("kill -TERM $$")
                            << ProcessExit{ProcessExit::Kind::signalled, 0, SIGTERM};
    // Standard input is /dev/null, so a program that reads it ends at once instead of waiting.
    QTest::newRow("reads standard input")
        << QByteArray("cat; exit 4") << ProcessExit{ProcessExit::Kind::exited, 4, 0};
}

void TestProcess::runReportsHowItEnded()
{
    QFETCH(QByteArray, script);
    QFETCH(ProcessExit, exit);
    const ProcessRunner::Result result = ProcessRunner::run(shell(script));
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exit, exit);
}

void TestProcess::bothStreamsAndInputTogether()
{
    // Far more than a pipe holds in every direction at once: a runner that writes all input
    // first, or reads one stream to its end first, would block.
    ProcessRunner::Options options;
    options.input = QByteArray(3'000'000, 'i');
    const ProcessRunner::Result result = ProcessRunner::run(
        [] {
            // The pipeline in the background sends 2,000,000 `e` bytes to standard error while
            // `cat` echoes the input. `wait` keeps the shell alive until that pipeline is done, so
            // its exit comes after both streams are complete.
            ProcessCommand invocation = shell("head -c 2000000 /dev/zero | tr '\\0' e >&2 & cat; wait");
            // Asks for a pipe as standard input; without it the child would read /dev/null and
            // `cat` would echo nothing.
            invocation.streamInput = true;
            return invocation;
        }(),
        options);
    QVERIFY(result.exit.succeeded());
    QCOMPARE(result.standardOutput, options.input);
    QCOMPARE(result.standardError.size(), 2'000'000);
}

void TestProcess::argumentsReachTheProgramAsTheyAre()
{
    ProcessCommand invocation;
    invocation.program = "printf";
    // printf repeats its format for each further argument, so four arguments give four pieces,
    // each closed by `|`. A shell in between would run the `$(…)` and split `a b`; the byte 0xff
    // is not valid UTF-8 and shows that arguments pass as bytes.
    invocation.arguments = {"%s|", "$(touch nope)", "a b", "\xff", "-"};
    // A value sets the variable, and nullopt takes it out of the child's environment.
    invocation.environment = {{"CENDRY_SET", QByteArray("value")}, {"HOME", std::nullopt}};
    const ProcessRunner::Result result = ProcessRunner::run(invocation);
    QCOMPARE(result.standardOutput, QByteArray("$(touch nope)|a b|\xff|-|"));
    const ProcessRunner::Result environment = ProcessRunner::run(shell("echo \"$CENDRY_SET:${HOME-unset}\""));
    QVERIFY(environment.standardOutput != "value:unset\n"); // changes are per invocation only
    // `${HOME-unset}` without a colon prints `unset` only when HOME is absent. A HOME that was
    // merely emptied would print nothing and fail the comparison.
    invocation = shell("echo \"$CENDRY_SET:${HOME-unset}\"");
    invocation.environment = {{"CENDRY_SET", QByteArray("value")}, {"HOME", std::nullopt}};
    QCOMPARE(ProcessRunner::run(invocation).standardOutput, QByteArray("value:unset\n"));
}

void TestProcess::outputLimitCountsEverything()
{
    ProcessRunner::Options options;
    options.outputLimit = 10;
    const ProcessRunner::Result result = ProcessRunner::run(shell("head -c 100000 /dev/zero"), options);
    QCOMPARE(result.standardOutput.size(), 10);
    // Reading must go on past the limit: 10 bytes are kept, but all 100000 are counted. A runner
    // that stopped at the tenth byte could not know the full size.
    QCOMPARE(result.outputSize, 100000);
}

void TestProcess::deadlineKillsTheWholeGroup()
{
    ProcessRunner::Options options;
    // 300 ms is far below the 30 s of the sleep, so the deadline passes while both the shell and
    // its child are running.
    options.deadlineMs = 300;
    QElapsedTimer timer;
    timer.start();
    // The grandchild keeps the output open; only killing the group ends it.
    const ProcessRunner::Result result = ProcessRunner::run(shell("sleep 30 & echo $!; wait"), options);
    // The bound lies between the deadline and the end of the sleep: a runner that waited for the
    // output to close would need about 30 s and fail here.
    QVERIFY(timer.elapsed() < 10'000);
    QVERIFY(result.timedOut);
    QCOMPARE(result.exit.kind, ProcessExit::Kind::signalled);
    const qint64 grandchild = result.standardOutput.trimmed().toLongLong();
    // toLongLong gives 0 for text that is no number, and kill with id 0 addresses this program's
    // own group, so the id is checked before it is used.
    QVERIFY(grandchild > 0);
    QTRY_VERIFY(!processExists(grandchild));
}

void TestProcess::programThatCannotStart()
{
    ProcessCommand invocation;
    // Two ways to fail: a path that does not exist, and further down a bare name that has to be
    // searched for.
    invocation.program = "/nonexistent/program";
    const ProcessRunner::Result result = ProcessRunner::run(invocation);
    QVERIFY(!result.started);
    QVERIFY(!result.startError.isEmpty());
    invocation.program = "cendry-no-such-program";
    QVERIFY(!ProcessRunner::run(invocation).started);
}

void TestProcess::workerStreamsBothWays()
{
    // A long-lived worker driven by poll: requests out, answers in, while it runs.
    ProcessCommand invocation = shell("while read line; do echo \"answer $line\"; done");
    invocation.streamInput = true;
    invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
    std::unique_ptr<ChildProcess> worker = ChildProcess::start(invocation);
    QVERIFY(worker);
    // A discarded error stream has no descriptor to poll, which shows as -1.
    QCOMPARE(worker->errorFd(), -1);
    for (const QByteArray &request : {QByteArray("one"), QByteArray("two")}) {
        QCOMPARE(worker->writeSome(request + "\n", request.size() + 1), request.size() + 1);
        QByteArray answer;
        // An answer may arrive in pieces. readSome adds to `answer`, so the loop goes on until the
        // newline; an end of stream here would mean the worker quit early.
        while (!answer.endsWith('\n')) {
            pollfd fd{worker->outputFd(), POLLIN, 0};
            QVERIFY(::poll(&fd, 1, 5000) == 1);
            QVERIFY(worker->readSome(ChildProcess::Channel::output, answer) != ChildProcess::ReadStatus::end);
        }
        QCOMPARE(answer, "answer " + request + "\n");
    }
    QVERIFY(!worker->pollExit());
    // End of input makes `read` fail, which ends the shell's loop with status 0. Waiting before
    // closing would never return, since the worker would still be waiting for a line.
    worker->closeInput();
    QCOMPARE(worker->waitForExit(), ProcessExit{});
}

void TestProcess::writingToAGoneChildFails()
{
    // The child is gone: the write fails instead of ending this process with SIGPIPE.
    ProcessCommand invocation = shell("exit 0");
    invocation.streamInput = true;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation);
    QVERIFY(child);
    // Once the child is reaped, its end of the input pipe is closed, so the writes below find no
    // reader.
    child->waitForExit();
    const QByteArray data(200'000, 'x');
    qsizetype result = 0;
    // A count of zero or more lets the loop try again, at most ten times; the first -1 ends it.
    for (int i = 0; i < 10 && result >= 0; ++i)
        result = child->writeSome(data.constData(), data.size());
    QCOMPARE(result, -1);
}

void TestProcess::backgroundChildRunsAtLowerPriority()
{
    // The child waits for a line, so that the program it then starts is surely started after the
    // priority was lowered: both run below this program.
    errno = 0;
    // getpriority can return -1 as a real priority, so only errno, cleared before the call, tells
    // a failure apart.
    const int own = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    QCOMPARE(errno, 0);
    // The weakest nice value on Linux is 19, so 14 + 5 still fits. Above that the system would cap
    // the sum and `own + 5` could not be reached.
    if (own > 14)
        QSKIP("this program already runs at the lowest priorities");
    // The first `nice` runs in a command substitution, the second directly. Each prints the value
    // it inherited.
    ProcessCommand invocation = shell("read line; echo \"$(nice)\"; nice");
    invocation.streamInput = true;
    invocation.lowerPriority = 5;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation);
    QVERIFY(child);
    QCOMPARE(::getpriority(PRIO_PROCESS, id_t(child->processId())), own + 5);
    QCOMPARE(child->writeSome("go\n", 3), 3);
    child->closeInput();
    QByteArray output;
    // poll also returns 1 when the other end hangs up, so the end of the stream reaches readSome
    // and leaves the loop.
    for (;;) {
        pollfd fd{child->outputFd(), POLLIN, 0};
        QVERIFY(::poll(&fd, 1, 5000) == 1);
        if (child->readSome(ChildProcess::Channel::output, output) == ChildProcess::ReadStatus::end)
            break;
    }
    const QByteArray expected = QByteArray::number(own + 5) + '\n';
    // With an own value of 0 the output is "5\n5\n".
    QCOMPARE(output, expected + expected);
    QCOMPARE(child->waitForExit(), ProcessExit{});
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
