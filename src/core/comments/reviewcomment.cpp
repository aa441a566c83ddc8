/*
 * Turns review comments into the JSON objects they are stored as and back, and their author,
 * status and origin into fixed names and back. toJsonObject writes eight keys for any comment and
 * the later ones where they differ from the default. fromJsonObject demands those eight, then
 * passes the later keys to small reader functions that return nothing for a malformed value.
 * Reading is all or nothing: one bad value under a known key, even deep in a reply, refuses the
 * whole comment. Unknown keys are ignored, so they are gone once the comment is written again.
 */
#include "reviewcomment.h"

#include "storage/jsonfields.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <limits>

namespace {

// These spellings are the stored format: renaming one of the first eight makes existing comments
// fail to load, and renaming a later one makes its stored value read as absent. Some, such as
// createdAt and text, also serve as keys inside replies and the done proposal.
const QString bodyKey = QStringLiteral("body");
const QString codeTextKey = QStringLiteral("codeText");
const QString createdAtKey = QStringLiteral("createdAt");
const QString endLineKey = QStringLiteral("endLine");
const QString filePathKey = QStringLiteral("filePath");
const QString idKey = QStringLiteral("id");
const QString originKey = QStringLiteral("origin");
const QString startLineKey = QStringLiteral("startLine");
// Added with review rounds; each is optional, and written only when it differs from its default.
const QString authorKey = QStringLiteral("author");
const QString contentIdentityKey = QStringLiteral("contentIdentity");
const QString doneProposalKey = QStringLiteral("doneProposal");
const QString linesAfterKey = QStringLiteral("linesAfter");
const QString linesBeforeKey = QStringLiteral("linesBefore");
const QString numberKey = QStringLiteral("number");
const QString repliesKey = QStringLiteral("replies");
const QString roundKey = QStringLiteral("round");
const QString statusKey = QStringLiteral("status");
const QString textKey = QStringLiteral("text");

// Only the plain 8-4-4-4-12 form is a stored id; braces or other spellings are not.
std::optional<QUuid> uuidFromString(const QString &text)
{
    // \z, unlike $, does not match before a final line feed, so an id with a trailing line break
    // is refused.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QString> requiredString(const QJsonObject &object, const QString &key)
{
    // A missing key gives an undefined value, which is no string, so it fails like a value of the
    // wrong type; an empty string passes.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An optional key: absent (or null) reads as the default, anything but the expected shape fails.
template <typename T, typename Read>
bool readOptional(const QJsonObject &object, const QString &key, T &into, Read read)
{
    const QJsonValue value = object.value(key);
    if (JsonFields::isAbsent(value))
        return true;
    // On failure the target keeps what it held. Callers pass a member that already has its
    // default, since an absent key leaves it untouched.
    std::optional<T> read_ = read(value);
    if (!read_)
        return false;
    into = std::move(*read_);
    return true;
}

std::optional<QString> stringValue(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<int> roundValue(const QJsonValue &value)
{
    const std::optional<qint64> number = JsonFields::integer(value);
    // The range is tested on the 64-bit value, before the narrowing: 2147483648 is refused instead
    // of wrapping to a negative round.
    if (!number || *number < 0 || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

std::optional<Timestamp> timestampValue(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<Timestamp>(Timestamp(value.toDouble())) : std::nullopt;
}

// Author, text and time are required; round alone may be absent and then keeps the default of a
// fresh Reply. An unknown author name fails like a missing one.
std::optional<ReviewComment::Reply> replyValue(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> authorText = stringValue(object.value(authorKey));
    const std::optional<ReviewComment::Author> author =
        authorText ? reviewCommentAuthorFromRawValue(*authorText) : std::nullopt;
    const std::optional<QString> text = stringValue(object.value(textKey));
    const std::optional<Timestamp> createdAt = timestampValue(object.value(createdAtKey));
    ReviewComment::Reply reply;
    if (!author || !text || !createdAt || !readOptional(object, roundKey, reply.round, roundValue))
        return std::nullopt;
    reply.author = *author;
    reply.text = *text;
    reply.createdAt = *createdAt;
    return reply;
}

// Replies keep their stored order. One malformed reply fails the list, and through it the whole
// comment, rather than dropping silently out of the thread.
std::optional<QList<ReviewComment::Reply>> replyList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<ReviewComment::Reply> replies;
    for (const QJsonValue &element : value.toArray()) {
        std::optional<ReviewComment::Reply> reply = replyValue(element);
        if (!reply)
            return std::nullopt;
        replies.append(std::move(*reply));
    }
    return replies;
}

// Needs the time alone; text and round may be absent, though toJsonObject writes both whenever
// there is a proposal.
std::optional<ReviewComment::DoneProposal> doneProposalValue(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ReviewComment::DoneProposal proposal;
    const std::optional<Timestamp> createdAt = timestampValue(object.value(createdAtKey));
    if (!createdAt || !readOptional(object, textKey, proposal.text, stringValue)
        || !readOptional(object, roundKey, proposal.round, roundValue))
        return std::nullopt;
    proposal.createdAt = *createdAt;
    return proposal;
}

// 0 passes and means no number: agentID gives an empty text for it and toJsonObject leaves it out.
// Negative values are refused.
std::optional<qint64> numberValue(const QJsonValue &value)
{
    const std::optional<qint64> number = JsonFields::integer(value);
    return number && *number >= 0 ? number : std::nullopt;
}

QJsonArray jsonArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &text : list)
        array.append(text);
    return array;
}

} // namespace

// Each rawValue and its FromRawValue counterpart must know the same names; a name written here
// that the reader lacks would make the stored comment unreadable. An author other than reviewer is
// written as "agent", so a new one needs its own case.
QString rawValue(ReviewComment::Author author)
{
    return author == ReviewComment::Author::reviewer ? QStringLiteral("reviewer") : QStringLiteral("agent");
}

std::optional<ReviewComment::Author> reviewCommentAuthorFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("reviewer"))
        return ReviewComment::Author::reviewer;
    if (raw == QLatin1String("agent"))
        return ReviewComment::Author::agent;
    return std::nullopt;
}

QString rawValue(ReviewComment::Status status)
{
    switch (status) {
    case ReviewComment::Status::open:
        return QStringLiteral("open");
    case ReviewComment::Status::resolved:
        return QStringLiteral("resolved");
    case ReviewComment::Status::wontFix:
        return QStringLiteral("wontFix");
    }
    // Reached for a value that none of the cases names; a new status needs a case above, or it
    // would be stored as open.
    return QStringLiteral("open");
}

std::optional<ReviewComment::Status> reviewCommentStatusFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("open"))
        return ReviewComment::Status::open;
    if (raw == QLatin1String("resolved"))
        return ReviewComment::Status::resolved;
    if (raw == QLatin1String("wontFix"))
        return ReviewComment::Status::wontFix;
    return std::nullopt;
}

QString rawValue(ReviewComment::Origin origin)
{
    return origin == ReviewComment::Origin::diff ? QStringLiteral("diff") : QStringLiteral("source");
}

std::optional<ReviewComment::Origin> reviewCommentOriginFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("diff"))
        return ReviewComment::Origin::diff;
    if (raw == QLatin1String("source"))
        return ReviewComment::Origin::source;
    return std::nullopt;
}

QString reviewLineLabel(qint64 startLine, qint64 endLine)
{
    if (startLine == endLine)
        return QStringLiteral("line %1").arg(startLine);
    return QStringLiteral("lines %1\u2013%2").arg(startLine).arg(endLine);
}

QString ReviewComment::agentID() const
{
    return number > 0 ? QStringLiteral("C%1").arg(number) : QString();
}

QString ReviewComment::lineLabel() const
{
    return reviewLineLabel(startLine, endLine);
}

QJsonObject ReviewComment::toJsonObject() const
{
    QJsonObject object;
    object.insert(bodyKey, body);
    object.insert(codeTextKey, codeText);
    object.insert(createdAtKey, createdAt.secondsSinceReferenceDate());
    object.insert(endLineKey, endLine);
    object.insert(filePathKey, filePath);
    // QUuid writes lower-case digits; the stored form is upper-case. Reading takes either case, so
    // both give the same id.
    object.insert(idKey, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(originKey, rawValue(origin));
    object.insert(startLineKey, startLine);
    // Later keys only where they say something, so that a comment without them is stored exactly
    // as a version before them stored it.
    if (number > 0)
        object.insert(numberKey, number);
    // A value left out here and below must equal the member's default, because fromJsonObject
    // gives an absent key that default. If a default changes, its condition has to change with it.
    if (author != Author::reviewer)
        object.insert(authorKey, rawValue(author));
    if (status != Status::open)
        object.insert(statusKey, rawValue(status));
    if (!anchor.linesBefore.isEmpty())
        object.insert(linesBeforeKey, jsonArray(anchor.linesBefore));
    if (!anchor.linesAfter.isEmpty())
        object.insert(linesAfterKey, jsonArray(anchor.linesAfter));
    if (!anchor.contentIdentity.isEmpty())
        object.insert(contentIdentityKey, anchor.contentIdentity);
    // The key's presence marks a proposal, so its three fields are written even when the text is
    // empty or the round is 0.
    if (doneProposal) {
        QJsonObject proposal;
        proposal.insert(createdAtKey, doneProposal->createdAt.secondsSinceReferenceDate());
        proposal.insert(roundKey, doneProposal->round);
        proposal.insert(textKey, doneProposal->text);
        object.insert(doneProposalKey, proposal);
    }
    if (!replies.isEmpty()) {
        QJsonArray array;
        for (const Reply &reply : replies) {
            QJsonObject element;
            element.insert(authorKey, rawValue(reply.author));
            element.insert(createdAtKey, reply.createdAt.secondsSinceReferenceDate());
            element.insert(roundKey, reply.round);
            element.insert(textKey, reply.text);
            array.append(element);
        }
        object.insert(repliesKey, array);
    }
    return object;
}

std::optional<ReviewComment> ReviewComment::fromJsonObject(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const std::optional<QString> idText = requiredString(object, idKey);
    const std::optional<QUuid> id = idText ? uuidFromString(*idText) : std::nullopt;
    const std::optional<QString> filePath = requiredString(object, filePathKey);
    const std::optional<QString> originText = requiredString(object, originKey);
    const std::optional<Origin> origin =
        originText ? reviewCommentOriginFromRawValue(*originText) : std::nullopt;
    const std::optional<qint64> startLine = JsonFields::integer(object.value(startLineKey));
    const std::optional<qint64> endLine = JsonFields::integer(object.value(endLineKey));
    const std::optional<QString> codeText = requiredString(object, codeTextKey);
    const std::optional<QString> body = requiredString(object, bodyKey);
    const QJsonValue createdAt = object.value(createdAtKey);
    if (!id || !filePath || !origin || !startLine || !endLine || !codeText || !body || !createdAt.isDouble())
        return std::nullopt;
    // The eight values go in by position, so their order has to follow ReviewComment's own; the
    // remaining members start at their defaults, which the readOptional calls below may replace.
    ReviewComment comment{*id,      *filePath, *origin, *startLine,
                          *endLine, *codeText, *body,   Timestamp(createdAt.toDouble())};
    const auto readAuthor = [](const QJsonValue &v) {
        const std::optional<QString> raw = stringValue(v);
        return raw ? reviewCommentAuthorFromRawValue(*raw) : std::nullopt;
    };
    const auto readStatus = [](const QJsonValue &v) {
        const std::optional<QString> raw = stringValue(v);
        return raw ? reviewCommentStatusFromRawValue(*raw) : std::nullopt;
    };
    std::optional<DoneProposal> proposal;
    // The chain stops at the first malformed key and can leave the comment partly filled; the
    // return below then discards it.
    const bool wellFormed =
        readOptional(object, numberKey, comment.number, numberValue)
        && readOptional(object, authorKey, comment.author, readAuthor)
        && readOptional(object, statusKey, comment.status, readStatus)
        && readOptional(object, linesBeforeKey, comment.anchor.linesBefore, stringList)
        && readOptional(object, linesAfterKey, comment.anchor.linesAfter, stringList)
        && readOptional(object, contentIdentityKey, comment.anchor.contentIdentity, stringValue)
        && readOptional(object, repliesKey, comment.replies, replyList);
    if (!wellFormed)
        return std::nullopt;
    // Read apart from the others because the member is itself optional: readOptional would wrap
    // the reader's empty result in a second optional that counts as filled, and a malformed
    // proposal would pass as none.
    if (const QJsonValue value = object.value(doneProposalKey); !JsonFields::isAbsent(value)) {
        comment.doneProposal = doneProposalValue(value);
        if (!comment.doneProposal)
            return std::nullopt;
    }
    return comment;
}
