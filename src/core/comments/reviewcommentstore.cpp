/*
 * Keeps the comments of one folder and branch in a JSON file that several writers may change. Both
 * save() forms and update() take the folder's lock and hand the list to writeLocked(), which
 * encodes it, copies an undecodable file aside and then replaces the file. The merging save() and
 * update() also read under that lock, so no other writer that honours it can slip in between their
 * read and write. load() and read() take no lock.
 */
#include "reviewcommentstore.h"

#include "foundation/filereading.h"
#include "reviewcommentmerge.h"
#include "storage/sortedjsonwriter.h"
#include "storage/storagekey.h"
#include "storage/storelock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

// Members are initialised in the order they are declared, and the file's path is built from m_id,
// so m_id must stay declared before m_fileUrl. Without a given storage root the owned folder is
// the application's folder, one level above the default root.
ReviewCommentStore::ReviewCommentStore(const QString &rootUrl, const QString &branchName,
                                       const std::optional<QString> &storageRoot)
    : m_id(StorageKey::stableHexID(rootUrl, branchName))
    , m_fileUrl(StorageKey::fileUrl(storageRoot.value_or(defaultStorageRoot()), m_id))
    , m_ownedFolder(storageRoot.value_or(StorageKey::applicationFolder()))
{
}

QString ReviewCommentStore::defaultStorageRoot()
{
    return StorageKey::applicationFolder() + QStringLiteral("/ReviewComments");
}

std::optional<QByteArray> ReviewCommentStore::encode(const QList<ReviewComment> &comments)
{
    QJsonArray array;
    for (const ReviewComment &comment : comments)
        array.append(comment.toJsonObject());
    return SortedJsonWriter::write(array);
}

// One malformed comment rejects the whole list. Skipping it instead would let the next save write
// the list back without it. An empty array is valid and gives an empty list, not an absent one.
std::optional<QList<ReviewComment>> ReviewCommentStore::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<ReviewComment> comments;
    comments.reserve(array.size());
    for (const QJsonValue &element : array) {
        std::optional<ReviewComment> comment = ReviewComment::fromJsonObject(element);
        if (!comment)
            return std::nullopt;
        comments.append(std::move(*comment));
    }
    return comments;
}

ReviewCommentStore::ReadResult ReviewCommentStore::read() const
{
    // Checked first so that a failed read below means a file that is there but cannot be used,
    // which update() treats differently from a missing one.
    if (!QFileInfo::exists(m_fileUrl))
        return {ReadResult::Kind::missing, {}, {}, {}};
    const std::optional<QByteArray> bytes = AtomicFile::read(m_fileUrl);
    if (!bytes)
        return {ReadResult::Kind::unreadable, {}, QStringLiteral("can’t read %1").arg(m_fileUrl), {}};
    std::optional<QList<ReviewComment>> comments = decode(*bytes);
    if (!comments)
        return {ReadResult::Kind::unreadable,
                {},
                QStringLiteral("%1 is not a valid comments file").arg(m_fileUrl),
                {}};
    return {ReadResult::Kind::loaded, std::move(*comments), {}, *bytes};
}

QList<ReviewComment> ReviewCommentStore::load() const
{
    // A bad file is left where it is: the user may still recover it by hand, and the next save
    // replaces it anyway.
    ReadResult result = read();
    return result.kind == ReadResult::Kind::loaded ? std::move(result.comments) : QList<ReviewComment>();
}

QString ReviewCommentStore::folder() const
{
    return QFileInfo(m_fileUrl).absolutePath();
}

// UTC keeps the names in order of time across changes of the local clock, and the format has no
// colons, which some file systems refuse in names.
QString ReviewCommentStore::keptUnreadableFileUrl(const QDateTime &when) const
{
    return m_fileUrl + QStringLiteral(".unreadable-")
           + when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
}

// Success means that the file may now be replaced, whether or not a copy was needed. A failure has
// to stop the caller's write, because the only copy of the content would be lost.
AtomicFile::WriteResult ReviewCommentStore::keepUnreadableFile() const
{
    // A file this store cannot read may still hold comments (edited by hand, or written by another
    // version); replacing it would lose them, so it is copied aside before the first save. Only a
    // regular file of the store's own is at stake: a link in its place is replaced itself, and what
    // it points at is neither read nor copied.
    FileReading::Result existing =
        FileReading::read(QFile::encodeName(m_fileUrl), AtomicFile::maxStoredFileSize, false);
    using Kind = FileReading::Result::Kind;
    // A read that failed because nothing is there passes on to the success below: there is nothing
    // to keep.
    if (existing.kind == Kind::failed && existing.found)
        return AtomicFile::WriteResult::failure(
            QStringLiteral("can’t read %1 to keep a copy of it").arg(QDir::toNativeSeparators(m_fileUrl)));
    if (existing.kind == Kind::tooLarge)
        return AtomicFile::WriteResult::failure(
            QStringLiteral("%1 is too large to keep a copy of it").arg(QDir::toNativeSeparators(m_fileUrl)));
    // Empty content and content that decodes need no copy; only bytes that decode() rejects get
    // past this line.
    if (existing.kind != Kind::bytes || existing.bytes.isEmpty() || decode(existing.bytes))
        return AtomicFile::WriteResult::success();
    const QString firstChoice = keptUnreadableFileUrl(QDateTime::currentDateTimeUtc());
    QString copy = firstChoice;
    // exists() follows links and is false for one whose target is gone, so links are tested for
    // separately. A taken name is followed by "-2", then "-3".
    for (int suffix = 2; QFileInfo(copy).exists() || QFileInfo(copy).isSymLink(); ++suffix)
        copy = firstChoice + QStringLiteral("-%1").arg(suffix);
    return AtomicFile::write(copy, existing.bytes, m_ownedFolder);
}

// The caller must hold the store's lock. Encoding comes first, so a list that cannot be encoded
// leaves the folder as it was, without even a copy made.
AtomicFile::WriteResult ReviewCommentStore::writeLocked(const QList<ReviewComment> &comments) const
{
    const std::optional<QByteArray> bytes = encode(comments);
    if (!bytes)
        return AtomicFile::WriteResult::failure(QStringLiteral("The comments could not be encoded."));
    if (AtomicFile::WriteResult kept = keepUnreadableFile(); !kept)
        return kept;
    return AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder);
}

// Replaces the list without reading or merging, so comments another writer stored since are
// overwritten, and no numbers are given. The lock is a local object that lives until the write has
// returned.
AtomicFile::WriteResult ReviewCommentStore::save(const QList<ReviewComment> &comments) const
{
    const StoreLock lock(folder(), m_ownedFolder, lockTimeoutMilliseconds);
    if (!lock.isLocked())
        return AtomicFile::WriteResult::failure(lock.errorMessage());
    return writeLocked(comments);
}

ReviewCommentStore::MergeResult ReviewCommentStore::save(const QList<ReviewComment> &comments,
                                                         const QList<ReviewComment> &base) const
{
    const StoreLock lock(folder(), m_ownedFolder, lockTimeoutMilliseconds);
    if (!lock.isLocked())
        return {AtomicFile::WriteResult::failure(lock.errorMessage()), {}};
    // An unreadable file counts as empty: writeLocked() copies it aside before replacing it.
    ReadResult current = read();
    QList<ReviewComment> merged = ReviewCommentMerge::merge(base, comments, current.comments);
    ReviewCommentMerge::assignNumbers(merged);
    // Skips the write when the file already says the same. The kind is tested too because a
    // missing or unreadable file also yields an empty list, which would equal an empty result
    // although no valid file exists yet.
    if (current.kind == ReadResult::Kind::loaded && current.comments == merged)
        return {AtomicFile::WriteResult::success(), std::move(merged)};
    AtomicFile::WriteResult written = writeLocked(merged);
    // A failed write returns an empty list, so callers must test the result before taking the list
    // as the file's content.
    return {written, written ? std::move(merged) : QList<ReviewComment>()};
}

ReviewCommentStore::MergeResult ReviewCommentStore::update(const Change &change) const
{
    const StoreLock lock(folder(), m_ownedFolder, lockTimeoutMilliseconds);
    if (!lock.isLocked())
        return {AtomicFile::WriteResult::failure(lock.errorMessage()), {}};
    ReadResult current = read();
    // Stops before the change is called, so its side effects do not happen for a file that could
    // not be read.
    if (current.kind == ReadResult::Kind::unreadable)
        return {AtomicFile::WriteResult::failure(current.errorMessage), {}};
    QList<ReviewComment> comments = current.comments;
    // The callback runs with the lock held; while it works, other writers wait and may reach their
    // timeout.
    const bool changed = change(comments);
    ReviewCommentMerge::assignNumbers(comments);
    // Numbers given just above then exist only in the returned list, not in the file.
    if (!changed)
        return {AtomicFile::WriteResult::success(), std::move(comments)};
    AtomicFile::WriteResult written = writeLocked(comments);
    return {written, written ? std::move(comments) : QList<ReviewComment>()};
}
