#include "background/repositorywatcher.h"

#include "background/backgroundtask.h"
#include "git/gitchangeset.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

namespace {

// Few at a time, so that reaching the system's limit costs a few warnings, not thousands.
constexpr qsizetype addBatchSize = 64;

bool isRegularFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the system would give a watcher its own notifier. Without one the file-system watcher
// falls back to polling every watched path each second, which is the cost we must not pay.
bool nativeWatchingAvailable()
{
#ifdef Q_OS_LINUX
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
#endif
    return true;
}

// Paths in the order they were first offered, up to a budget.
class TargetCollector {
public:
    explicit TargetCollector(int budget)
        : m_budget(budget)
    {
    }

    void addDirectory(const QString &path)
    {
        if (m_directorySet.contains(path) || !take())
            return;
        m_directorySet.insert(path);
        m_targets.directories.append(path);
    }
    void addFile(const QString &path)
    {
        if (m_fileSet.contains(path) || !take())
            return;
        m_fileSet.insert(path);
        m_targets.files.append(path);
    }
    // The folder of the path and each folder above it, up to and including the root.
    void addFoldersAbove(const QString &path, const QString &root)
    {
        QString folder = QFileInfo(path).path();
        QStringList chain;
        while (folder.startsWith(root) && !m_directorySet.contains(folder)) {
            chain.prepend(folder);
            if (folder == root)
                break;
            folder = QFileInfo(folder).path();
        }
        for (const QString &item : std::as_const(chain))
            addDirectory(item);
    }
    bool isFull() const { return !m_targets.isComplete; }
    RepositoryWatcher::Targets result() const { return m_targets; }

private:
    bool take()
    {
        if (m_targets.directories.size() + m_targets.files.size() >= m_budget) {
            m_targets.isComplete = false;
            return false;
        }
        return true;
    }

    int m_budget;
    RepositoryWatcher::Targets m_targets;
    QSet<QString> m_directorySet;
    QSet<QString> m_fileSet;
};

// The lines of a `git` output that names paths; names that do not survive the round trip through
// the file-name encoding are left out, as no watcher could be set on them by name.
QStringList pathLines(const QByteArray &output, char separator)
{
    QStringList paths;
    for (const QByteArray &raw : output.split(separator)) {
        if (raw.isEmpty())
            continue;
        const QString path = QFile::decodeName(raw);
        if (QFile::encodeName(path) == raw)
            paths.append(path);
    }
    return paths;
}

} // namespace

RepositoryWatcher::Targets RepositoryWatcher::targets(const QString &folder,
                                                      const QStringList &changedFileUrls, int budget)
{
    TargetCollector collector(budget);
    const std::optional<GitChangeSet::GitCommandResult> located =
        GitChangeSet::runGit({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir"),
                              QStringLiteral("--git-common-dir"), QStringLiteral("--show-toplevel")},
                             folder);
    const QStringList places =
        located && located->exitCode == 0 ? pathLines(located->stdout_, '\n') : QStringList();
    if (places.size() != 3) {
        collector.addDirectory(QDir::cleanPath(folder));
        return collector.result();
    }
    // Linked work trees keep HEAD and the index in their own folder, refs in the common one; a
    // ".git" file naming the folder is resolved by Git already.
    const QString gitDirectory = QDir::cleanPath(places.at(0));
    const QString commonDirectory = QDir::cleanPath(QDir(folder).absoluteFilePath(places.at(1)));
    const QString root = QDir::cleanPath(places.at(2));

    collector.addDirectory(gitDirectory);
    collector.addDirectory(commonDirectory);
    for (const QString &name : {QStringLiteral("HEAD"), QStringLiteral("index")}) {
        if (isRegularFile(gitDirectory + QLatin1Char('/') + name))
            collector.addFile(gitDirectory + QLatin1Char('/') + name);
    }
    if (isRegularFile(commonDirectory + QStringLiteral("/packed-refs")))
        collector.addFile(commonDirectory + QStringLiteral("/packed-refs"));
    const QString refs = commonDirectory + QStringLiteral("/refs");
    collector.addDirectory(refs);
    QDirIterator refFolders(refs, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                            QDirIterator::Subdirectories);
    while (refFolders.hasNext() && !collector.isFull())
        collector.addDirectory(refFolders.next());

    collector.addDirectory(root);
    collector.addDirectory(QDir::cleanPath(folder));
    for (const QString &url : changedFileUrls)
        collector.addFoldersAbove(QDir::cleanPath(url), root);
    for (const QString &url : changedFileUrls) {
        if (isRegularFile(url))
            collector.addFile(QDir::cleanPath(url));
    }
    if (collector.isFull())
        return collector.result();

    // Saving a file in place touches no folder, so files that are not changed yet are watched
    // themselves, as many as the budget allows.
    const std::optional<GitChangeSet::GitCommandResult> tracked =
        GitChangeSet::runGit({QStringLiteral("ls-files"), QStringLiteral("-z")}, root);
    if (!tracked || tracked->exitCode != 0)
        return collector.result();
    QStringList files = pathLines(tracked->stdout_, '\0');
    for (QString &file : files)
        file = root + QLatin1Char('/') + file;
    for (const QString &file : std::as_const(files)) {
        if (collector.isFull())
            break;
        collector.addFoldersAbove(file, root);
    }
    for (const QString &file : std::as_const(files)) {
        if (collector.isFull())
            break;
        if (isRegularFile(file))
            collector.addFile(file);
    }
    return collector.result();
}

int RepositoryWatcher::defaultWatchBudget()
{
#ifdef Q_OS_LINUX
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (limit.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int watches = limit.readAll().trimmed().toInt(&ok);
        if (ok)
            return std::clamp(watches / 4, 256, 8192);
    }
#endif
    return 4096;
}

RepositoryWatcher::RepositoryWatcher(QObject *parent)
    : QObject(parent)
{
    m_quietTimer.setSingleShot(true);
    connect(&m_quietTimer, &QTimer::timeout, this, &RepositoryWatcher::fire);
    if (!nativeWatchingAvailable()) {
        m_degraded = true;
        return;
    }
    m_watcher = std::make_unique<QFileSystemWatcher>();
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, &RepositoryWatcher::noteEvent);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &RepositoryWatcher::noteEvent);
}

RepositoryWatcher::~RepositoryWatcher() = default;

void RepositoryWatcher::setRepository(const QString &folder, const QStringList &changedFileUrls)
{
    const quint64 generation = ++m_generation;
    runInBackground(
        this,
        [folder, changedFileUrls, budget = m_budget] { return targets(folder, changedFileUrls, budget); },
        [generation](RepositoryWatcher *self, Targets targets) {
            if (self->m_generation != generation)
                return;
            self->m_appliedGeneration = generation;
            self->apply(targets);
        });
}

void RepositoryWatcher::watch(const Targets &targets)
{
    // Targets still being worked out for an earlier setRepository() are dropped when they come.
    m_appliedGeneration = ++m_generation;
    apply(targets);
}

void RepositoryWatcher::stop()
{
    m_appliedGeneration = ++m_generation;
    m_quietTimer.stop();
    m_burst.invalidate();
    m_targets = {};
    if (m_watcher) {
        const QStringList watched = watchedPaths();
        if (!watched.isEmpty())
            m_watcher->removePaths(watched);
    }
}

void RepositoryWatcher::recheck()
{
    noteEvent();
}

QStringList RepositoryWatcher::watchedPaths() const
{
    return m_watcher ? m_watcher->directories() + m_watcher->files() : QStringList();
}

void RepositoryWatcher::setTimingForTesting(std::chrono::milliseconds quiet,
                                            std::chrono::milliseconds maximumWait)
{
    m_quietInterval = quiet;
    m_maximumWait = maximumWait;
}

void RepositoryWatcher::noteEvent()
{
    if (!m_burst.isValid())
        m_burst.start();
    const qint64 left = m_maximumWait.count() - m_burst.elapsed();
    if (left <= 0) {
        fire();
        return;
    }
    m_quietTimer.start(int(std::min<qint64>(m_quietInterval.count(), left)));
}

void RepositoryWatcher::fire()
{
    m_quietTimer.stop();
    m_burst.invalidate();
    rearm();
    emit changed();
}

void RepositoryWatcher::apply(const Targets &targets)
{
    m_targets = targets;
    m_degraded = !m_watcher || !targets.isComplete;
    if (m_watcher) {
        const QStringList wanted = targets.directories + targets.files;
        const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
        QStringList stale;
        for (const QString &path : watchedPaths()) {
            if (!wantedSet.contains(path))
                stale.append(path);
        }
        if (!stale.isEmpty())
            m_watcher->removePaths(stale);
        rearm();
    }
    emit targetsApplied();
}

void RepositoryWatcher::rearm()
{
    if (!m_watcher)
        return;
    // Replaced and deleted files drop out of the watcher; those that exist again come back.
    const QStringList watched = watchedPaths();
    const QSet<QString> watchedSet(watched.cbegin(), watched.cend());
    QStringList missing;
    for (const QStringList *paths : {&m_targets.directories, &m_targets.files}) {
        for (const QString &path : *paths) {
            if (!watchedSet.contains(path) && QFileInfo::exists(path))
                missing.append(path);
        }
    }
    addWithinLimit(missing);
}

void RepositoryWatcher::addWithinLimit(const QStringList &paths)
{
    for (qsizetype start = 0; start < paths.size(); start += addBatchSize) {
        const QStringList failed = m_watcher->addPaths(paths.mid(start, addBatchSize));
        const bool limitReached = std::any_of(failed.cbegin(), failed.cend(),
                                              [](const QString &path) { return QFileInfo::exists(path); });
        if (!limitReached)
            continue;
        // The system's limit, shared with every other program of the user: keep what we have,
        // stop asking for more, and leave the rest to the re-check on activation.
        m_degraded = true;
        const QStringList watched = watchedPaths();
        const QSet<QString> watchedSet(watched.cbegin(), watched.cend());
        const auto unwatched = [&watchedSet](const QString &path) { return !watchedSet.contains(path); };
        m_targets.directories.removeIf(unwatched);
        m_targets.files.removeIf(unwatched);
        m_targets.isComplete = false;
        m_budget = int(watched.size());
        return;
    }
}
