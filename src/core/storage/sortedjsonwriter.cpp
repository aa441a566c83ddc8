/*
 * Builds the JSON text of a value in memory by recursion, appending everything to one QByteArray.
 * writeValue() picks the form by type and calls itself for elements and members; a container
 * indents its children and its own closing bracket, so a value starts wherever the text stands. A
 * number that is not finite makes writeValue() return false through all levels, and write() then
 * drops the partial text. No line feed follows the last character.
 */
#include "sortedjsonwriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace SortedJsonWriter {

namespace {

// Escapes byte by byte after the conversion to UTF-8. Lone surrogates must be taken out
// beforehand, as writeString() does, because toUtf8() would replace them.
void writeText(QStringView text, QByteArray &out)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // The cast matters where char is signed: bytes of multi-byte characters would be
            // negative there and be taken for control characters.
            if (quint8(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(quint8(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
}

void writeString(const QString &text, QByteArray &out)
{
    out += '"';
    // Two characters are written as escapes, which read back as the same unit: a surrogate
    // without its partner (one read from a file's "\ud800", say), which UTF-8 cannot hold, and the
    // byte order mark, which Qt's reader drops at the start of a string.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (!unit.isSurrogate() && unit != QChar::ByteOrderMark)
            continue;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Skips the low half too, so that it is not taken for a lone surrogate; the pair stays
            // in the current run.
            ++i;
            continue;
        }
        writeText(QStringView(text).sliced(runStart, i - runStart), out);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(unit.unicode()));
        out += escaped;
        runStart = i + 1;
    }
    writeText(QStringView(text).sliced(runStart), out);
    out += '"';
}

bool writeNumber(const QJsonValue &value, QByteArray &out)
{
    // QJsonValue keeps integers apart from doubles; integers are written without a fraction
    // so that 64-bit values survive unchanged.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) {
        out += QByteArray::number(variant.toLongLong());
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return false;
    // The shortest text that reads back to the same double.
    char buffer[32];
    // to_chars adds no terminating zero, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (result.ec != std::errc())
        return false;
    out.append(buffer, result.ptr - buffer);
    return true;
}

void indent(int level, QByteArray &out)
{
    out.append(QByteArray(level * 2, ' '));
}

// Appends the value without indenting its first line. An object with b = 1 and an empty array a
// gives "{", then "a" : [], then "b" : 1 indented by two spaces, then "}", each on its own line.
bool writeValue(const QJsonValue &value, int level, QByteArray &out)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return writeNumber(value, out);
    case QJsonValue::String:
        writeString(value.toString(), out);
        return true;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        // Without this case an empty array would be spread over two lines.
        if (array.isEmpty()) {
            out += "[]";
            return true;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            indent(level + 1, out);
            if (!writeValue(array.at(i), level + 1, out))
                return false;
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        indent(level, out);
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return true;
        }
        QStringList keys = object.keys();
        // QString's operator< compares UTF-16 code units, independent of the locale, so the order
        // is the same on every machine: "B" comes before "a".
        std::sort(keys.begin(), keys.end());
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            indent(level + 1, out);
            writeString(keys.at(i), out);
            out += " : ";
            if (!writeValue(object.value(keys.at(i)), level + 1, out))
                return false;
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        indent(level, out);
        out += '}';
        return true;
    }
    }
    return false;
}

} // namespace

std::optional<QByteArray> write(const QJsonValue &value)
{
    QByteArray out;
    if (!writeValue(value, 0, out))
        return std::nullopt;
    return out;
}

} // namespace SortedJsonWriter
