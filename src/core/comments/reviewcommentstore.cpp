#include "reviewcommentstore.h"

#include "storage/sortedjsonwriter.h"
#include "storage/storagekey.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

ReviewCommentStore::ReviewCommentStore(const QString &rootUrl, const QString &branchName,
                                       const std::optional<QString> &storageRoot)
    : m_id(StorageKey::stableHexID(rootUrl, branchName))
    , m_fileUrl(StorageKey::fileUrl(storageRoot.value_or(defaultStorageRoot()), m_id))
{
}

QString ReviewCommentStore::defaultStorageRoot()
{
    return StorageKey::applicationSupportFolder() + QStringLiteral("/Vantrel/ReviewComments");
}

std::optional<QByteArray> ReviewCommentStore::encode(const QList<ReviewComment> &comments)
{
    QJsonArray array;
    for (const ReviewComment &comment : comments)
        array.append(comment.toJsonObject());
    return SortedJsonWriter::write(array);
}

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
    if (!QFileInfo::exists(m_fileUrl))
        return {ReadResult::Kind::missing, {}, {}};
    const std::optional<QByteArray> bytes = AtomicFile::read(m_fileUrl);
    if (!bytes)
        return {ReadResult::Kind::unreadable, {}, QStringLiteral("can’t read %1").arg(m_fileUrl)};
    std::optional<QList<ReviewComment>> comments = decode(*bytes);
    if (!comments)
        return {ReadResult::Kind::unreadable, {}, QStringLiteral("%1 is not a valid comments file").arg(m_fileUrl)};
    return {ReadResult::Kind::loaded, std::move(*comments), {}};
}

QList<ReviewComment> ReviewCommentStore::load() const
{
    // A bad file is left where it is: the user may still recover it by hand, and the next save
    // replaces it anyway.
    ReadResult result = read();
    return result.kind == ReadResult::Kind::loaded ? std::move(result.comments) : QList<ReviewComment>();
}

AtomicFile::WriteResult ReviewCommentStore::save(const QList<ReviewComment> &comments) const
{
    const std::optional<QByteArray> bytes = encode(comments);
    if (!bytes)
        return AtomicFile::WriteResult::failure(QStringLiteral("The comments could not be encoded."));
    return AtomicFile::write(m_fileUrl, *bytes);
}
