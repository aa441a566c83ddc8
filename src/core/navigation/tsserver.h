#pragma once

#include "process/childprocess.h"
#include "tsfilespan.h"
#include "tsreference.h"
#include "tsservererror.h"
#include "tsservermessagebuffer.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

/// A running TypeScript language service (`node tsserver.js`), asked from background threads.
/// Lookups block their caller until the reply, the deadline, or the end of the service.
class TSServer {
public:
    /// The programs that run the service.
    struct Toolchain {
        QString nodeUrl;
        QString tsserverUrl;

        bool operator==(const Toolchain &) const = default;
    };

    /// The answer to a references request.
    struct References {
        std::optional<QString> symbolName;
        QList<TSReference> references;

        bool operator==(const References &) const = default;
    };

    using DefinitionResult = std::variant<QList<TSFileSpan>, TSServerError>;
    using ReferencesResult = std::variant<References, TSServerError>;

    /// Lower-case path extensions (without the dot) the service understands.
    static inline const QSet<QString> supportedExtensions{"ts", "tsx", "mts", "cts",
                                                          "js", "jsx", "mjs", "cjs"};

    /// `node` and the `tsserver.js` serving the project; none when either is missing.
    static std::optional<Toolchain> discoverToolchain(const QString &projectRoot,
                                                      const QProcessEnvironment &environment);
    /// The first executable `node` on PATH or in the usual installation folders of the user's home.
    static std::optional<QString> findNode(const QProcessEnvironment &environment);
    /// As above, with the home folder given (tests).
    static std::optional<QString> findNode(const QProcessEnvironment &environment, const QString &homeFolder);
    /// `tsserver.js` in node_modules of the project or up to 11 of its ancestors (inside a repository, no
    /// higher than its root), else the global one beside node.
    static std::optional<QString> findTSServer(const QString &projectRoot, const QString &nodeUrl);

    /// Starts the service; null (with the launch error's description in `error`) when it cannot start.
    static std::shared_ptr<TSServer> start(const Toolchain &toolchain, QString *error = nullptr);

    /// Stops the service and waits for its reader to finish.
    ~TSServer();
    TSServer(const TSServer &) = delete;
    TSServer &operator=(const TSServer &) = delete;

    /// Definition spans of the symbol at a 1-based line and offset; waits at most `timeout` seconds.
    DefinitionResult definition(const QString &file, int line, int offset, double timeout);
    /// References of the symbol at a 1-based line and offset; waits at most `timeout` seconds.
    ReferencesResult references(const QString &file, int line, int offset, double timeout);
    /// Stops the service; waiting lookups end with notRunning at once. Safe from any thread.
    void shutdown();

    /// True from the start until the output ends or the service is shut down.
    bool isRunning() const;
    /// The process id of `node` (tests).
    qint64 processId() const { return m_pid; }

    /// The request number a reply body answers and the reply; none for events, other messages and bad JSON.
    static std::optional<std::pair<qint64, QJsonObject>> parseReply(const QByteArray &body);
    /// The spans of a "definition" reply, or the error it reports.
    static DefinitionResult definitionResult(const QJsonObject &reply);
    /// The references of a "references" reply, or the error it reports.
    static ReferencesResult referencesResult(const QJsonObject &reply);

private:
    TSServer() = default;

    // Sends a request and waits for its reply; none with the error set when there is no reply.
    std::optional<QJsonObject> request(const QString &command, const QString &file, int line, int offset,
                                       double timeout, TSServerError &error);
    // Caller holds m_mutex.
    void send(const QString &command, const QJsonObject &arguments, qint64 seq);
    void readLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    TSServerMessageBuffer m_messageBuffer;
    QHash<qint64, QJsonObject> m_responsesBySeq;
    qint64 m_nextSeq = 1;
    QSet<QString> m_openFiles;
    bool m_running = false;

    qint64 m_pid = -1;
    std::unique_ptr<ChildProcess> m_process; // requests write to it under m_mutex; the reader reads it
    int m_wakeReadFd = -1;                   // the reader's poll wakes when shutdown writes to the other end
    int m_wakeWriteFd = -1;
    std::thread m_reader;
};
