#include "gitrepositorystamp.h"

#include "foundation/filereading.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GitRepositoryStamp {

namespace {

// Beyond these a repository's refs cost more to read on every refresh than loading its change
// set again does; such a repository goes without a stamp.
constexpr int maxEntries = 20000;
constexpr qint64 maxBytes = 32 * 1024 * 1024;
constexpr int maxDepth = 32;

class Stamp {
public:
    // One file or folder: its name, what it is, and its bytes (a link's target).
    void addEntry(const QByteArray &path, const QByteArray &name, int depth = 0)
    {
        if (m_overflow)
            return;
        if (++m_entries > maxEntries || depth > maxDepth) {
            m_overflow = true;
            return;
        }
        m_hash.addData(name);
        m_hash.addData(QByteArrayView("\0", 1));
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            m_hash.addData("missing");
        } else if (S_ISDIR(info.st_mode)) {
            m_hash.addData("folder");
            addFolder(path, name, depth + 1);
        } else if (S_ISLNK(info.st_mode)) {
            QByteArray target(4096, Qt::Uninitialized);
            const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
            m_hash.addData("link:");
            m_hash.addData(target.left(std::max<ssize_t>(length, 0)));
        } else if (S_ISREG(info.st_mode)) {
            const FileReading::Result read = FileReading::read(path, maxBytes - m_bytes, false);
            if (read.kind != FileReading::Result::Kind::bytes) {
                // Too much to read, or it changed kind under us: no stamp, so no trust.
                m_overflow = true;
                return;
            }
            m_bytes += read.bytes.size();
            m_hash.addData("file:");
            m_hash.addData(QByteArray::number(read.bytes.size()));
            m_hash.addData(QByteArrayView(":"));
            m_hash.addData(read.bytes);
        } else {
            m_hash.addData("special");
        }
        m_hash.addData(QByteArrayView("\0", 1));
    }

    void addName(const QByteArray &name)
    {
        m_hash.addData(name);
        m_hash.addData(QByteArrayView("\0", 1));
    }

    std::optional<QByteArray> result() const
    {
        if (m_overflow)
            return std::nullopt;
        return m_hash.result();
    }

private:
    // Entries in name order: the order the system lists them in may change between two reads.
    void addFolder(const QByteArray &path, const QByteArray &name, int depth)
    {
        DIR *folder = ::opendir(path.constData());
        if (!folder) {
            m_hash.addData("unreadable");
            return;
        }
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArray child(entry->d_name);
            if (child != "." && child != "..")
                names.append(child);
            if (names.size() > maxEntries)
                break;
        }
        ::closedir(folder);
        std::sort(names.begin(), names.end());
        for (const QByteArray &child : std::as_const(names))
            addEntry(path + '/' + child, name + '/' + child, depth);
    }

    QCryptographicHash m_hash{QCryptographicHash::Sha1};
    int m_entries = 0;
    qint64 m_bytes = 0;
    bool m_overflow = false;
};

// The small text file's content without its line end, or absent.
std::optional<QByteArray> firstLine(const QByteArray &path)
{
    const FileReading::Result read = FileReading::read(path, 4096, false);
    if (read.kind != FileReading::Result::Kind::bytes)
        return std::nullopt;
    const qsizetype end = read.bytes.indexOf('\n');
    return (end < 0 ? read.bytes : read.bytes.left(end)).trimmed();
}

QByteArray resolvedAgainst(const QByteArray &path, const QByteArray &folder)
{
    const QByteArray absolute = path.startsWith('/') ? path : folder + '/' + path;
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(absolute)));
}

} // namespace

std::optional<QByteArray> take(const QString &repositoryRoot)
{
    // The git folder as Git finds it from the work tree's root: a ".git" folder, or a ".git" file
    // naming the folder of a linked work tree (or a submodule), which names its common folder.
    const QByteArray root = QFile::encodeName(repositoryRoot);
    const QByteArray dotGit = root + "/.git";
    struct stat info {};
    if (::lstat(dotGit.constData(), &info) != 0)
        return std::nullopt;
    QByteArray gitFolder;
    if (S_ISDIR(info.st_mode)) {
        gitFolder = dotGit;
    } else if (S_ISREG(info.st_mode)) {
        const std::optional<QByteArray> line = firstLine(dotGit);
        if (!line || !line->startsWith("gitdir:"))
            return std::nullopt;
        gitFolder = resolvedAgainst(line->mid(7).trimmed(), root);
    } else {
        return std::nullopt;
    }
    QByteArray commonFolder = gitFolder;
    if (const std::optional<QByteArray> common = firstLine(gitFolder + "/commondir"))
        commonFolder = resolvedAgainst(*common, gitFolder);

    Stamp stamp;
    stamp.addName(gitFolder);
    // Only the files that decide the change set, not the whole folder.
    for (const char *name : {"HEAD", "config.worktree"})
        stamp.addEntry(gitFolder + '/' + name, QByteArray("gitdir/") + name);
    if (commonFolder != gitFolder)
        stamp.addEntry(gitFolder + "/refs", "gitdir/refs");
    stamp.addName(commonFolder);
    for (const char *name : {"config", "packed-refs", "shallow", "info/grafts", "refs", "reftable"})
        stamp.addEntry(commonFolder + '/' + name, QByteArray("commondir/") + name);
    return stamp.result();
}

} // namespace GitRepositoryStamp
