#include "definitioncontroller.h"

#include "navigation/filesystem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Hands a background result to the main thread, where the controller lives and dies, so the
// guard can be checked without racing the controller's destruction.
template <typename Function> void onMainThread(Function function)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function), Qt::QueuedConnection);
}

} // namespace

DefinitionController::DefinitionController(QObject *parent)
    : QObject(parent)
{
}

DefinitionController::~DefinitionController()
{
    // A lookup in flight keeps the service alive; stopping it ends that lookup at once instead
    // of holding a pool thread (and the application's exit) until its deadline.
    if (m_server)
        m_server->shutdown();
}

QString DefinitionController::toolchainNotFoundMessage()
{
    return QStringLiteral("TypeScript service not found — needs node and typescript (npm i -D typescript).");
}

void DefinitionController::ensureServer(const QString &rootUrl,
                                        std::function<void(std::shared_ptr<TSServer>)> continuation)
{
    // One service serves every lookup of the pane, whatever root later lookups name.
    if (m_server) {
        continuation(m_server);
        return;
    }
    const QProcessEnvironment environment = m_environment.value_or(QProcessEnvironment::systemEnvironment());
    QPointer<DefinitionController> guard(this);
    (void)QtConcurrent::run([guard, rootUrl, environment, continuation = std::move(continuation)] {
        std::shared_ptr<TSServer> server;
        if (const std::optional<TSServer::Toolchain> toolchain =
                TSServer::discoverToolchain(rootUrl, environment))
            server = TSServer::start(*toolchain);
        onMainThread([guard, server, continuation] {
            if (!guard)
                return;
            guard->m_server = server;
            continuation(server);
        });
    });
}

template <typename Result, typename Lookup>
void DefinitionController::lookUp(const QString &rootUrl, const QString &fileUrl, Lookup lookup,
                                  std::function<void(const Result &)> done)
{
    QPointer<DefinitionController> guard(this);
    ensureServer(rootUrl, [guard, fileUrl, lookup, done](std::shared_ptr<TSServer> server) {
        if (!server) {
            done(TSServerError::toolchainNotFound(toolchainNotFoundMessage()));
            return;
        }
        (void)QtConcurrent::run([guard, server, fileUrl, lookup, done] {
            const Result result = lookup(*server, FileSystem::standardizedResolvedPath(fileUrl));
            onMainThread([guard, server, result, done] {
                if (!guard)
                    return;
                // A stopped service never restarts: drop it so that the next lookup starts a new one.
                const auto *error = std::get_if<TSServerError>(&result);
                if (error && error->kind == TSServerError::Kind::notRunning && guard->m_server == server)
                    guard->m_server.reset();
                done(result);
            });
        });
    });
}

void DefinitionController::definition(const QString &rootUrl, const QString &fileUrl, int line, int column,
                                      DefinitionHandler done)
{
    lookUp<TSServer::DefinitionResult>(
        rootUrl, fileUrl,
        [line, column, timeout = m_lookupTimeout](TSServer &server, const QString &path) {
            return server.definition(path, line, column, timeout);
        },
        std::move(done));
}

void DefinitionController::references(const QString &rootUrl, const QString &fileUrl, int line, int column,
                                      ReferencesHandler done)
{
    lookUp<TSServer::ReferencesResult>(
        rootUrl, fileUrl,
        [line, column, timeout = m_lookupTimeout](TSServer &server, const QString &path) {
            return server.references(path, line, column, timeout);
        },
        std::move(done));
}
