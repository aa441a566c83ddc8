#include "definitioncontroller.h"

#include "background/backgroundtask.h"
#include "navigation/filesystem.h"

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
    runInBackground(
        this,
        [rootUrl, environment] {
            std::shared_ptr<TSServer> server;
            if (const std::optional<TSServer::Toolchain> toolchain =
                    TSServer::discoverToolchain(rootUrl, environment))
                server = TSServer::start(*toolchain);
            return server;
        },
        [continuation = std::move(continuation)](DefinitionController *self,
                                                 std::shared_ptr<TSServer> server) {
            self->m_server = server;
            continuation(server);
        });
}

template <typename Result, typename Lookup>
void DefinitionController::lookUp(const QString &rootUrl, const QString &fileUrl, Lookup lookup,
                                  std::function<void(const Result &)> done)
{
    // The continuation runs on the main thread, and only while the controller lives.
    ensureServer(rootUrl, [this, fileUrl, lookup, done](std::shared_ptr<TSServer> server) {
        if (!server) {
            done(TSServerError::toolchainNotFound(toolchainNotFoundMessage()));
            return;
        }
        runInBackground(
            this,
            [server, fileUrl, lookup] {
                return lookup(*server, FileSystem::standardizedResolvedPath(fileUrl));
            },
            [server, done](DefinitionController *self, const Result &result) {
                // A stopped service never restarts: drop it so that the next lookup starts a new one.
                const auto *error = std::get_if<TSServerError>(&result);
                if (error && error->kind == TSServerError::Kind::notRunning && self->m_server == server)
                    self->m_server.reset();
                done(result);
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
