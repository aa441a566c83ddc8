/*
 * Turns a code selection into a keyed JSON object and back, checking types on the way in because
 * the object may hold anything.
 */
#include "codeview/codeselectioncontext.h"

QJsonObject CodeSelectionContext::toJson() const
{
    QJsonObject object;
    if (fileURL)
        object.insert(QStringLiteral("fileURL"), *fileURL);
    object.insert(QStringLiteral("contentKind"), rawValue(contentKind));
    object.insert(QStringLiteral("startLine"), startLine);
    object.insert(QStringLiteral("endLine"), endLine);
    object.insert(QStringLiteral("text"), text);
    return object;
}

std::optional<CodeSelectionContext> CodeSelectionContext::fromJson(const QJsonObject &object)
{
    const auto kind = codeContentKind(object.value(QStringLiteral("contentKind")).toString());
    const QJsonValue start = object.value(QStringLiteral("startLine"));
    const QJsonValue end = object.value(QStringLiteral("endLine"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    // A missing key yields an undefined value, which fails these type tests just as a wrong type
    // does. JSON numbers are doubles, so whole line numbers pass isDouble().
    if (!kind || !start.isDouble() || !end.isDouble() || !text.isString())
        return std::nullopt;
    CodeSelectionContext context;
    const QJsonValue url = object.value(QStringLiteral("fileURL"));
    // The URL is optional: a value of another type counts as absent.
    if (url.isString())
        context.fileURL = url.toString();
    context.contentKind = *kind;
    context.startLine = start.toInt();
    context.endLine = end.toInt();
    context.text = text.toString();
    return context;
}
