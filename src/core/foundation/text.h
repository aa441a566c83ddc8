#pragma once

#include <QByteArray>
#include <QString>

/// Bytes and text: the one place that decides what counts as text and how bytes become text.
namespace Text {

/// Content of at most this many bytes must be valid UTF-8 to count as text.
inline constexpr qint64 binarySampleSize = 8'192;

/// True when the bytes are valid UTF-8.
bool isValidUtf8(QByteArrayView bytes);
/// Zero byte anywhere, or invalid UTF-8 in content of at most sampleSize bytes.
bool isProbablyBinary(QByteArrayView bytes, qint64 sampleSize = binarySampleSize);
/// UTF-8, with each maximal invalid sequence replaced by one U+FFFD.
QString decode(QByteArrayView bytes);
/// The number of bytes the text takes in UTF-8, without encoding it.
qint64 utf8Length(QStringView text);

} // namespace Text
