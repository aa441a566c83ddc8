/*
 * Turns a review comment into its stored JSON object and back, and gives the text forms of its
 * origin and line range. Writing and reading share one set of keys and the same pair of origin
 * conversions, so what toJsonObject produces is what fromJsonObject looks for. Reading is strict:
 * one missing or mistyped field rejects the whole comment, and no defaults are filled in.
 */
#include "reviewcomment.h"

#include "storage/jsonfields.h"

#include <QRegularExpression>

namespace {

// These names are the stored format: after a change to one of them, comments already saved would
// no longer be read.
const QString bodyKey = QStringLiteral("body");
const QString codeTextKey = QStringLiteral("codeText");
const QString createdAtKey = QStringLiteral("createdAt");
const QString endLineKey = QStringLiteral("endLine");
const QString filePathKey = QStringLiteral("filePath");
const QString idKey = QStringLiteral("id");
const QString originKey = QStringLiteral("origin");
const QString startLineKey = QStringLiteral("startLine");

// Only the plain 8-4-4-4-12 form is a stored id; braces or other spellings are not.
std::optional<QUuid> uuidFromString(const QString &text)
{
    // \z matches at the very end only, whereas $ would let a trailing newline through. Being
    // static, the pattern is built once.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

// A missing key yields an undefined value, which is not a string, so absent and mistyped fields
// end the same way. An empty string is accepted.
std::optional<QString> requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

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
    // Written in upper case without braces; the reader's pattern accepts both cases.
    object.insert(idKey, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(originKey, rawValue(origin));
    object.insert(startLineKey, startLine);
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
    // Tests presence and type only: a startLine above endLine still passes, and unknown extra keys
    // are ignored.
    if (!id || !filePath || !origin || !startLine || !endLine || !codeText || !body || !createdAt.isDouble())
        return std::nullopt;
    return ReviewComment{*id,      *filePath, *origin, *startLine,
                         *endLine, *codeText, *body,   Timestamp(createdAt.toDouble())};
}
