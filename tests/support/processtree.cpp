/*
 * Reads process state from /proc afresh on each call, so an answer holds only for the moment it
 * was taken. The state and parent found in a stat line serve both the checks on single processes
 * and the walk down the process tree. Collect descendants before their parent ends, since orphans
 * are given another parent and are then no longer found below it.
 */
#include "processtree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <csignal>
#include <optional>

namespace {

struct Status {
    char state = '?';
    qint64 parent = 0;
};

// "pid (name) state ppid …": the name may hold spaces and parentheses, so the fields after it
// are found from its last parenthesis.
std::optional<Status> statusOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // Skips the parenthesis and the space after it: "7 (a) b) S 1 …" leaves "S 1 …", so field 0 is
    // the state and field 1 the parent.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return std::nullopt;
    return Status{fields.at(0).at(0), fields.at(1).toLongLong()};
}

} // namespace

namespace ProcessTree {

bool isRunning(qint64 pid)
{
    const std::optional<Status> status = statusOf(pid);
    return status && status->state != 'Z' && status->state != 'X';
}

qint64 parentOf(qint64 pid)
{
    const std::optional<Status> status = statusOf(pid);
    return status ? status->parent : 0;
}

QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint64> descendants(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 id = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        // A process may end between the listing and this read; it is then left out.
        if (const std::optional<Status> status = statusOf(id))
            children.insert(status->parent, id);
    }
    QList<qint64> found;
    QList<qint64> pending{pid};
    // Walks level by level, so parents come before their children; `pid` itself is not in the
    // result.
    while (!pending.isEmpty()) {
        const QList<qint64> next = children.values(pending.takeFirst());
        found += next;
        pending += next;
    }
    return found;
}

QList<qint64> running(const QList<qint64> &pids)
{
    QList<qint64> left;
    for (const qint64 pid : pids) {
        if (isRunning(pid))
            left << pid;
    }
    return left;
}

void killSurvivors(const QList<qint64> &pids)
{
    // SIGKILL cannot be caught or ignored, but nothing here waits for the processes to end, so
    // isRunning() may still be true just afterwards.
    for (const qint64 pid : running(pids))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace ProcessTree
