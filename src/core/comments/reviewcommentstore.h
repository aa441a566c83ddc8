#pragma once

#include "reviewcomment.h"
#include "storage/atomicfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

/// The comment file of one folder and branch. Holds no comments; an immutable value usable on any
/// thread.
class ReviewCommentStore {
public:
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
    /// Replaces the file's content atomically; on failure the old file stays intact. A file that
    /// does not decode is first copied to "{fileUrl}.unreadable-{UTC time}".
    AtomicFile::WriteResult save(const QList<ReviewComment> &comments) const;

    /// The stored text of the list: a pretty-printed array with sorted keys; absent when a
    /// comment's instant cannot be written as a JSON number.
    static std::optional<QByteArray> encode(const QList<ReviewComment> &comments);
    /// Absent unless the bytes are a JSON array of well-formed comments.
    static std::optional<QList<ReviewComment>> decode(const QByteArray &bytes);

    bool operator==(const ReviewCommentStore &) const = default;

private:
    QString keptUnreadableFileUrl(const QDateTime &when) const;
    AtomicFile::WriteResult keepUnreadableFile() const;

    QString m_id;
    QString m_fileUrl;
    QString m_ownedFolder; // the topmost folder the store owns: the storage root, or the application's
};
