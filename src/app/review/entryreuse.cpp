/*
 * Works out which files of a change set can keep the entries already loaded, so that a refresh
 * loads only the rest. For each file, contentIdentities hashes its git details, the resolved
 * revisions and, outside a commit scope, what lies in the work tree. plan compares these hashes
 * with the earlier ones and splits the files into reused and to load; load fetches the second
 * group and has merge put both back in the change set's order. Doubt leads to loading: a missing
 * identity does not match, and a merge that cannot be completed ends in a full load.
 */
#include "review/entryreuse.h"

#include "documents/documententries.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace EntryReuse {

namespace {

// Beyond this a file is known by its size, time and inode instead of its bytes: reading a stray
// gigabyte on every refresh would cost more than loading it again now and then.
constexpr qint64 maxHashedFileSize = 64 * 1024 * 1024;

// The object ids of the revisions, in order; absent unless every one resolves.
std::optional<QStringList> resolveRevisions(const QStringList &revisions, const QString &repositoryRoot)
{
    QStringList ids;
    for (const QString &revision : revisions) {
        // The --end-of-options flag makes git read a revision that begins with a dash as a name,
        // not as an option.
        const std::optional<GitChangeSet::GitCommandResult> result =
            GitChangeSet::runGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                  QStringLiteral("--quiet"), QStringLiteral("--end-of-options"), revision},
                                 repositoryRoot);
        const QString id =
            result && result->exitCode == 0 ? QString::fromLatin1(result->stdout_).trimmed() : QString();
        // One unresolved revision voids the whole list: contentIdentities then returns no
        // identities, and plan reuses nothing.
        if (id.isEmpty())
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

QString hex(QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// Reads a regular file without blocking on anything that turned into a FIFO or device since it
// was looked at.
QString regularFileIdentity(const QByteArray &path, const struct stat &seen)
{
    // The comparison is strict: a file of exactly 67108864 bytes is still hashed, one byte more
    // and it is known by its metadata.
    if (seen.st_size > maxHashedFileSize)
        return QStringLiteral("large:%1:%2:%3:%4")
            .arg(qint64(seen.st_size))
            .arg(qint64(seen.st_mtim.tv_sec))
            .arg(qint64(seen.st_mtim.tv_nsec))
            .arg(quint64(seen.st_ino));
    // O_NOFOLLOW refuses a path that became a symbolic link after the lstat, and O_NONBLOCK keeps
    // the open of a FIFO from waiting for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("unreadable");
    struct stat opened {};
    // The type is checked on the open descriptor, not on the path, so the answer is about the very
    // file that is read below.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return QStringLiteral("special");
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read before any byte arrived is no end of file, so the read
        // is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        hash.addData(QByteArrayView(buffer, count));
        total += count;
        if (total > maxHashedFileSize) // grew while we read: the next change will tell
            break;
    }
    ::close(fd);
    return QStringLiteral("file:") + hex(hash);
}

// Names are bytes: the decoded url of a file whose name is not UTF-8 names no file.
QByteArray workTreePath(const GitChangeContext &context, const GitChangedFile &file)
{
    return QFile::encodeName(context.repositoryRootURL) + '/' + file.repositoryPathBytes();
}

} // namespace

// Describes what is at the path now, under a prefix for its kind, so that a link and a file cannot
// be taken for each other. lstat looks at a link itself, not at the file it leads to. A path that
// cannot be examined has the steady identity "missing", which lets a deleted file's entry be
// reused too.
QString workTreeIdentity(const QByteArray &encoded)
{
    struct stat seen {};
    if (::lstat(encoded.constData(), &seen) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(seen.st_mode)) {
        // readlink adds no terminating zero, so only the returned length is valid in this
        // uninitialised buffer. Hex keeps target bytes that are not UTF-8 distinct.
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        return length < 0 ? QStringLiteral("link")
                          : QStringLiteral("link:") + QString::fromLatin1(target.left(length).toHex());
    }
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("special:%1").arg(int(seen.st_mode & S_IFMT));
    return regularFileIdentity(encoded, seen);
}

ContentIdentities contentIdentities(const GitChangeContext &context)
{
    const bool commitScope = context.scope.kind == GitDiffScope::Kind::commit;
    // The ids go into each file's hash: when the base moves, all identities change and the whole
    // set loads again. A commit scope adds its own ref and leaves the work tree out, since local
    // edits do not alter a commit.
    QStringList revisions{GitChangeSet::resolvedDiffBase(context).value_or(QStringLiteral("HEAD"))};
    if (commitScope)
        revisions << context.scope.ref;
    const std::optional<QStringList> ids = resolveRevisions(revisions, context.repositoryRootURL);
    if (!ids)
        return {};

    ContentIdentities identities;
    identities.reserve(context.files.size());
    for (const GitChangedFile &file : context.files) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // The "moved" part tells an old path that is present but empty from one that is absent.
        // The raw path goes in as hex because a name that is not UTF-8 may lose bytes when
        // decoded.
        const QStringList parts{file.path,
                                file.repositoryPath,
                                file.url,
                                file.oldPath.value_or(QString()),
                                file.oldPath ? QStringLiteral("moved") : QString(),
                                file.status.name() + file.status.code,
                                ids->join(QLatin1Char(' ')),
                                QString::fromLatin1(file.rawRepositoryPath.toHex()),
                                commitScope ? QString() : workTreeIdentity(workTreePath(context, file))};
        for (const QString &part : parts) {
            // The zero byte after each part marks where it ends: without it, "ab" and "c" would
            // hash like "a" and "bc".
            hash.addData(part.toUtf8());
            hash.addData(QByteArrayView("\0", 1));
        }
        identities.insert(file.path, hex(hash));
    }
    return identities;
}

Plan plan(const QList<ChangeSetDocument::Entry> &previous, const ContentIdentities &previousIdentities,
          const GitChangeContext &context, const ContentIdentities &currentIdentities)
{
    QHash<QString, const ChangeSetDocument::Entry *> previousByPath;
    previousByPath.reserve(previous.size());
    for (const ChangeSetDocument::Entry &entry : previous)
        previousByPath.insert(entry.file.path, &entry);

    Plan result;
    for (const GitChangedFile &file : context.files) {
        const ChangeSetDocument::Entry *entry = previousByPath.value(file.path);
        const QString identity = currentIdentities.value(file.path);
        // The check for an empty identity matters: when both runs failed to resolve the revisions,
        // the two missing values would otherwise compare equal. Placeholders are not kept, and a
        // path listed a second time goes to toLoad.
        const bool same = entry && !entry->isPlaceholder && entry->file == file && !identity.isEmpty()
                          && previousIdentities.value(file.path) == identity
                          && !result.reused.contains(file.path);
        if (same)
            result.reused.insert(file.path, *entry);
        else
            result.toLoad.append(file);
    }
    return result;
}

// Gives one entry per file in the context's order, or none when a file has no entry or the shown
// patches exceed the document limit. Placeholders' bodies do not count towards that limit.
std::optional<QList<ChangeSetDocument::Entry>> merge(const GitChangeContext &context, const Plan &plan,
                                                     const QList<ChangeSetDocument::Entry> &loaded)
{
    QHash<QString, const ChangeSetDocument::Entry *> loadedByPath;
    for (const ChangeSetDocument::Entry &entry : loaded)
        loadedByPath.insert(entry.file.path, &entry);

    // Within the limit, a full load would show every patch the merge shows, in any order; beyond
    // it, which ones it omits depends on the order, so only a full load can say.
    qint64 shownBytes = 0;
    QList<ChangeSetDocument::Entry> entries;
    entries.reserve(context.files.size());
    for (const GitChangedFile &file : context.files) {
        const auto reused = plan.reused.constFind(file.path);
        const ChangeSetDocument::Entry *entry =
            reused != plan.reused.cend() ? &*reused : loadedByPath.value(file.path);
        if (!entry)
            return std::nullopt;
        if (!entry->isPlaceholder)
            shownBytes += Text::utf8Length(entry->body);
        entries.append(*entry);
    }
    if (shownBytes > ChangeSetDocument::maxDocumentSize)
        return std::nullopt;
    return entries;
}

// With ten files of which eight are reused, two are loaded and merge returns ten entries. With all
// ten reused, no load runs. If merge gives nothing, the partial load is dropped and all ten are
// loaded together.
QList<ChangeSetDocument::Entry> load(const GitChangeContext &context, const Plan &plan)
{
    if (plan.reused.isEmpty())
        return GitChangeSet::loadDocumentEntries(context);
    GitChangeContext changed = context;
    changed.files = plan.toLoad;
    const QList<ChangeSetDocument::Entry> loaded = changed.files.isEmpty()
                                                       ? QList<ChangeSetDocument::Entry>()
                                                       : GitChangeSet::loadDocumentEntries(changed);
    if (std::optional<QList<ChangeSetDocument::Entry>> entries = merge(context, plan, loaded))
        return *std::move(entries);
    return GitChangeSet::loadDocumentEntries(context);
}

} // namespace EntryReuse
