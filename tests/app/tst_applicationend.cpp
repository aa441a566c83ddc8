// However the application ends (Quit Cendry, closing its last window, a signal, even SIGKILL), no
// process it started outlives it, not even a highlighter worker that hangs and ignores every polite
// signal, nor what that worker started. The application is run as a program of its own for each
// ending: once in this test's own program with the real shell around a render queue whose worker
// hangs, then as the built Cendry on a scratch repository with the hanging worker installed beside
// it.
#include "codeview/coderenderqueue.h"
#include "highlighting/nodesyntaxhighlighter.h"
#include "process/childprocess.h"
#include "process/nodelocator.h"
#include "shell/appcommands.h"
#include "shell/appdelegate.h"
#include "shell/appsession.h"
#include "shell/cliinstaller.h"
#include "shell/projectwindowcontroller.h"
#include "shell/terminationsignals.h"

#include "childoutput.h"
#include "processtree.h"
#include "scratchrepository.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

const char *const applicationSwitch = "--run-the-application";
const QByteArray reportsVariable = "CENDRY_FAKE_WORKER_REPORTS";
const QString hungWorker = QStringLiteral(CENDRY_TEST_DATA_DIR "/hungworker/highlight-worker.js");

/// The ids the hanging workers have reported in the folder so far: each worker's, and with
/// `theirChildren` also the ids of the processes they started.
QList<qint64> reportedWorkers(const QString &folder, bool theirChildren = false)
{
    QList<qint64> ids;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        bool isNumber = false;
        const qint64 id = name.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        ids << id;
        QFile report(QDir(folder).filePath(name));
        if (theirChildren && report.open(QIODevice::ReadOnly))
            ids << report.readAll().trimmed().split(' ').last().toLongLong();
    }
    return ids;
}

/// Every process of the list and every one the hanging workers have reported, once.
QList<qint64> withReported(QList<qint64> pids, const QString &reports)
{
    for (const qint64 pid : reportedWorkers(reports, true)) {
        if (!pids.contains(pid))
            pids << pid;
    }
    return pids;
}

/// The application as main() makes it, around a code view's render queue whose highlighter
/// worker hangs on its first text. Once the worker is up and the window shows, it writes "ready";
/// then a line on its input ends it as the first argument says: "quit" through Quit Cendry,
/// "close" by closing the window (the last one), "exit" by exit(1) without any quit (as the
/// platform ends a program whose display went away). Other endings come from outside.
int runTheApplication(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString ending = QString::fromLocal8Bit(argv[2]);
    const QString reports = QString::fromLocal8Bit(qgetenv(reportsVariable));
    TerminationSignals terminationSignals;
    QTemporaryDir home;
    QSettings defaults(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    CLIInstaller::Options installer;
    installer.toolPath = home.filePath(QStringLiteral("no-tool"));
    installer.destination = home.filePath(QStringLiteral("bin/cendry"));
    AppSession session(defaults, new CLIInstaller(installer), std::nullopt);
    ProjectWindowController windows(session, [](AppState &, QWidget *parent) { return new QLabel(parent); });
    AppDelegate delegate(windows);

    auto queue = std::make_unique<CodeRenderQueue>();
    queue->submit([](CodeRenderQueue::Worker &worker) {
        NodeSyntaxHighlighter::Options options;
        options.scriptPath = hungWorker;
        worker.highlighter = NodeSyntaxHighlighter::create(options);
        if (worker.highlighter)
            worker.highlighter->highlight(QStringLiteral("int x;"), QStringLiteral("cpp"));
    });
    QTimer::singleShot(0, &windows, &ProjectWindowController::openProjectWindowIfNeeded);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        if (ending == QLatin1String("quit"))
            windows.commands()->quit()->trigger();
        else if (ending == QLatin1String("close") && windows.projectWindow())
            windows.projectWindow()->close();
        else if (ending == QLatin1String("exit"))
            std::exit(1);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (reportedWorkers(reports).isEmpty() || !windows.projectWindow()
            || !windows.projectWindow()->isVisible())
            return;
        watch.stop();
        std::printf("ready\n");
        std::fflush(stdout);
        input.setEnabled(true);
    });
    watch.start(20);
    const int status = QApplication::exec();
    queue.reset(); // as the review's code views go once the event loop has ended
    return status;
}

/// How the child ended, once it has; none when it is still running after a long while.
std::optional<ProcessExit> exitWithin(ChildProcess &child, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (std::optional<ProcessExit> exit = child.pollExit())
            return exit;
        QThread::msleep(10);
    }
    return std::nullopt;
}

} // namespace

class TestApplicationEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_installation; // a copy of Cendry with the hanging worker
    QString m_application;

private slots:
    void initTestCase()
    {
        if (!NodeLocator::node())
            QSKIP("node is not installed");
        ScratchRepository::isolateGitConfiguration();
        // The application finds its worker beside itself, or in ../share/cendry once installed:
        // a copy of it without a worker beside it, and the hanging one in the installed place.
        m_installation = std::make_unique<QTemporaryDir>();
        QVERIFY(m_installation->isValid());
        QVERIFY(QDir(m_installation->path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(m_installation->path()).mkpath(QStringLiteral("share/cendry/highlighter")));
        m_application = m_installation->filePath(QStringLiteral("bin/Cendry"));
        QVERIFY(QFile::copy(QStringLiteral(CENDRY_BINARY_DIR "/Cendry"), m_application));
        QVERIFY(QFile::copy(hungWorker, m_installation->filePath(
                                            QStringLiteral("share/cendry/highlighter/highlight-worker.js"))));
    }

    void hungWorkerEndsWithTheApplication_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("signal"); // 0: the application ends itself
        QTest::addColumn<int>("status");
        QTest::newRow("Quit Cendry") << "quit" << 0 << 0;
        QTest::newRow("last window closed") << "close" << 0 << 0;
        QTest::newRow("exit() without a quit") << "exit" << 0 << 1;
        QTest::newRow("SIGTERM") << "signal" << SIGTERM << TerminationSignals::exitStatus(SIGTERM);
    }

    void hungWorkerEndsWithTheApplication()
    {
        QFETCH(QString, ending);
        QFETCH(int, signal);
        QFETCH(int, status);
        QTemporaryDir reports;
        QVERIFY(reports.isValid());
        ProcessCommand invocation;
        invocation.program = QFile::encodeName(QCoreApplication::applicationFilePath());
        invocation.arguments = {applicationSwitch, ending.toUtf8()};
        invocation.environment = {{reportsVariable, QFile::encodeName(reports.path())}};
        invocation.streamInput = true;
        invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
        const std::unique_ptr<ChildProcess> application = ChildProcess::start(invocation);
        QVERIFY(application);
        const auto stop = qScopeGuard([&] { application->stop(0); });
        QCOMPARE(firstLineOf(*application), QByteArray("ready"));

        const QList<qint64> started = ProcessTree::descendants(application->processId());
        const auto cleanup =
            qScopeGuard([&] { ProcessTree::killSurvivors(withReported(started, reports.path())); });
        QVERIFY(started.size() >= 2); // the worker and what it started
        QVERIFY(started.contains(reportedWorkers(reports.path()).first()));
        if (signal)
            QCOMPARE(::kill(pid_t(application->processId()), signal), 0);
        else
            QCOMPARE(application->writeSome("end\n", 4), 4);

        const std::optional<ProcessExit> exit = exitWithin(*application, 60'000);
        QVERIFY2(exit, "the application did not end");
        QTRY_COMPARE_WITH_TIMEOUT(ProcessTree::running(withReported(started, reports.path())),
                                  QList<qint64>(), 2000);
        QCOMPARE(*exit, (ProcessExit{ProcessExit::Kind::exited, status, 0}));
    }

    void nothingOfTheApplicationSurvivesIt_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGKILL") << SIGKILL;
    }

    void nothingOfTheApplicationSurvivesIt()
    {
        QFETCH(int, signal);
        ScratchRepository repository;
        QVERIFY(repository.isValid());
        QVERIFY(repository.writeFile(QStringLiteral("main.cpp"), "int main() { return 0; }\n"));
        repository.commitAll(QStringLiteral("start"));
        repository.switchBranch(QStringLiteral("feature"));
        QVERIFY(repository.writeFile(QStringLiteral("main.cpp"), "int main() { return 1; }\n"));
        QVERIFY(repository.writeFile(QStringLiteral("notes.py"), "print('more')\n"));
        repository.commitAll(QStringLiteral("change"));

        QTemporaryDir home;
        QTemporaryDir reports;
        QVERIFY(home.isValid() && reports.isValid());
        ProcessCommand invocation;
        invocation.program = QFile::encodeName(m_application);
        invocation.arguments = {QFile::encodeName(repository.path())};
        invocation.environment = {
            {reportsVariable, QFile::encodeName(reports.path())},
            {"HOME", QFile::encodeName(home.path())},
            {"XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data")))},
            {"XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config")))},
            {"QT_QPA_PLATFORM", QByteArray("offscreen")},
        };
        invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
        const std::unique_ptr<ChildProcess> application = ChildProcess::start(invocation);
        QVERIFY(application);
        const auto stop = qScopeGuard([&] { application->stop(0); });
        // The review shows code, so workers start, answer that they are ready and then hang. Each
        // has reported what it started before the application is ended, so that nothing is missed.
        const auto everyWorkerReported = [&] {
            const QList<qint64> reported = reportedWorkers(reports.path());
            for (const qint64 pid : ProcessTree::descendants(application->processId())) {
                if (ProcessTree::parentOf(pid) == application->processId()
                    && ProcessTree::commandLine(pid).contains("highlight-worker.js")
                    && !reported.contains(pid))
                    return false;
            }
            return !reported.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(everyWorkerReported(), 60'000);

        const QList<qint64> started = ProcessTree::descendants(application->processId());
        const auto cleanup =
            qScopeGuard([&] { ProcessTree::killSurvivors(withReported(started, reports.path())); });
        QVERIFY(started.contains(reportedWorkers(reports.path()).first()));
        // Killed, the application does nothing more: its own children die with it, while what they
        // started is theirs to end.
        QList<qint64> checked;
        for (const qint64 pid : started) {
            if (signal != SIGKILL || ProcessTree::parentOf(pid) == application->processId())
                checked << pid;
        }
        QCOMPARE(::kill(pid_t(application->processId()), signal), 0);

        const std::optional<ProcessExit> exit = exitWithin(*application, 60'000);
        QVERIFY2(exit, "the application did not end");
        // Workers that started after the list was taken count too.
        for (const qint64 pid : reportedWorkers(reports.path(), signal != SIGKILL)) {
            if (!checked.contains(pid))
                checked << pid;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ProcessTree::running(checked), QList<qint64>(), 2000);
        if (signal == SIGKILL)
            QCOMPARE(*exit, (ProcessExit{ProcessExit::Kind::signalled, 0, SIGKILL}));
        else
            QCOMPARE(*exit,
                     (ProcessExit{ProcessExit::Kind::exited, TerminationSignals::exitStatus(signal), 0}));
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], applicationSwitch) == 0)
        return runTheApplication(argc, argv);
    QApplication app(argc, argv);
    TestApplicationEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationend.moc"
