#pragma once

#include "navigation/tsserver.h"

#include <QObject>
#include <QProcessEnvironment>
#include <functional>
#include <memory>
#include <optional>

/// Owns the TypeScript service of one review pane and runs its lookups off the main thread.
/// Used on the main thread; completion handlers run there too, and not at all once the
/// controller is gone.
class DefinitionController : public QObject {
    Q_OBJECT

public:
    using DefinitionHandler = std::function<void(const TSServer::DefinitionResult &)>;
    using ReferencesHandler = std::function<void(const TSServer::ReferencesResult &)>;

    /// How long one lookup may wait for the service, in seconds.
    static constexpr double lookupTimeout = 12.0;

    explicit DefinitionController(QObject *parent = nullptr);
    ~DefinitionController() override;

    /// The definition spans of the symbol at a line and column of the file, handed to `done`.
    void definition(const QString &rootUrl, const QString &fileUrl, int line, int column,
                    DefinitionHandler done);
    /// The references of the symbol at a line and column of the file, handed to `done`.
    void references(const QString &rootUrl, const QString &fileUrl, int line, int column,
                    ReferencesHandler done);

    /// The running service, if one was started and has not been dropped.
    std::shared_ptr<TSServer> server() const { return m_server; }

    /// The environment toolchain discovery reads instead of the process's (tests).
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }
    /// How long later lookups may wait instead of `lookupTimeout` (tests on a busy machine, where
    /// starting a service alone can take longer).
    void setLookupTimeout(double seconds) { m_lookupTimeout = seconds; }

    /// The message of the error reported when no service can be started.
    static QString toolchainNotFoundMessage();

private:
    void ensureServer(const QString &rootUrl, std::function<void(std::shared_ptr<TSServer>)> continuation);
    template <typename Result, typename Lookup>
    void lookUp(const QString &rootUrl, const QString &fileUrl, Lookup lookup,
                std::function<void(const Result &)> done);

    std::shared_ptr<TSServer> m_server;
    std::optional<QProcessEnvironment> m_environment;
    double m_lookupTimeout = lookupTimeout;
};
