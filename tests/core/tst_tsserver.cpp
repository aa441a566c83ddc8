// The language-service client against a real tsserver (the fixture project in tests/data/tsproject)
// and against a small fake service that records requests, stays silent or dies.
#include "navigation/tsserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <future>

namespace {

const QString projectFolder = QStringLiteral(CENDRY_TEST_DATA_DIR "/tsproject");
const QString fakeService = QStringLiteral(CENDRY_TEST_DATA_DIR "/tsfake/fakeservice.js");

// On a busy machine starting node and a service can take long: lookups that must be answered may
// wait this long, in seconds, and so may the test for a service to read a request or to end.
constexpr double answerDeadline = 120.0;
// In milliseconds, as Qt's waiting macros expect, while answerDeadline is in seconds.
constexpr int serviceWait = 60'000;

QString nodePath()
{
    return QStandardPaths::findExecutable("node");
}

// The path is made canonical because the tests compare it as text with the paths the service
// reports; a symbolic link on the way to the project would make equal files look different.
QString projectFile(const QString &name)
{
    return QDir(projectFolder).canonicalPath() + "/src/" + name;
}

// 1-based line and offset of the occurrence-th appearance (from 1) of needle in the file.
std::pair<int, int> positionOf(const QString &path, const QString &needle, int occurrence = 1)
{
    QFile file(path);
    // {0, 0} also means that needle was not found. Real positions start at 1, so a caller can tell
    // by line > 0.
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        qsizetype column = -1;
        // The search goes on one character after the last hit, so overlapping appearances count
        // too. The countdown of occurrence runs on from line to line.
        while ((column = lines.at(index).indexOf(needle, column + 1)) >= 0) {
            if (--occurrence == 0)
                return {index + 1, int(column) + 1};
        }
    }
    return {0, 0};
}

QString describe(const TSServerError &error)
{
    return QStringLiteral("error: %1").arg(error.userMessage());
}

} // namespace

// The tests run in the order of their declaration. Those of the real service share m_real, while
// each test of the fake service starts its own, so a mode or a killed process does not carry over.
class TestTSServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void definitionAcrossFiles_data();
    void definitionAcrossFiles();
    void referencesOfADefinition();
    // Must stay behind the other tests that use m_real: it kills that service, and a stopped
    // service does not start again.
    void realServiceKilledWhileItsHelperLives();

    void openIsSentOncePerFile();
    void concurrentLookupsTakeTheirOwnReplies();
    void serviceKilledDuringLookup();
    void shutdownWakesWaitingLookup();
    void stalledServiceTimesOut();
    void launchFailure();

private:
    std::shared_ptr<TSServer> startFake(const QString &mode);
    QStringList loggedRequests() const;

    std::shared_ptr<TSServer> m_real;
    QTemporaryDir m_logFolder;
};

// When a check fails here, Qt Test runs none of the test functions, so they can use m_real without
// checking it.
void TestTSServer::initTestCase()
{
    QVERIFY2(!nodePath().isEmpty(), "node must be on PATH (scripts/setup installs it)");
    const auto toolchain =
        TSServer::discoverToolchain(projectFolder, QProcessEnvironment::systemEnvironment());
    QVERIFY2(toolchain, "typescript must be installed in the repository's node_modules (scripts/setup)");
    // The project folder lies under tests/data and the expected tsserver.js in the node_modules of
    // the source folder, so this also checks where the discovery looks.
    QCOMPARE(toolchain->tsserverUrl,
             QString(QDir(CENDRY_SOURCE_DIR).canonicalPath() + "/node_modules/typescript/lib/tsserver.js"));
    QString error;
    m_real = TSServer::start(*toolchain, &error);
    QVERIFY2(m_real, qPrintable(error));
}

// Runs after every test function. The tests wait for an exact number of logged requests, and lines
// left by an earlier test would end such a wait too soon.
void TestTSServer::cleanup()
{
    QFile::remove(m_logFolder.filePath("requests.log"));
}

// Tells the fake service its log file and mode through environment variables, which the new
// process inherits. They are set for the whole test process, so they are removed as soon as start
// has returned. The result can be null, which each caller checks first.
std::shared_ptr<TSServer> TestTSServer::startFake(const QString &mode)
{
    qputenv("CENDRY_FAKE_TSSERVER_LOG", m_logFolder.filePath("requests.log").toLocal8Bit());
    qputenv("CENDRY_FAKE_TSSERVER_MODE", mode.toLocal8Bit());
    std::shared_ptr<TSServer> server = TSServer::start({nodePath(), fakeService});
    qunsetenv("CENDRY_FAKE_TSSERVER_LOG");
    qunsetenv("CENDRY_FAKE_TSSERVER_MODE");
    return server;
}

// Gives one entry for each line of the log. A log that cannot be opened counts as empty, so a test
// may poll from the moment the service starts, before anything is written.
QStringList TestTSServer::loggedRequests() const
{
    QFile file(m_logFolder.filePath("requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestTSServer::definitionAcrossFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("targetFile");
    QTest::addColumn<QString>("targetName"); // its first appearance in the target file is the definition

    QTest::newRow("function called in another file") << "main.ts"
                                                     << "distance("
                                                     << "geometry.ts"
                                                     << "distance";
    QTest::newRow("method called in another file") << "main.ts"
                                                   << "contains("
                                                   << "shapes.ts"
                                                   << "contains";
    QTest::newRow("interface used as a parameter type") << "shapes.ts"
                                                        << "Point)"
                                                        << "geometry.ts"
                                                        << "Point";
}

void TestTSServer::definitionAcrossFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, symbol);
    QFETCH(QString, targetFile);
    QFETCH(QString, targetName);

    const auto [line, offset] = positionOf(projectFile(file), symbol);
    QVERIFY(line > 0);
    const TSServer::DefinitionResult result =
        m_real->definition(projectFile(file), line, offset, answerDeadline);
    if (const auto *error = std::get_if<TSServerError>(&result))
        QFAIL(qPrintable(describe(*error)));
    const auto [targetLine, targetOffset] = positionOf(projectFile(targetFile), targetName);
    // The whole list is compared, so exactly one definition may come back. The end line equals the
    // start line because the span covers the name, not the body of the definition.
    QCOMPARE(std::get<QList<TSFileSpan>>(result),
             (QList<TSFileSpan>{{projectFile(targetFile), targetLine, targetOffset, targetLine}}));
}

void TestTSServer::referencesOfADefinition()
{
    const QString geometry = projectFile("geometry.ts");
    const auto [line, offset] = positionOf(geometry, "distance");
    const TSServer::ReferencesResult result = m_real->references(geometry, line, offset, answerDeadline);
    if (const auto *error = std::get_if<TSServerError>(&result))
        QFAIL(qPrintable(describe(*error)));
    const TSServer::References references = std::get<TSServer::References>(result);
    QCOMPARE(references.symbolName, std::optional<QString>("distance"));

    QStringList places;
    for (const TSReference &reference : references.references) {
        // canonicalPath is empty for a path that does not exist, so this also fails for a
        // reference to a missing file.
        QCOMPARE(reference.file, QDir(reference.file).canonicalPath()); // absolute
        places << QStringLiteral("%1:%2%3")
                      .arg(QFileInfo(reference.file).fileName())
                      .arg(reference.line)
                      .arg(reference.isDefinition ? " definition" : "");
        if (reference.file == projectFile("main.ts") && reference.line == 7)
            QCOMPARE(reference.lineText, QString("console.log(distance(origin, { x: 3, y: 4 }));"));
    }
    // Sorted because the test does not depend on the order in which the service lists references.
    places.sort();
    QCOMPARE(places, (QStringList{"geometry.ts:6 definition", "main.ts:1", "main.ts:7", "shapes.ts:1",
                                  "shapes.ts:7"}));
}

void TestTSServer::realServiceKilledWhileItsHelperLives()
{
    // tsserver starts a helper process that inherits its output, so killing node alone does
    // not end the output; the lookup must still end as soon as node is gone, and the helper
    // must go with the service.
    const pid_t pid = pid_t(m_real->processId());
    QCOMPARE(::kill(pid, SIGKILL), 0);
    // The lookup may take 60 seconds, and one that waited for its deadline would answer timedOut,
    // so the kind of error shows that the end of the process woke it.
    QCOMPARE(m_real->definition(projectFile("main.ts"), 1, 1, 60),
             TSServer::DefinitionResult(TSServerError::notRunning()));
    // Signal 0 delivers nothing and only asks whether a target exists, and a negative number
    // addresses a process group. The call fails once no member is left, which needs the service to
    // lead a group of its own, with its pid as the group's number.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(-pid, 0) != 0, serviceWait); // the whole process group has ended
}

void TestTSServer::openIsSentOncePerFile()
{
    const std::shared_ptr<TSServer> server = startFake("answer");
    QVERIFY(server);
    const QString a = QStringLiteral("/project/a.ts");
    const QString b = QStringLiteral("/project/b.ts");

    const auto first = server->definition(a, 3, 5, answerDeadline);
    QCOMPARE(first, TSServer::DefinitionResult(QList<TSFileSpan>{{a, 3, 5, 4}}));
    QVERIFY(std::holds_alternative<QList<TSFileSpan>>(server->definition(a, 8, 1, answerDeadline)));
    const auto references = server->references(b, 2, 9, answerDeadline);
    QCOMPARE(references,
             TSServer::ReferencesResult(TSServer::References{"fake", {{b, 2, 9, "fake();", true}}}));

    const QStringList requests = loggedRequests();
    // The numbers run on over all commands, "open" included. The second lookup in a follows as 3
    // with no "open" before it, while the first one in b is preceded by its own.
    const QList<QJsonObject> expected{
        {{"seq", 1}, {"type", "request"}, {"command", "open"}, {"arguments", QJsonObject{{"file", a}}}},
        {{"seq", 2},
         {"type", "request"},
         {"command", "definition"},
         {"arguments", QJsonObject{{"file", a}, {"line", 3}, {"offset", 5}}}},
        {{"seq", 3},
         {"type", "request"},
         {"command", "definition"},
         {"arguments", QJsonObject{{"file", a}, {"line", 8}, {"offset", 1}}}},
        {{"seq", 4}, {"type", "request"}, {"command", "open"}, {"arguments", QJsonObject{{"file", b}}}},
        {{"seq", 5},
         {"type", "request"},
         {"command", "references"},
         {"arguments", QJsonObject{{"file", b}, {"line", 2}, {"offset", 9}}}},
    };
    // Compared before the loop, which would otherwise read past the end of the expected list if
    // too many requests were logged.
    QCOMPARE(requests.size(), expected.size());
    // Compared as parsed objects, so the order of the keys in a logged line does not matter.
    for (int index = 0; index < requests.size(); ++index)
        QCOMPARE(QJsonDocument::fromJson(requests.at(index).toUtf8()).object(), expected.at(index));
}

void TestTSServer::concurrentLookupsTakeTheirOwnReplies()
{
    // The service answers the second of two waiting lookups first.
    const std::shared_ptr<TSServer> server = startFake("pairs");
    QVERIFY(server);
    const QString file = QStringLiteral("/project/a.ts");
    // A future from std::async waits in its destructor. If a check below leaves the function
    // early, the lookup still ends before the server and file it refers to are destroyed.
    auto first =
        std::async(std::launch::async, [&] { return server->definition(file, 10, 1, answerDeadline); });
    // Waiting for the log fixes the order of the pair. Without it the second thread could send its
    // request first.
    QTRY_VERIFY_WITH_TIMEOUT(loggedRequests().size() == 2, serviceWait); // "open" and the first lookup
    auto second =
        std::async(std::launch::async, [&] { return server->definition(file, 20, 1, answerDeadline); });
    QCOMPARE(first.get(), TSServer::DefinitionResult(QList<TSFileSpan>{{file, 10, 1, 11}}));
    QCOMPARE(second.get(), TSServer::DefinitionResult(QList<TSFileSpan>{{file, 20, 1, 21}}));
}

void TestTSServer::serviceKilledDuringLookup()
{
    // The first service dies by its own hand once the request arrives, while a helper it
    // started keeps its output open; the second is killed from outside while the lookup waits. Either way the
    // lookup must not wait for its deadline (which would answer timedOut).
    const std::shared_ptr<TSServer> dying = startFake("die");
    QVERIFY(dying);
    QCOMPARE(dying->definition("/project/a.ts", 1, 1, 60),
             TSServer::DefinitionResult(TSServerError::notRunning()));
    // Asked after the service has died, so processId must go on giving the old number; the group
    // is looked up by it.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(-pid_t(dying->processId()), 0) != 0,
                             serviceWait); // its helper went with it

    const std::shared_ptr<TSServer> silent = startFake("silent");
    QVERIFY(silent);
    auto lookup =
        std::async(std::launch::async, [&] { return silent->references("/project/a.ts", 1, 1, 60); });
    // The kill must come only after the request has reached the service, or it would test a lookup
    // that starts on a dead service and not one that is waiting.
    QTRY_VERIFY_WITH_TIMEOUT(loggedRequests().size() == 2, serviceWait);
    QCOMPARE(::kill(pid_t(silent->processId()), SIGKILL), 0);
    QCOMPARE(lookup.get(), TSServer::ReferencesResult(TSServerError::notRunning()));
    QVERIFY(!silent->isRunning());
    // A stopped service answers at once and never restarts.
    QCOMPARE(silent->definition("/project/a.ts", 1, 1, 60),
             TSServer::DefinitionResult(TSServerError::notRunning()));
}

void TestTSServer::shutdownWakesWaitingLookup()
{
    const std::shared_ptr<TSServer> silent = startFake("silent");
    QVERIFY(silent);
    auto lookup =
        std::async(std::launch::async, [&] { return silent->definition("/project/a.ts", 1, 1, 60); });
    QTRY_VERIFY_WITH_TIMEOUT(loggedRequests().size() == 2, serviceWait);
    silent->shutdown();
    QCOMPARE(lookup.get(), TSServer::DefinitionResult(TSServerError::notRunning()));
    // The plain pid asks for the service process alone. A process that has ended but has not been
    // waited for still counts as existing, so a failing call shows that it was reaped too.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(silent->processId()), 0) != 0,
                             serviceWait); // terminated and reaped
}

void TestTSServer::stalledServiceTimesOut()
{
    const std::shared_ptr<TSServer> silent = startFake("silent");
    QVERIFY(silent);
    // Here 0.3 seconds are enough, because the fake service does not answer in this mode however
    // long the lookup waits.
    QCOMPARE(silent->definition("/project/a.ts", 1, 1, 0.3),
             TSServer::DefinitionResult(TSServerError::timedOut()));
    QCOMPARE(silent->references("/project/a.ts", 1, 1, 0.3),
             TSServer::ReferencesResult(TSServerError::timedOut()));
    // A deadline that passes ends only the lookup. The service is left running, which is why the
    // second lookup above also times out and does not answer notRunning.
    QVERIFY(silent->isRunning());
}

// No process can start from this path. The caller gets a null pointer, and the reason comes
// through the error argument.
void TestTSServer::launchFailure()
{
    QString error;
    const auto server = TSServer::start({QStringLiteral("/nonexistent/bin/node"), fakeService}, &error);
    QVERIFY(!server);
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestTSServer)
#include "tst_tsserver.moc"
