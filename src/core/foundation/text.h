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

// File names are bytes, and two names must stay two names however they are spelled. A name is
// held as text by a mapping that keeps every byte: valid UTF-8 becomes its characters (a leading
// byte-order mark included), and every byte that is not part of valid UTF-8 becomes one character
// of a private-use block, U+EF80 + (byte − 0x80), as the OPTU-8 convention does. So that no
// valid name can spell such an escape, a name's own characters from that block (bytes EE BE xx
// and EE BF xx) are escaped byte by byte too. encodeName gives back exactly the bytes, which is
// what is passed to git and to the file system; the private-use characters are never shown as
// they are (readableName).

/// The first of the 128 characters that stand for single bytes 0x80–0xFF in a decoded name.
inline constexpr char16_t nameByteEscapeBase = 0xEF80;

/// The name of the bytes, keeping every byte (see above).
QString decodeName(QByteArrayView bytes);
/// The bytes of a name that decodeName gave; a character of the escape block is its byte.
QByteArray encodeName(QStringView name);
/// True when the name holds characters of the escape block, which stand for single bytes.
bool hasEscapedBytes(QStringView name);
/// The name for reading: each escaped byte as git quotes it, a backslash and three octal digits.
QString readableName(QStringView name);
/// The name as UTF-8 text alone can hold it, losing bytes: each maximal sequence of bytes that are
/// not UTF-8 becomes one U+FFFD, as decode does (a leading byte-order mark stays).
QString replacedName(QStringView name);

} // namespace Text
