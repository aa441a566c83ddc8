#pragma once

#include "reviewcomment.h"
#include "storage/atomicfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

/// The comment file of one folder and branch. Holds no comments; an immutable value usable on any
/// thread.
///
/// The window and the command line may write one file at the same time, so every write happens
/// under an exclusive lock on the store's folder (StoreLock); merging writes read, merge and write
/// under it, and give comments without a number theirs there.
class ReviewCommentStore {
public:
    /// Outcome of a merging write: the list the file now holds, or why nothing was written.
    struct MergeResult {
        AtomicFile::WriteResult written;
        QList<ReviewComment> comments; // written.ok: what the file now holds, numbered

        explicit operator bool() const { return bool(written); }
    };
    /// Changes a list in place; returns false to leave the file as it is.
    using Change = std::function<bool(QList<ReviewComment> &comments)>;

    /// How long a write waits for another writer's lock before giving up.
    static constexpr int lockTimeoutMilliseconds = 10'000;

    /// Outcome of a strict read: the comments, or the reason the file could not be used.
    struct ReadResult {
        enum class Kind { loaded, missing, unreadable };
        Kind kind = Kind::missing;
        QList<ReviewComment> comments; // Kind::loaded
        QString errorMessage;          // Kind::unreadable
        QByteArray bytes;              // Kind::loaded: the file as stored
    };

    /// The file "{storageRoot or the default folder}/{id}.json"; touches no file.
    ReviewCommentStore(const QString &rootUrl, const QString &branchName,
                       const std::optional<QString> &storageRoot = std::nullopt);

    /// "Vantrel/ReviewComments" under the application-support folder.
    static QString defaultStorageRoot();

    /// The storage key: FNV-1a of the resolved folder path, "#" and the branch, in hex.
    const QString &id() const { return m_id; }
    const QString &fileUrl() const { return m_fileUrl; }

    /// The stored comments in stored order; empty when the file is missing or malformed (which
    /// stays untouched).
    QList<ReviewComment> load() const;
    /// As load(), but telling a missing file from an unreadable one.
    ReadResult read() const;
    /// Replaces the file's content atomically, under the lock; on failure the old file stays
    /// intact. A file that does not decode is first copied to "{fileUrl}.unreadable-{UTC time}".
    AtomicFile::WriteResult save(const QList<ReviewComment> &comments) const;
    /// Under the lock: applies the changes `comments` makes to `base` (the list this writer last
    /// read or wrote) to what the file holds now (ReviewCommentMerge::merge), numbers new comments
    /// and writes the result, which comes back. An unreadable file counts as empty and is kept.
    MergeResult save(const QList<ReviewComment> &comments, const QList<ReviewComment> &base) const;
    /// Under the lock: reads the file (missing: empty), applies the change and, unless it declines,
    /// writes the result with new comments numbered; the list comes back numbered either way. An
    /// unreadable file is not touched: the change is not made.
    MergeResult update(const Change &change) const;
    /// The folder whose lock every write of the file holds.
    QString folder() const;
    /// The topmost folder the store owns (for stores kept beside it, such as the rounds).
    const QString &ownedFolder() const { return m_ownedFolder; }

    /// The stored text of the list: a pretty-printed array with sorted keys; absent when a
    /// comment's instant cannot be written as a JSON number.
    static std::optional<QByteArray> encode(const QList<ReviewComment> &comments);
    /// Absent unless the bytes are a JSON array of well-formed comments.
    static std::optional<QList<ReviewComment>> decode(const QByteArray &bytes);

    bool operator==(const ReviewCommentStore &) const = default;

private:
    AtomicFile::WriteResult writeLocked(const QList<ReviewComment> &comments) const;
    QString keptUnreadableFileUrl(const QDateTime &when) const;
    AtomicFile::WriteResult keepUnreadableFile() const;

    QString m_id;
    QString m_fileUrl;
    QString m_ownedFolder; // the topmost folder the store owns: the storage root, or the application's
};
