// The definition controller: starting the service on first use, handing results back to the
// main thread, and replacing a service that died.
#include "navigation/definitioncontroller.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <csignal>

namespace {

const QString projectFolder = QStringLiteral(CENDRY_TEST_DATA_DIR "/tsproject");
const QString fakeService = QStringLiteral(CENDRY_TEST_DATA_DIR "/tsfake/fakeservice.js");

// On a busy machine starting node and a service can take longer than a lookup's own deadline:
// lookups that must be answered wait this long, in seconds, and the test waits longer still, so
// that a failure shows the lookup's own result.
constexpr double patientLookup = 120.0;
constexpr int answerWait = 150'000;
// Background work that takes no time on an idle machine, waited for on a busy one.
constexpr int backgroundWait = 60'000;

// The environment with only the folder of node on PATH.
QProcessEnvironment nodeOnlyEnvironment()
{
    QProcessEnvironment environment;
    environment.insert("PATH", QFileInfo(QStandardPaths::findExecutable("node")).absolutePath());
    environment.insert("HOME", QDir::homePath());
    return environment;
}

template <typename Result> struct Collector {
    std::optional<Result> result;
    int calls = 0;
    std::function<void(const Result &)> handler()
    {
        return [this](const Result &value) {
            result = value;
            ++calls;
        };
    }
};

} // namespace

class TestDefinitionController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lookupsAgainstTheRealService();
    void missingToolchainThenInstalled();
    void deadServiceIsReplaced();
    void noHandlerAfterTheControllerIsGone();

private:
    // A project whose "TypeScript" is the fake service, which answers at the requested place.
    bool installFakeTypeScript(const QString &root);
};

void TestDefinitionController::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable("node").isEmpty(), "node must be on PATH");
}

bool TestDefinitionController::installFakeTypeScript(const QString &root)
{
    return QDir().mkpath(root + "/node_modules/typescript/lib")
           && QFile::link(fakeService, root + "/node_modules/typescript/lib/tsserver.js");
}

void TestDefinitionController::lookupsAgainstTheRealService()
{
    DefinitionController controller;
    controller.setLookupTimeout(patientLookup);
    const QString main = projectFolder + "/src/main.ts";
    Collector<TSServer::DefinitionResult> definition;
    controller.definition(projectFolder, main, 7, 15, definition.handler()); // distance(
    QVERIFY(!definition.result);                                             // never answered synchronously
    QTRY_VERIFY_WITH_TIMEOUT(definition.result, answerWait);
    const QString geometry = QDir(projectFolder).canonicalPath() + "/src/geometry.ts";
    QCOMPARE(*definition.result, TSServer::DefinitionResult(QList<TSFileSpan>{{geometry, 6, 17, 6}}));
    const std::shared_ptr<TSServer> server = controller.server();
    QVERIFY(server);

    Collector<TSServer::ReferencesResult> references;
    controller.references(projectFolder, geometry, 6, 17, references.handler());
    QTRY_VERIFY_WITH_TIMEOUT(references.result, answerWait);
    const auto *found = std::get_if<TSServer::References>(&*references.result);
    QVERIFY(found);
    QCOMPARE(found->symbolName, std::optional<QString>("distance"));
    QCOMPARE(found->references.size(), 5);
    QCOMPARE(controller.server(), server); // one service for every lookup
}

void TestDefinitionController::missingToolchainThenInstalled()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    if (TSServer::discoverToolchain(root.path(), nodeOnlyEnvironment()))
        QSKIP("a global TypeScript installation beside node is always found");
    DefinitionController controller;
    controller.setEnvironment(nodeOnlyEnvironment());
    controller.setLookupTimeout(patientLookup);

    Collector<TSServer::DefinitionResult> missing;
    controller.definition(root.path(), root.filePath("a.ts"), 1, 1, missing.handler());
    QTRY_VERIFY_WITH_TIMEOUT(missing.result, backgroundWait);
    const TSServerError expected = TSServerError::toolchainNotFound(
        "TypeScript service not found — needs node and typescript (npm i -D typescript).");
    QCOMPARE(*missing.result, TSServer::DefinitionResult(expected));
    QCOMPARE(std::get<TSServerError>(*missing.result).userMessage(), expected.message);
    QVERIFY(!controller.server());

    QVERIFY(installFakeTypeScript(root.path()));
    Collector<TSServer::ReferencesResult> found;
    controller.references(root.path(), root.filePath("a.ts"), 3, 4, found.handler());
    QTRY_VERIFY_WITH_TIMEOUT(found.result, answerWait);
    QVERIFY(std::holds_alternative<TSServer::References>(*found.result));
    QVERIFY(controller.server());
}

void TestDefinitionController::deadServiceIsReplaced()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(installFakeTypeScript(root.path()));
    DefinitionController controller;
    controller.setEnvironment(nodeOnlyEnvironment());
    controller.setLookupTimeout(patientLookup);
    const QString file = QDir(root.path()).canonicalPath() + "/a.ts";

    Collector<TSServer::DefinitionResult> first;
    controller.definition(root.path(), file, 2, 3, first.handler());
    QTRY_VERIFY_WITH_TIMEOUT(first.result, answerWait);
    QCOMPARE(*first.result, TSServer::DefinitionResult(QList<TSFileSpan>{{file, 2, 3, 3}}));
    const std::shared_ptr<TSServer> dead = controller.server();
    QVERIFY(dead);

    QCOMPARE(::kill(pid_t(dead->processId()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dead->isRunning(), backgroundWait);
    Collector<TSServer::DefinitionResult> stopped;
    controller.definition(root.path(), file, 2, 3, stopped.handler());
    QTRY_VERIFY_WITH_TIMEOUT(stopped.result, backgroundWait);
    QCOMPARE(*stopped.result, TSServer::DefinitionResult(TSServerError::notRunning()));
    QVERIFY(!controller.server());

    Collector<TSServer::DefinitionResult> restarted;
    controller.definition(root.path(), file, 4, 1, restarted.handler());
    QTRY_VERIFY_WITH_TIMEOUT(restarted.result, answerWait);
    QCOMPARE(*restarted.result, TSServer::DefinitionResult(QList<TSFileSpan>{{file, 4, 1, 5}}));
    QVERIFY(controller.server() && controller.server() != dead && controller.server()->isRunning());
}

void TestDefinitionController::noHandlerAfterTheControllerIsGone()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(installFakeTypeScript(root.path()));
    Collector<TSServer::DefinitionResult> collector;
    {
        // The service never answers, so the lookup is still waiting when the controller goes.
        qputenv("CENDRY_FAKE_TSSERVER_MODE", "silent");
        DefinitionController controller;
        controller.setEnvironment(nodeOnlyEnvironment());
        controller.setLookupTimeout(patientLookup);
        controller.definition(root.path(), root.filePath("a.ts"), 1, 1, collector.handler());
        QTRY_VERIFY_WITH_TIMEOUT(controller.server(), backgroundWait);
        qunsetenv("CENDRY_FAKE_TSSERVER_MODE");
    }
    // Far less than the lookup's deadline: the waiting lookup ended with the controller.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(int(patientLookup * 1000 / 2)));
    QCoreApplication::processEvents();
    QCOMPARE(collector.calls, 0);
}

QTEST_MAIN(TestDefinitionController)
#include "tst_definitioncontroller.moc"
