#include "tsserver.h"

#include "filesystem.h"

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
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How often a quiet reader checks that node is still alive: a helper process that node
// started may keep the output pipe open after node itself died, so end of output alone
// would not tell.
constexpr int exitCheckIntervalMs = 200;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// All items of a folder (hidden ones and files included) in descending plain string order,
// so that "22.1.0" comes before "20.11.1"; nothing when the folder cannot be listed.
QStringList itemsDescending(const QString &folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b) > 0; });
    return names;
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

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
    if (!line || !offset)
        return std::nullopt;
    const std::optional<int> endLine = intValue(object.value("end").toObject().value("line"));
    return TSFileSpan{file.toString(), *line, *offset, endLine.value_or(*line)};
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

bool makePipe(int fds[2])
{
#ifdef __linux__
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the whole
// application; the signal is kept from this thread and consumed instead.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
#ifdef F_SETNOSIGPIPE
    return ::write(fd, data, size); // the descriptor carries F_SETNOSIGPIPE
#else
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(fd, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
#endif
}

} // namespace

// MARK: Toolchain discovery

std::optional<TSServer::Toolchain> TSServer::discoverToolchain(const QString &projectRoot,
                                                               const QProcessEnvironment &environment)
{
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
    return findNode(environment, QDir::homePath());
}

std::optional<QString> TSServer::findNode(const QProcessEnvironment &environment, const QString &homeFolder)
{
    QStringList folders;
    if (environment.contains("PATH"))
        folders = environment.value("PATH").split(u':', Qt::SkipEmptyParts);
    folders << "/opt/homebrew/bin"
            << "/usr/local/bin" << QDir(homeFolder).filePath(".volta/bin");
    for (const QString &parent :
         {QDir(homeFolder).filePath(".nvm/versions/node"), QDir(homeFolder).filePath(".local")}) {
        for (const QString &item : itemsDescending(parent))
            folders << QDir(parent).filePath(item + "/bin");
    }
    for (const QString &folder : std::as_const(folders)) {
        const QString candidate =
            QDir::cleanPath(QFileInfo(QDir(folder).filePath("node")).absoluteFilePath());
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> TSServer::findTSServer(const QString &projectRoot, const QString &nodeUrl)
{
    const QString relative = QStringLiteral("node_modules/typescript/lib/tsserver.js");
    QString folder = FileSystem::standardizedResolvedPath(projectRoot);
    for (int level = 0; level < 12; ++level) {
        const QString candidate = QDir(folder).filePath(relative);
        if (QFileInfo(candidate).isFile())
            return candidate;
        const QString parent = QDir::cleanPath(folder + "/..");
        if (parent == folder)
            break;
        folder = parent;
    }
    // A global installation keeps its packages in lib/node_modules beside the bin folder of node.
    const QString installation = QDir::cleanPath(QFileInfo(nodeUrl).absolutePath() + "/..");
    const QString global = QDir(installation).filePath("lib/" + relative);
    if (QFileInfo(global).isFile())
        return global;
    return std::nullopt;
}

// MARK: Starting and stopping

std::shared_ptr<TSServer> TSServer::start(const Toolchain &toolchain, QString *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return std::shared_ptr<TSServer>();
    };
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int wake[2] = {-1, -1};
    if (!makePipe(input) || !makePipe(output) || !makePipe(wake)) {
        const int code = errno;
        for (int *fd : {&input[0], &input[1], &output[0], &output[1], &wake[0], &wake[1]})
            closeFd(*fd);
        return fail(code);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own process group, so that stopping the service also stops the helpers it starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    QByteArray nodePath = QFile::encodeName(toolchain.nodeUrl);
    QByteArray scriptPath = QFile::encodeName(toolchain.tsserverUrl);
    char *argv[] = {nodePath.data(), scriptPath.data(), nullptr};
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, nodePath.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(input[0]);
    closeFd(output[1]);
    if (spawnError != 0) {
        for (int *fd : {&input[1], &output[0], &wake[0], &wake[1]})
            closeFd(*fd);
        return fail(spawnError);
    }

    setNonBlocking(input[1]);
    setNonBlocking(wake[1]);
#ifdef F_SETNOSIGPIPE
    ::fcntl(input[1], F_SETNOSIGPIPE, 1);
#endif
    std::shared_ptr<TSServer> server(new TSServer());
    server->m_pid = pid;
    server->m_stdinFd = input[1];
    server->m_stdoutFd = output[0];
    server->m_wakeReadFd = wake[0];
    server->m_wakeWriteFd = wake[1];
    server->m_running = true;
    // The reader is joined in the destructor, so it never outlives the object it reads for.
    server->m_reader = std::thread([raw = server.get()] { raw->readLoop(); });
    return server;
}

TSServer::~TSServer()
{
    shutdown();
    if (m_reader.joinable())
        m_reader.join();
    for (int *fd : {&m_stdinFd, &m_stdoutFd, &m_wakeReadFd, &m_wakeWriteFd})
        closeFd(*fd);
}

void TSServer::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_condition.notify_all();
        if (!m_reaped && m_pid > 0)
            ::kill(-pid_t(m_pid), SIGTERM);
    }
    if (m_wakeWriteFd >= 0) {
        const char byte = 1;
        (void)::write(m_wakeWriteFd, &byte, 1);
    }
}

bool TSServer::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool TSServer::processExited()
{
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return true;
    // WNOWAIT leaves the process a zombie, so its id (and its group's) stays ours until reaped.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid != 0;
}

void TSServer::stopProcess()
{
    const auto signalGroup = [this](int signal) {
        std::lock_guard lock(m_mutex);
        if (!m_reaped)
            ::kill(-pid_t(m_pid), signal);
    };
    const auto reap = [this] {
        std::lock_guard lock(m_mutex);
        if (m_reaped)
            return true;
        int status = 0;
        const pid_t result = ::waitpid(pid_t(m_pid), &status, WNOHANG);
        if (result == pid_t(m_pid) || (result < 0 && errno == ECHILD))
            m_reaped = true;
        return m_reaped;
    };
    signalGroup(SIGTERM);
    // A service that ignores the request to terminate is killed after a grace period, so
    // that the reader (and the destructor joining it) always ends.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (reap())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    signalGroup(SIGKILL);
    while (!reap())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TSServer::readLoop()
{
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        pollfd fds[2] = {{m_stdoutFd, POLLIN, 0}, {m_wakeReadFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, exitCheckIntervalMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break; // shut down
        if (ready == 0) {
            if (processExited())
                break;
            continue;
        }
        const ssize_t count = ::read(m_stdoutFd, chunk.data(), size_t(chunk.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break; // end of output
        std::lock_guard lock(m_mutex);
        const QList<QByteArray> bodies = m_messageBuffer.append(QByteArray(chunk.constData(), count));
        for (const QByteArray &body : bodies) {
            if (std::optional<std::pair<qint64, QJsonObject>> reply = parseReply(body))
                m_responsesBySeq.insert(reply->first, reply->second);
        }
        m_condition.notify_all();
    }
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_condition.notify_all();
    }
    stopProcess();
}

// MARK: Requests

void TSServer::send(const QString &command, const QJsonObject &arguments, qint64 seq)
{
    const QJsonObject message{
        {"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    // Writes happen under the lock; a service that stopped reading must not block it (and
    // with it shutdown), so a request that finds the pipe full is dropped and its lookup
    // times out.
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t count =
            writeWithoutSigpipe(m_stdinFd, line.constData() + written, size_t(line.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN && written > 0) {
            // Half a request is in the pipe; finish it briefly so the next one is not corrupted.
            pollfd fd{m_stdinFd, POLLOUT, 0};
            if (::poll(&fd, 1, 1000) > 0)
                continue;
        }
        return;
    }
}

std::optional<QJsonObject> TSServer::request(const QString &command, const QString &file, int line,
                                             int offset, double timeout, TSServerError &error)
{
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        error = TSServerError::notRunning();
        return std::nullopt;
    }
    if (!m_openFiles.contains(file)) {
        m_openFiles.insert(file);
        send("open", QJsonObject{{"file", file}}, m_nextSeq++);
    }
    const qint64 seq = m_nextSeq++;
    send(command, QJsonObject{{"file", file}, {"line", line}, {"offset", offset}}, seq);

    const double seconds = std::clamp(std::isnan(timeout) ? 0.0 : timeout, 0.0, 1.0e7);
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!m_responsesBySeq.contains(seq) && m_running) {
        if (m_condition.wait_until(lock, deadline) == std::cv_status::timeout) {
            error = TSServerError::timedOut();
            return std::nullopt;
        }
    }
    const auto found = m_responsesBySeq.constFind(seq);
    if (found == m_responsesBySeq.constEnd()) {
        error = TSServerError::notRunning();
        return std::nullopt;
    }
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
    const std::optional<qint64> seq = integerValue(object.value("request_seq"));
    if (!seq)
        return std::nullopt;
    return std::pair{*seq, object};
}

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
