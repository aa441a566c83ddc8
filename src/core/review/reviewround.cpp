/*
 * Turns rounds of handed-over comments, and the texts those comments were written on, into JSON
 * and back, and stores them in a file in a folder beside the comment store's. Both writing paths
 * run in the same order: take the comment store's lock, copy aside a file that does not decode,
 * load, change, encode, write. The order matters because loading answers a file it cannot decode
 * with empty contents, which the write would then put in its place. The kept texts live in a map
 * by identity and a list of those identities, oldest first; the two must change together.
 */
#include "reviewround.h"

#include "foundation/filereading.h"
#include "foundation/sizelimits.h"
#include "storage/jsonfields.h"
#include "storage/sortedjsonwriter.h"
#include "storage/storelock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// These keys are the stored format: renaming one makes files already written undecodable, or, for
// the texts, silently drops them.
const QString commentIdsKey = QStringLiteral("commentIds");
const QString createdAtKey = QStringLiteral("createdAt");
const QString fileIdentitiesKey = QStringLiteral("fileIdentities");
const QString numberKey = QStringLiteral("number");
const QString roundsKey = QStringLiteral("rounds");
const QString textsKey = QStringLiteral("texts");
const QString identityKey = QStringLiteral("identity");
const QString textKey = QStringLiteral("text");

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Keeps the newest texts within the limits: each text at most the highlightable size, all of them
// at most the store's share.
void keepWithinLimits(ReviewRoundStore::Contents &contents)
{
    qint64 total = 0;
    // Walks back from the newest text, so `keepFrom` ends as the index of the oldest one kept.
    // With a limit of 8 and sizes 5, 4, 3 (oldest first), 3 and 4 fit, 7 + 5 does not, and
    // `keepFrom` is 1. The walk stops at the first text that does not fit, even if a still older
    // one would.
    qsizetype keepFrom = contents.textOrder.size();
    while (keepFrom > 0) {
        // Counted in bytes, two per QChar: a text of 1000 QChars counts as 2000.
        const qint64 size =
            contents.texts.value(contents.textOrder.at(keepFrom - 1)).size() * qint64(sizeof(QChar));
        if (total + size > SizeLimits::roundTexts)
            break;
        total += size;
        --keepFrom;
    }
    // The map is emptied first, while the order still names the identities to drop.
    for (qsizetype i = 0; i < keepFrom; ++i)
        contents.texts.remove(contents.textOrder.at(i));
    contents.textOrder.remove(0, keepFrom);
}

void addTexts(ReviewRoundStore::Contents &contents, const CommentPlacement::OriginalTexts &texts)
{
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        // Measured in QChars, not bytes; a text of exactly the limit is kept.
        if (text.value().size() > SizeLimits::highlightableText)
            continue;
        // A text kept again becomes the newest, so it is the last to go.
        contents.textOrder.removeOne(text.key());
        // With the removal above, an identity stands in the order only once. Listed twice, its
        // text would count twice towards the limit, and dropping the older place would remove the
        // text the newer one still names.
        contents.textOrder.append(text.key());
        contents.texts.insert(text.key(), text.value());
    }
    keepWithinLimits(contents);
}

} // namespace

QJsonObject ReviewRound::toJsonObject() const
{
    QJsonObject object;
    QJsonArray ids;
    for (const QUuid &id : commentIds)
        ids.append(uuidText(id));
    object.insert(commentIdsKey, ids);
    object.insert(createdAtKey, createdAt.secondsSinceReferenceDate());
    QJsonObject identities;
    for (auto identity = fileIdentities.cbegin(); identity != fileIdentities.cend(); ++identity)
        identities.insert(identity.key(), identity.value());
    object.insert(fileIdentitiesKey, identities);
    object.insert(numberKey, number);
    return object;
}

// All or nothing: one bad field, id or identity refuses the round, and decode() then refuses the
// whole file.
std::optional<ReviewRound> ReviewRound::fromJsonObject(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> number = JsonFields::integer(object.value(numberKey));
    const QJsonValue createdAt = object.value(createdAtKey);
    const QJsonValue ids = object.value(commentIdsKey);
    const QJsonValue identities = object.value(fileIdentitiesKey);
    // The range check makes the cast to int below lossless. A missing field reads as undefined and
    // fails its type check here.
    if (!number || *number < 1 || *number > std::numeric_limits<int>::max() || !createdAt.isDouble()
        || !ids.isArray() || !identities.isObject())
        return std::nullopt;
    ReviewRound round;
    round.number = int(*number);
    round.createdAt = Timestamp(createdAt.toDouble());
    for (const QJsonValue &id : ids.toArray()) {
        // A value that is not a string and a string that does not parse both end as the null id,
        // so one check refuses both.
        const QUuid uuid = id.isString() ? QUuid::fromString(id.toString()) : QUuid();
        if (uuid.isNull())
            return std::nullopt;
        round.commentIds.append(uuid);
    }
    const QJsonObject identityObject = identities.toObject();
    for (auto identity = identityObject.constBegin(); identity != identityObject.constEnd(); ++identity) {
        if (!identity.value().isString())
            return std::nullopt;
        round.fileIdentities.insert(identity.key(), identity.value().toString());
    }
    return round;
}

ReviewRoundStore::ReviewRoundStore(const ReviewCommentStore &comments)
    : m_comments(comments)
{
    // Beside the comments' folder, so that it keeps holding nothing but comment files.
    const QDir commentsFolder(comments.folder());
    // For comments in /data/Comments this gives /data/ReviewRounds. The path must be cleaned of
    // its ".." for the prefix comparison below to mean anything.
    const QString folder =
        QDir::cleanPath(commentsFolder.absoluteFilePath(QStringLiteral("../ReviewRounds")));
    m_fileUrl = folder + QLatin1Char('/') + QFileInfo(comments.fileUrl()).fileName();
    // Inside the application's folder that folder owns it; a store elsewhere (tests) owns only it.
    const QString owned = comments.ownedFolder();
    // The added slash keeps a sibling such as /data/App2 from passing as inside /data/App.
    m_ownedFolder = folder.startsWith(owned + QLatin1Char('/')) ? owned : folder;
}

std::optional<QByteArray> ReviewRoundStore::encode(const Contents &contents)
{
    QJsonArray rounds;
    for (const ReviewRound &round : contents.rounds)
        rounds.append(round.toJsonObject());
    // The texts as a list, oldest first: their order says which goes first when space runs out.
    QJsonArray texts;
    for (const QString &identity : contents.textOrder) {
        QJsonObject text;
        text.insert(identityKey, identity);
        text.insert(textKey, contents.texts.value(identity));
        texts.append(text);
    }
    QJsonObject object;
    object.insert(roundsKey, rounds);
    object.insert(textsKey, texts);
    return SortedJsonWriter::write(object);
}

std::optional<ReviewRoundStore::Contents> ReviewRoundStore::decode(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = JsonFields::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const QJsonValue rounds = object->value(roundsKey);
    const QJsonValue texts = object->value(textsKey);
    // Texts may be missing, which reads as an empty list below; present but not an array, they
    // refuse the file.
    if (!rounds.isArray() || !(texts.isArray() || texts.isUndefined()))
        return std::nullopt;
    Contents contents;
    for (const QJsonValue &element : rounds.toArray()) {
        std::optional<ReviewRound> round = ReviewRound::fromJsonObject(element);
        if (!round)
            return std::nullopt;
        contents.rounds.append(std::move(*round));
    }
    for (const QJsonValue &element : texts.toArray()) {
        // An element that is not an object reads as an empty one, so its fields are undefined and
        // the check below refuses it.
        const QJsonValue identity = element.toObject().value(identityKey);
        const QJsonValue text = element.toObject().value(textKey);
        if (!identity.isString() || !text.isString())
            return std::nullopt;
        // For an identity listed twice, the later place and the later text win.
        contents.textOrder.removeOne(identity.toString());
        contents.textOrder.append(identity.toString());
        contents.texts.insert(identity.toString(), text.toString());
    }
    return contents;
}

// A file that is missing and one that does not decode look the same to the caller: empty contents.
// Whoever writes afterwards has to call keepUnreadableFile() first.
ReviewRoundStore::Contents ReviewRoundStore::load() const
{
    const std::optional<QByteArray> bytes = AtomicFile::read(m_fileUrl);
    if (!bytes)
        return {};
    return decode(*bytes).value_or(Contents());
}

std::optional<ReviewRound> ReviewRoundStore::record(const QList<QUuid> &commentIds,
                                                    const QHash<QString, QString> &fileIdentities,
                                                    const CommentPlacement::OriginalTexts &texts,
                                                    QString *failure) const
{
    // Held until the function returns, so that load and write are one step: two writers that both
    // read a last round 4 would otherwise both record a round 5.
    const StoreLock lock(m_comments.folder(), m_comments.ownedFolder(),
                         ReviewCommentStore::lockTimeoutMilliseconds);
    if (!lock.isLocked()) {
        if (failure)
            *failure = lock.errorMessage();
        return std::nullopt;
    }
    if (AtomicFile::WriteResult kept = keepUnreadableFile(); !kept) {
        if (failure)
            *failure = kept.errorMessage;
        return std::nullopt;
    }
    Contents contents = load();
    ReviewRound round;
    // Counted on from the last round's number, not from the length of the list: after a last round
    // 7 comes 8, however many are stored.
    round.number = contents.rounds.isEmpty() ? 1 : contents.rounds.last().number + 1;
    round.createdAt = Timestamp::now();
    round.commentIds = commentIds;
    round.fileIdentities = fileIdentities;
    contents.rounds.append(round);
    // Only texts are dropped to make room; the rounds themselves all stay.
    addTexts(contents, texts);
    const std::optional<QByteArray> bytes = encode(contents);
    const AtomicFile::WriteResult written =
        bytes ? AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder)
              : AtomicFile::WriteResult::failure(QStringLiteral("the rounds could not be encoded"));
    if (!written) {
        if (failure)
            *failure = written.errorMessage;
        return std::nullopt;
    }
    // Returned only once it is written, so a caller never holds a round that the file lacks.
    return round;
}

AtomicFile::WriteResult ReviewRoundStore::keepTexts(const CommentPlacement::OriginalTexts &texts) const
{
    const StoreLock lock(m_comments.folder(), m_comments.ownedFolder(),
                         ReviewCommentStore::lockTimeoutMilliseconds);
    if (!lock.isLocked())
        return AtomicFile::WriteResult::failure(lock.errorMessage());
    if (AtomicFile::WriteResult kept = keepUnreadableFile(); !kept)
        return kept;
    Contents contents = load();
    const Contents before = contents;
    addTexts(contents, texts);
    // Handing in just the text that is already the newest changes nothing, and the file is not
    // written again.
    if (contents == before)
        return AtomicFile::WriteResult::success();
    const std::optional<QByteArray> bytes = encode(contents);
    if (!bytes)
        return AtomicFile::WriteResult::failure(QStringLiteral("the rounds could not be encoded"));
    return AtomicFile::write(m_fileUrl, *bytes, m_ownedFolder);
}

// Success also means there was nothing to copy: no bytes read, an empty file, or one that decodes.
// The original stays in place until the caller overwrites it, and a failed copy makes the caller
// stop before that.
AtomicFile::WriteResult ReviewRoundStore::keepUnreadableFile() const
{
    // As the comment store does: a file this version cannot read may be another's, and replacing it
    // would lose its rounds. Only a regular file of the store's own is copied; a link is not read.
    const FileReading::Result existing =
        FileReading::read(QFile::encodeName(m_fileUrl), AtomicFile::maxStoredFileSize, false);
    if (existing.kind != FileReading::Result::Kind::bytes || existing.bytes.isEmpty()
        || decode(existing.bytes))
        return AtomicFile::WriteResult::success();
    const QString firstChoice =
        m_fileUrl + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    QString copy = firstChoice;
    // exists() follows links and is false for a dangling one, hence the second test. If the first
    // choice is taken, the names tried next end in "-2", "-3" and so on.
    for (int suffix = 2; QFileInfo(copy).exists() || QFileInfo(copy).isSymLink(); ++suffix)
        copy = firstChoice + QStringLiteral("-%1").arg(suffix);
    return AtomicFile::write(copy, existing.bytes, m_ownedFolder);
}

// Counts rounds, not mentions: with rounds [A, B], [B], [A], comment A gives 2, and an id found in
// none gives 0.
int roundsHandedOver(const QList<ReviewRound> &rounds, const QUuid &commentId)
{
    int count = 0;
    for (const ReviewRound &round : rounds)
        count += round.commentIds.contains(commentId) ? 1 : 0;
    return count;
}
