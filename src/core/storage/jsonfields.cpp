/*
 * Checks parsed JSON values before the settings code uses them, reporting a mismatch as an absent
 * result instead of Qt's silent default values.
 */
#include "jsonfields.h"

#include <QJsonDocument>
#include <QVariant>
#include <cmath>

namespace JsonFields {

std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The variant's type shows whether Qt holds an integer. Taking it directly keeps values above
    // 2^53 exact: through a double, 9007199254740993 would become 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    // 2^63 itself does not fit; the lower bound -2^63 does.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace JsonFields
