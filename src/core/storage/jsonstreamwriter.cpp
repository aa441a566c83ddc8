/*
 * Turns a sequence of calls into indented JSON text and passes it to the sink through one fixed
 * buffer. Each value first goes through beforeValue(), which looks at m_afterKey and the innermost
 * Level to choose separator and indentation; key() does the same for object members and sets
 * m_afterKey. Text is placed in memory obtained from room() and counts only once m_used has moved
 * past it. Callers have to pair begin and end calls and give a key before each value in an object,
 * which only assertions check.
 */
#include "jsonstreamwriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// UTF-16 units escaped at a time: each takes at most six bytes ("\u1234"), well within the
// buffer's half that room() promises.
constexpr qsizetype unitsPerPiece = 4096;

constexpr char hexDigit(unsigned value)
{
    return "0123456789abcdef"[value & 0xf];
}

char *writeUnicodeEscape(char *out, char16_t unit)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hexDigit(unit >> 12);
    *out++ = hexDigit(unit >> 8);
    *out++ = hexDigit(unit >> 4);
    *out++ = hexDigit(unit);
    return out;
}

} // namespace

JsonStreamWriter::JsonStreamWriter(Sink sink)
    : m_sink(std::move(sink))
    , m_buffer(new char[bufferSize])
{
    m_levels.reserve(16);
}

JsonStreamWriter::~JsonStreamWriter()
{
    // The result is lost here, so a caller that must know whether the sink took everything calls
    // flush() itself beforehand.
    flush();
}

bool JsonStreamWriter::flush()
{
    if (m_used > 0 && !m_failed)
        m_failed = !m_sink(QByteArrayView(m_buffer.get(), m_used));
    // Emptied even after a failure: room() can then still hand out valid memory, and callers may
    // go on writing without checking.
    m_used = 0;
    return !m_failed;
}

void JsonStreamWriter::appendLarge(const char *bytes, qsizetype size)
{
    while (size > 0) {
        // Pieces of at most half the buffer keep append() from calling back here; 70000 bytes go
        // out as 32768, 32768 and 4464.
        const qsizetype piece = std::min(size, bufferSize / 2);
        append(bytes, piece);
        bytes += piece;
        size -= piece;
    }
}

void JsonStreamWriter::indent(qsizetype level)
{
    static constexpr char spaces[] = "                                                                ";
    qsizetype count = level * 4;
    while (count > 0) {
        const qsizetype piece = std::min<qsizetype>(count, sizeof spaces - 1);
        append(spaces, piece);
        count -= piece;
    }
}

void JsonStreamWriter::beforeValue()
{
    // The key has already written separator and indentation, so the value follows on the same
    // line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level &level = m_levels.back();
    Q_ASSERT(!level.isObject);
    // The first element needs no line feed, because begin() wrote one after the opening bracket.
    if (level.hasElements)
        append(",\n", 2);
    level.hasElements = true;
    indent(qsizetype(m_levels.size()));
}

void JsonStreamWriter::key(QLatin1String name)
{
    // Keys are the tool's own ASCII names, written as they are; anything else is escaped.
    const bool plain = std::all_of(name.begin(), name.end(), [](char byte) {
        return uchar(byte) >= 0x20 && uchar(byte) < 0x80 && byte != '"' && byte != '\\';
    });
    if (!plain) {
        // Handed over before any state changes, so that separator and key are written once.
        key(QStringView(name.toString()));
        return;
    }
    Q_ASSERT(!m_levels.empty() && m_levels.back().isObject && !m_afterKey);
    Level &level = m_levels.back();
    if (level.hasElements)
        append(",\n", 2);
    level.hasElements = true;
    indent(qsizetype(m_levels.size()));
    append('"');
    append(name.data(), name.size());
    append("\": ", 3);
    m_afterKey = true;
}

void JsonStreamWriter::key(QStringView name)
{
    Q_ASSERT(!m_levels.empty() && m_levels.back().isObject && !m_afterKey);
    Level &level = m_levels.back();
    if (level.hasElements)
        append(",\n", 2);
    level.hasElements = true;
    indent(qsizetype(m_levels.size()));
    quoted(name);
    append(": ", 2);
    m_afterKey = true;
}

void JsonStreamWriter::quoted(QStringView text)
{
    append('"');
    const char16_t *unit = text.utf16();
    const char16_t *const end = unit + text.size();
    while (unit < end) {
        const char16_t *const pieceEnd = unit + std::min<qsizetype>(end - unit, unitsPerPiece);
        // Six bytes a unit at most, and one more unit for a pair the piece's end cuts.
        char *const start = room((pieceEnd - unit + 1) * 6);
        char *out = start;
        while (unit < pieceEnd) {
            const char16_t u = *unit++;
            if (u < 0x80) {
                if (u >= 0x20 && u != u'"' && u != u'\\') {
                    *out++ = char(u);
                    continue;
                }
                *out++ = '\\';
                switch (u) {
                case u'"':
                    *out++ = '"';
                    break;
                case u'\\':
                    *out++ = '\\';
                    break;
                case u'\b':
                    *out++ = 'b';
                    break;
                case u'\f':
                    *out++ = 'f';
                    break;
                case u'\n':
                    *out++ = 'n';
                    break;
                case u'\r':
                    *out++ = 'r';
                    break;
                case u'\t':
                    *out++ = 't';
                    break;
                default:
                    out = writeUnicodeEscape(out - 1, u);
                }
            } else if (u < 0x800) {
                *out++ = char(0xc0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && unit < end && QChar::isLowSurrogate(*unit)) {
                // The partner is looked for up to `end`, not `pieceEnd`, so a pair cut by the
                // piece is still taken whole: `unit` moves one past `pieceEnd` and the next piece
                // starts after the pair. D83D DE00 gives U+1F600, written as F0 9F 98 80.
                const char32_t codePoint = QChar::surrogateToUcs4(u, *unit++);
                *out++ = char(0xf0 | (codePoint >> 18));
                *out++ = char(0x80 | ((codePoint >> 12) & 0x3f));
                *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
                *out++ = char(0x80 | (codePoint & 0x3f));
            } else if (QChar::isSurrogate(u) || u == QChar::ByteOrderMark) {
                // UTF-8 cannot hold a surrogate without its partner, so Qt escapes it; the byte
                // order mark is escaped so that a reader keeps it at the start of a string.
                out = writeUnicodeEscape(out, u);
            } else {
                *out++ = char(0xe0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3f));
                *out++ = char(0x80 | (u & 0x3f));
            }
        }
        // Committed before the next room() call, which may flush and takes its address from
        // m_used.
        m_used += out - start;
    }
    append('"');
}

void JsonStreamWriter::string(QStringView text)
{
    beforeValue();
    quoted(text);
}

void JsonStreamWriter::number(qint64 value)
{
    beforeValue();
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // space.
    char *const start = room(24);
    m_used += std::to_chars(start, start + 24, value).ptr - start;
}

void JsonStreamWriter::boolean(bool value)
{
    beforeValue();
    if (value)
        append("true", 4);
    else
        append("false", 5);
}

void JsonStreamWriter::null()
{
    beforeValue();
    append("null", 4);
}

void JsonStreamWriter::begin(bool isObject)
{
    // Comes before the push, so that separator and indentation are those of the enclosing level.
    beforeValue();
    append(isObject ? '{' : '[');
    append('\n');
    m_levels.push_back(Level{.isObject = isObject, .hasElements = false});
}

void JsonStreamWriter::end(bool isObject)
{
    Q_ASSERT(!m_levels.empty() && m_levels.back().isObject == isObject && !m_afterKey);
    const Level level = m_levels.back();
    // Popped before indenting, so that the closing bracket lines up with the line that opened the
    // container.
    m_levels.pop_back();
    // The last element leaves its line open, while an empty container still has the line feed from
    // begin(); an empty top-level array is therefore "[" and "]" on two lines.
    if (level.hasElements)
        append('\n');
    indent(qsizetype(m_levels.size()));
    append(isObject ? '}' : ']');
    // The document itself ends with a line feed.
    if (m_levels.empty())
        append('\n');
}

void JsonStreamWriter::beginObject()
{
    begin(true);
}

void JsonStreamWriter::endObject()
{
    end(true);
}

void JsonStreamWriter::beginArray()
{
    begin(false);
}

void JsonStreamWriter::endArray()
{
    end(false);
}

void JsonStreamWriter::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        return;
    case QJsonValue::Bool:
        boolean(value.toBool());
        return;
    case QJsonValue::Double: {
        // The variant tells integers from doubles. Going through double would damage large ones:
        // 9007199254740993 would come out as 9007199254740992.
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) {
            number(variant.toLongLong());
            return;
        }
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            // JSON has no form for infinity or NaN. null() calls beforeValue() itself, so that
            // call stands below this branch.
            null();
            return;
        }
        // Qt writes a whole number of 64-bit range without an exponent, any other the shortest.
        const bool whole = d == std::trunc(d) && std::abs(d) < 18446744073709551616.0;
        beforeValue();
        // 1e19 is too large for qint64 but below 2^64, so it is written as 10000000000000000000;
        // 0.5 takes the 'g' form.
        const QByteArray text = QByteArray::number(d, whole ? 'f' : 'g', QLocale::FloatingPointShortest);
        append(text.constData(), text.size());
        return;
    }
    case QJsonValue::String:
        string(value.toString());
        return;
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue &element : value.toArray())
            this->value(element);
        endArray();
        return;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        beginObject();
        // QJsonObject keeps its keys sorted already.
        for (auto it = object.begin(); it != object.end(); ++it) {
            key(QStringView(it.key()));
            this->value(it.value());
        }
        endObject();
        return;
    }
    }
}
