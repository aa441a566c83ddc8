#include "tsserver.h"

#include "filesystem.h"
#include "process/childprocess.h"
#include "process/nodelocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace {

// How often a quiet reader checks that node is still alive: a helper process that node
// started may keep the output pipe open after node itself died, so end of output alone
// would not tell.
constexpr int exitCheckIntervalMs = 200;

// JSON numbers arrive as doubles. The limit of 9.0e15 lies just below 2^53 (about 9.007e15), so
// each accepted whole number is exact; 12.5 and infinity are refused.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// The range is checked before narrowing, so 3000000000 gives no value instead of a wrapped one.
std::optional<int> intValue(const QJsonValue &value)
{
    const std::optional<qint64> number = integerValue(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<TSFileSpan> fileSpan(const QJsonValue &element)
{
    const QJsonObject object = element.toObject();
    const QJsonValue file = object.value("file");
    const QJsonValue start = object.value("start");
    if (!file.isString() || !start.isObject())
        return std::nullopt;
    const std::optional<int> line = intValue(start.toObject().value("line"));
    const std::optional<int> offset = intValue(start.toObject().value("offset"));
    // Places are 1-based everywhere they are used: one before the first line or column is no place.
    if (!line || !offset || *line < 1 || *offset < 1)
        return std::nullopt;
    const std::optional<int> endLine = intValue(object.value("end").toObject().value("line"));
    return TSFileSpan{file.toString(), *line, *offset, std::max(endLine.value_or(*line), *line)};
}

// The service places a reference the way it places a definition; only the extra fields are its own.
std::optional<TSReference> reference(const QJsonValue &element)
{
    const std::optional<TSFileSpan> span = fileSpan(element);
    if (!span)
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue lineText = object.value("lineText");
    const QJsonValue isDefinition = object.value("isDefinition");
    return TSReference{span->file, span->line, span->offset,
                       trimSpacesAndTabs(lineText.isString() ? lineText.toString() : QString()),
                       isDefinition.isBool() && isDefinition.toBool()};
}

std::optional<QString> replyMessage(const QJsonObject &reply)
{
    const QJsonValue message = reply.value("message");
    return message.isString() ? std::optional<QString>(message.toString()) : std::nullopt;
}

} // namespace

// MARK: Toolchain discovery

std::optional<TSServer::Toolchain> TSServer::discoverToolchain(const QString &projectRoot,
                                                               const QProcessEnvironment &environment)
{
    // Node comes first because its location is also where the search for a global installation
    // starts.
    const std::optional<QString> node = findNode(environment);
    if (!node)
        return std::nullopt;
    const std::optional<QString> tsserver = findTSServer(projectRoot, *node);
    if (!tsserver)
        return std::nullopt;
    return Toolchain{*node, *tsserver};
}

std::optional<QString> TSServer::findNode(const QProcessEnvironment &environment)
{
    // The application's own environment goes through the shared lookup, which keeps a found node
    // and searches again a while after a failure; another environment (tests) is searched every time.
    if (environment == QProcessEnvironment::systemEnvironment())
        return NodeLocator::node();
    return findNode(environment, QDir::homePath());
}

std::optional<QString> TSServer::findNode(const QProcessEnvironment &environment, const QString &homeFolder)
{
    return NodeLocator::findNode(environment, homeFolder);
}

std::optional<QString> TSServer::findTSServer(const QString &projectRoot, const QString &nodeUrl)
{
    const QString relative = QStringLiteral("node_modules/typescript/lib/tsserver.js");
    QString folder = FileSystem::standardizedResolvedPath(projectRoot);
    // The candidate is tested before ".git", so the repository's top folder still counts. With
    // ".git" in /work/app, a start in /work/app/packages/ui tries ui, packages and app, then
    // stops. ".git" may be a file, as in a linked worktree. Without one, the walk ends at the root
    // or after 12 folders.
    for (int level = 0; level < 12; ++level) {
        const QString candidate = QDir(folder).filePath(relative);
        if (QFileInfo(candidate).isFile())
            return candidate;
        // A package above the repository is not the project's: whoever can write there (another
        // checkout, a shared folder) would otherwise choose the code we run.
        if (QFileInfo::exists(QDir(folder).filePath(".git")))
            break;
        const QString parent = QDir::cleanPath(folder + "/..");
        if (parent == folder)
            break;
        folder = parent;
    }
    // A global installation keeps its packages in lib/node_modules beside the bin folder of node.
    const QString installation = QDir::cleanPath(QFileInfo(nodeUrl).absolutePath() + "/..");
    // With node at /usr/local/bin/node this looks below /usr/local/lib/node_modules.
    const QString global = QDir(installation).filePath("lib/" + relative);
    if (QFileInfo(global).isFile())
        return global;
    return std::nullopt;
}

// MARK: Starting and stopping

std::shared_ptr<TSServer> TSServer::start(const Toolchain &toolchain, QString *error)
{
    int wake[2] = {-1, -1};
    if (::pipe(wake) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // Neither end may leak into a started program. The write end is also made non-blocking, so
    // that shutdown cannot hang on a full pipe.
    for (int fd : wake)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(wake[1], F_SETFL, ::fcntl(wake[1], F_GETFL) | O_NONBLOCK);

    ProcessCommand invocation;
    invocation.program = QFile::encodeName(toolchain.nodeUrl);
    invocation.arguments = {QFile::encodeName(toolchain.tsserverUrl)};
    invocation.streamInput = true;
    invocation.errorOutput = ProcessCommand::ErrorOutput::discard;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(invocation, error);
    // No server object owns the two descriptors yet, so they are closed here.
    if (!child) {
        ::close(wake[0]);
        ::close(wake[1]);
        return nullptr;
    }
    std::shared_ptr<TSServer> server(new TSServer());
    server->m_pid = child->processId();
    server->m_process = std::move(child);
    server->m_wakeReadFd = wake[0];
    server->m_wakeWriteFd = wake[1];
    // Set before the thread starts: the reader clears the flag when it ends, and a later
    // assignment could overwrite that and leave a dead service marked as running.
    server->m_running = true;
    // A thread of its own for the service's whole life: it sits in poll() until the service
    // writes, which would hold a pool thread for good. Joined in the destructor, so it never
    // outlives the object it reads for.
    server->m_reader = std::thread([raw = server.get()] { raw->readLoop(); });
    return server;
}

// The order matters: the reader uses the process and the wake pipe until it returns, so it is told
// to stop and joined before either is released.
TSServer::~TSServer()
{
    shutdown();
    if (m_reader.joinable())
        m_reader.join();
    m_process.reset();
    for (int *fd : {&m_wakeReadFd, &m_wakeWriteFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TSServer::shutdown()
{
    {
        // Clearing the flag under the lock and then notifying makes waiting lookups return as not
        // running now, not at their deadlines.
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_condition.notify_all();
    }
    m_process->signalGroup(SIGTERM);
    if (m_wakeWriteFd >= 0) {
        // Nobody reads this byte. It only makes the pipe readable, which ends the reader's poll at
        // once instead of at its next timeout.
        const char byte = 1;
        (void)::write(m_wakeWriteFd, &byte, 1);
    }
}

bool TSServer::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void TSServer::readLoop()
{
    QByteArray chunk;
    for (;;) {
        pollfd fds[2] = {{m_process->outputFd(), POLLIN, 0}, {m_wakeReadFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, exitCheckIntervalMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Tested before the output, so a shutdown wins even while the service keeps writing.
        if (fds[1].revents != 0)
            break; // shut down
        if (ready == 0) {
            // Asked only when a poll found nothing to read, so output that node left in the pipe
            // before it died is still collected.
            if (m_process->hasExited())
                break;
            continue;
        }
        chunk.clear();
        const ChildProcess::ReadStatus status =
            m_process->readSome(ChildProcess::Channel::output, chunk, 64 * 1024);
        if (status == ChildProcess::ReadStatus::wouldBlock)
            continue;
        if (status == ChildProcess::ReadStatus::end)
            break; // end of output
        // Taken only after the read, so lookups are not held up while the reader waits for output.
        std::lock_guard lock(m_mutex);
        const QList<QByteArray> bodies = m_messageBuffer.append(chunk);
        for (const QByteArray &body : bodies) {
            // Events and anything else that is not a reply to a request yield nothing here and are
            // dropped.
            if (std::optional<std::pair<qint64, QJsonObject>> reply = parseReply(body))
                m_responsesBySeq.insert(reply->first, reply->second);
        }
        // Several threads may be waiting for different replies, so all are woken and each looks
        // for its own number.
        m_condition.notify_all();
    }
    {
        // Also reached when node exits by itself or polling fails; without this, waiting lookups
        // would sit until their deadlines.
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_condition.notify_all();
    }
    // A service that ignores the request to terminate is killed after a grace period, so
    // that the reader (and the destructor joining it) always ends.
    m_process->stop(2000);
}

// MARK: Requests

void TSServer::send(const QString &command, const QJsonObject &arguments, qint64 seq)
{
    const QJsonObject message{
        {"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
    // The service reads one request per line. Compact JSON has no raw line breaks, so the added
    // one marks the end.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    // Writes happen under the lock; a service that stopped reading must not block it (and
    // with it shutdown), so a request that finds the pipe full is dropped and its lookup
    // times out.
    qsizetype written = 0;
    // A write may take only part of the line: if 50 of 120 bytes went out, the next round
    // continues at byte 50. A count of 0 before the first byte drops the request whole, and a
    // negative count gives up at once.
    while (written < line.size()) {
        const qsizetype count = m_process->writeSome(line.constData() + written, line.size() - written);
        if (count > 0) {
            written += count;
            continue;
        }
        if (count == 0 && written > 0) {
            // Half a request is in the pipe; finish it briefly so the next one is not corrupted.
            pollfd fd{m_process->inputFd(), POLLOUT, 0};
            if (::poll(&fd, 1, 1000) > 0)
                continue;
        }
        return;
    }
}

// The lock is held from the running check through both sends, which keeps the lines of concurrent
// lookups from mixing. Waiting on the condition releases it, so the reader can store replies and
// other threads can send theirs.
std::optional<QJsonObject> TSServer::request(const QString &command, const QString &file, int line,
                                             int offset, double timeout, TSServerError &error)
{
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        error = TSServerError::notRunning();
        return std::nullopt;
    }
    // The service must know a file before it is asked about it, so "open" goes out ahead of the
    // file's first lookup, with a number of its own.
    if (!m_openFiles.contains(file)) {
        m_openFiles.insert(file);
        send("open", QJsonObject{{"file", file}}, m_nextSeq++);
    }
    const qint64 seq = m_nextSeq++;
    send(command, QJsonObject{{"file", file}, {"line", line}, {"offset", offset}}, seq);

    // NaN would pass through clamp unchanged, so it becomes 0 first. The upper bound of 1.0e7
    // seconds is 1.0e16 nanoseconds, which fits a 64-bit count; an unbounded value could overflow
    // the conversion.
    const double seconds = std::clamp(std::isnan(timeout) ? 0.0 : timeout, 0.0, 1.0e7);
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    // Tested again after each wake-up, since it may have been spurious or meant for another
    // lookup.
    while (!m_responsesBySeq.contains(seq) && m_running) {
        if (m_condition.wait_until(lock, deadline) == std::cv_status::timeout) {
            error = TSServerError::timedOut();
            return std::nullopt;
        }
    }
    // The map is consulted before the running flag matters, so a reply that arrived just before
    // the service stopped is still returned.
    const auto found = m_responsesBySeq.constFind(seq);
    if (found == m_responsesBySeq.constEnd()) {
        error = TSServerError::notRunning();
        return std::nullopt;
    }
    // Copied out first, because erasing invalidates the iterator.
    const QJsonObject reply = found.value();
    m_responsesBySeq.erase(found);
    return reply;
}

TSServer::DefinitionResult TSServer::definition(const QString &file, int line, int offset, double timeout)
{
    TSServerError error;
    const std::optional<QJsonObject> reply = request("definition", file, line, offset, timeout, error);
    if (!reply)
        return error;
    return definitionResult(*reply);
}

TSServer::ReferencesResult TSServer::references(const QString &file, int line, int offset, double timeout)
{
    TSServerError error;
    const std::optional<QJsonObject> reply = request("references", file, line, offset, timeout, error);
    if (!reply)
        return error;
    return referencesResult(*reply);
}

// MARK: Replies

std::optional<std::pair<qint64, QJsonObject>> TSServer::parseReply(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value("type");
    if (!type.isString() || type.toString() != QLatin1String("response"))
        return std::nullopt;
    // This is the number that send() put into the request, not the reply's own "seq"; it is the
    // key the waiting lookup searches for.
    const std::optional<qint64> seq = integerValue(object.value("request_seq"));
    if (!seq)
        return std::nullopt;
    return std::pair{*seq, object};
}

// A reply without a boolean "success" counts as failed. A successful one with no usable body gives
// an empty list, not an error, and malformed elements are left out without spoiling the rest.
TSServer::DefinitionResult TSServer::definitionResult(const QJsonObject &reply)
{
    const QJsonValue success = reply.value("success");
    if (!success.isBool() || !success.toBool())
        return TSServerError::failed(
            replyMessage(reply).value_or(QStringLiteral("Definition lookup failed.")));
    QList<TSFileSpan> spans;
    const QJsonArray body = reply.value("body").toArray();
    for (const QJsonValue &element : body) {
        if (std::optional<TSFileSpan> span = fileSpan(element))
            spans.append(*span);
    }
    return spans;
}

TSServer::ReferencesResult TSServer::referencesResult(const QJsonObject &reply)
{
    const QJsonValue success = reply.value("success");
    if (!success.isBool() || !success.toBool())
        return TSServerError::failed(
            replyMessage(reply).value_or(QStringLiteral("Reference lookup failed.")));
    References result;
    // Unlike a definition reply, whose body is the array itself, this body is an object that holds
    // the array in "refs" beside the symbol's name.
    const QJsonObject body = reply.value("body").toObject();
    const QJsonValue symbolName = body.value("symbolName");
    if (symbolName.isString())
        result.symbolName = symbolName.toString();
    const QJsonArray refs = body.value("refs").toArray();
    for (const QJsonValue &element : refs) {
        if (std::optional<TSReference> converted = reference(element))
            result.references.append(*converted);
    }
    return result;
}
