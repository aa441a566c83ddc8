#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

/// Strict reading of single JSON values for the stored files.
namespace JsonFields {

/// True for a missing key or null, which an optional field reads as absent.
inline bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

/// A number without fraction that fits 64 bits; absent for anything else.
std::optional<qint64> integer(const QJsonValue &value);
/// The bytes as one JSON object; absent when they are not valid JSON or not an object.
std::optional<QJsonObject> parseObject(const QByteArray &json);

} // namespace JsonFields
