#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <optional>

/// The one textual JSON form of the stored files: keys sorted, two-space indentation, " : " between
/// key and value, UTF-8 without escaped slashes. Stateless; safe on any thread.
namespace SortedJsonWriter {

/// The document text of the value; absent when it holds a number JSON cannot represent.
std::optional<QByteArray> write(const QJsonValue &value);

} // namespace SortedJsonWriter
