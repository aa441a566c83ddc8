// cendry with no command: it starts the application beside it on an absolute folder, detached from
// the terminal, and returns while the application runs on.
#include "clirun.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Stands in for the application: records its arguments, folder, session and standard streams, then
// stays alive until the test lets it go (or gives up after a while).
const QByteArray fakeApplication = R"sh(#!/bin/sh
log="$CENDRY_FAKE_LOG"
stdin=$(readlink /proc/$$/fd/0)
stdout=$(readlink /proc/$$/fd/1)
stderr=$(readlink /proc/$$/fd/2)
{
  for argument in "$@"; do printf 'arg=%s\n' "$argument"; done
  printf 'pwd=%s\n' "$(pwd)"
  printf 'stat=%s\n' "$(cat /proc/$$/stat)"
  printf 'stdin=%s\nstdout=%s\nstderr=%s\n' "$stdin" "$stdout" "$stderr"
} > "$log.tmp"
mv "$log.tmp" "$log"
i=0
while [ ! -e "$log.release" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
if [ -e "$log.release" ]; then echo released > "$log.done"; else echo "timed out" > "$log.done"; fi
)sh";

// The session id of /proc/PID/stat: after "(name)", the fields are state, ppid, pgrp, session.
qint64 sessionOf(const QString &stat)
{
    // The name may itself hold spaces or parentheses, so the split starts after the last ")" and
    // the space behind it. For "42 (a b) S 1 42 42" the remaining text is "S 1 42 42", and index 3
    // is the session, 42.
    const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // A record with too few fields gives 0 here, as value() returns an empty string past the end.
    return fields.value(3).toLongLong();
}

} // namespace

// A launch test goes through run, waitForLog and release in that order. The fake application keeps
// running after the tool has ended, so its log has to be waited for, and it stays alive until
// release creates the file it polls for.
class TestLaunchCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void startsTheApplicationDetached_data();
    void startsTheApplicationDetached();
    void worksThroughTheInstalledLink();
    void badArguments_data();
    void badArguments();
    void missingApplication();
    void helpListsEverything();

private:
    // Runs the tool to its end and collects its exit code and both streams; a tool that could not
    // be started gives a default CliRun.
    CliRun run(const QString &tool, const QStringList &arguments, const QString &workingDirectory);
    // The fake's log as lists by key, with repeated keys in the order they were written; empty
    // when no log appears within 20 seconds.
    QHash<QString, QStringList> waitForLog();
    /// Lets the fake application end; what it said on its way out.
    QByteArray release();

    // Owns the folder that holds everything else; init replaces it, which removes the previous
    // folder and its files.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_tool;
    // Also the stem of the files used to talk to the fake: it watches for ".release" and answers
    // in ".done".
    QString m_log;
    QString m_project;
};

// Qt Test calls this before each test function and again before each data row, so no log or
// release file of an earlier launch can be taken for a new one. A failed check here keeps the test
// function from running.
void TestLaunchCommand::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // A copy of the tool with a fake application beside it, as the tool looks beside its own file.
    QVERIFY(QDir().mkpath(m_root->filePath("app")));
    m_tool = m_root->filePath("app/cendry-cli");
    QVERIFY(QFile::copy(cliPath(), m_tool));
    const QString application = m_root->filePath("app/Cendry");
    QVERIFY(writeFile(application, fakeApplication));
    // A freshly written script is not executable, so the owner's execute bit is added to the
    // permissions it already has.
    QVERIFY(QFile::setPermissions(application, QFile::permissions(application) | QFile::ExeOwner));
    m_log = m_root->filePath("launch.log");
    // The space in the name shows whether the path reaches the application as one argument.
    m_project = m_root->filePath("my project");
    QVERIFY(QDir().mkpath(m_project + "/sub folder"));
}

CliRun TestLaunchCommand::run(const QString &tool, const QStringList &arguments,
                              const QString &workingDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The log's path travels in the environment, which the fake inherits through the tool; an
    // extra argument would disturb the argument list under test.
    environment.insert("CENDRY_FAKE_LOG", m_log);
    QProcess process;
    process.setProcessEnvironment(environment);
    // Relative folder arguments are resolved against this folder, and it is what the tool must
    // pass on when it gets no argument.
    process.setWorkingDirectory(workingDirectory);
    process.start(tool, arguments);
    CliRun result;
    if (!process.waitForStarted(-1))
        return result;
    process.waitForFinished(-1);
    // A tool ended by a signal has no exit code of its own; -1 differs from the 0, 1 and 2 that
    // the tests expect.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The fake writes its log under another name and then renames it, so a log that exists is complete
// and can be read at once.
QHash<QString, QStringList> TestLaunchCommand::waitForLog()
{
    QHash<QString, QStringList> values;
    if (!QTest::qWaitFor([this] { return QFile::exists(m_log); }, 20000))
        return values;
    for (const QByteArray &line : readFile(m_log).split('\n')) {
        // Only the first "=" separates, so "arg=a=b" gives the key "arg" and the value "a=b". The
        // empty piece after the last line feed has no "=" and is skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values[QString::fromUtf8(line.left(equals))].append(QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

// The fake looks for the release file every 0.1 seconds and gives up after 300 rounds, about 30
// seconds. The text tells the two endings apart; an empty result means that the file could not be
// written or no answer came in 20 seconds.
QByteArray TestLaunchCommand::release()
{
    if (!writeFile(m_log + ".release", "")
        || !QTest::qWaitFor([this] { return QFile::exists(m_log + ".done"); }, 20000))
        return {};
    return readFile(m_log + ".done");
}

void TestLaunchCommand::startsTheApplicationDetached_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedFolder"); // relative to the project
    QTest::newRow("no argument: the current folder") << QStringList{} << "";
    QTest::newRow("dot") << QStringList{"."} << "";
    QTest::newRow("relative folder") << QStringList{"sub folder"} << "/sub folder";
    // The path must arrive cleaned: the ".." step and the final slash are gone.
    QTest::newRow("dot segments") << QStringList{"./sub folder/../sub folder/"} << "/sub folder";
    QTest::newRow("after --") << QStringList{"--", "sub folder"} << "/sub folder";
}

void TestLaunchCommand::startsTheApplicationDetached()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedFolder);
    const CliRun result = run(m_tool, arguments, m_project);
    QCOMPARE(result.errText(), QString());
    QCOMPARE(result.exitCode, 0);

    // The tool has returned; the application is still running.
    const QHash<QString, QStringList> log = waitForLog();
    QVERIFY2(!log.isEmpty(), "the application did not start");
    // This has to come before release, which makes the fake write that file. Had the tool waited
    // for the application, the fake would have timed out and the file would exist by now.
    QVERIFY(!QFile::exists(m_log + ".done"));
    QCOMPARE(release(), QByteArray("released\n"));

    const QString folder = m_project + expectedFolder;
    // Comparing the whole list also shows that the path was not split at its spaces and that
    // nothing was passed besides it.
    QCOMPARE(log.value("arg"), QStringList{folder});
    // The shell may report its folder by another spelling, for example through a link, so both
    // sides are resolved first.
    QCOMPARE(QFileInfo(log.value("pwd").value(0)).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    const QString stat = log.value("stat").value(0);
    // The first field of the stat record is the process id. A session's id is the process id of
    // its leader, so for "42 (Cendry) S 1 42 42" both values are 42.
    const qint64 applicationPid = stat.section(' ', 0, 0).toLongLong();
    QCOMPARE(sessionOf(stat), applicationPid); // leads a session of its own
    QVERIFY(sessionOf(stat) != qint64(::getsid(0)));
    // The tool itself runs here with pipes as its streams; an application that had inherited them
    // would report a pipe.
    QCOMPARE(log.value("stdin"), QStringList{"/dev/null"});
    QCOMPARE(log.value("stdout"), QStringList{"/dev/null"});
    QCOMPARE(log.value("stderr"), QStringList{"/dev/null"});
}

void TestLaunchCommand::worksThroughTheInstalledLink()
{
    // The installed command is a link in another folder; the application is found beside its target.
    QVERIFY(QDir().mkpath(m_root->filePath("usr/local/bin")));
    const QString command = m_root->filePath("usr/local/bin/cendry");
    // A relative link target counts from the link's own folder: three steps up from usr/local/bin
    // is the root. Neither that folder nor the working folder holds an application.
    QVERIFY(QFile::link("../../../app/cendry-cli", command));
    const CliRun result = run(command, {m_project}, m_root->path());
    QCOMPARE(result.errText(), QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(waitForLog().value("arg"), QStringList{m_project});
    // Ends the fake now, so that it does not go on polling in a folder that is about to be
    // removed.
    QCOMPARE(release(), QByteArray("released\n"));
}

void TestLaunchCommand::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing folder") << QStringList{"./gone"} << 2 << "cendry: no such folder: ./gone";
    QTest::newRow("a file") << QStringList{"file.txt"} << 2 << "cendry: not a folder: file.txt";
    // A bare word could be a command or a folder, so the message names both; "./gone" above can
    // only be a folder.
    QTest::newRow("a misspelt command")
        << QStringList{"chnages"} << 2 << "cendry: no such command or folder: chnages";
    QTest::newRow("unknown option") << QStringList{"--wat"} << 2 << "cendry: unknown option: --wat";
    QTest::newRow("two folders") << QStringList{".", "sub folder"} << 2
                                 << "cendry: unexpected argument: sub folder";
}

void TestLaunchCommand::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // Written for every row, though only the "a file" row names it.
    QVERIFY(writeFile(m_project + "/file.txt", "text"));
    const CliRun result = run(m_tool, arguments, m_project);
    QCOMPARE(result.exitCode, exitCode);
    // Only the beginning is fixed, so the tool may add further help after it.
    QVERIFY2(result.errText().startsWith(error), qPrintable(result.errText()));
    QVERIFY(!QFile::exists(m_log));
}

void TestLaunchCommand::missingApplication()
{
    QVERIFY(QFile::remove(m_root->filePath("app/Cendry")));
    const CliRun result = run(m_tool, {}, m_project);
    QCOMPARE(result.exitCode, 1);
    // The tool reports the resolved path of its folder. The folder is resolved and the name
    // appended, because canonicalFilePath() is empty for a file that does not exist, and this one
    // was just removed.
    QCOMPARE(result.errText(),
             QStringLiteral("cendry: the Cendry application is not beside this tool (looked for %1)\n")
                 .arg(QFileInfo(m_root->filePath("app")).canonicalFilePath() + "/Cendry"));
}

void TestLaunchCommand::helpListsEverything()
{
    const CliRun result = run(m_tool, {"--help"}, m_project);
    QCOMPARE(result.exitCode, 0);
    const QString help = QString::fromUtf8(result.out);
    for (const char *line : {"cendry-cli [--] [FOLDER]", "cendry-cli changes", "cendry-cli document",
                             "cendry-cli comments", "cendry-cli lookup", "Without a command"})
        QVERIFY2(help.contains(QLatin1String(line)), line);
    QVERIFY(!QFile::exists(m_log));

    // Run as the installed command, the usage names that command.
    const QString command = m_root->filePath("cendry");
    // The link lies outside the app folder, so only the name the tool was called by differs from
    // the first run.
    QVERIFY(QFile::link(m_tool, command));
    const CliRun installed = run(command, {"--help"}, m_project);
    QCOMPARE(installed.exitCode, 0);
    QVERIFY2(installed.out.startsWith("usage: cendry [--] [FOLDER]\nusage: cendry changes"), installed.out);
    QVERIFY(!installed.out.contains("cendry-cli ["));
}

QTEST_GUILESS_MAIN(TestLaunchCommand)
#include "tst_launchcommand.moc"
