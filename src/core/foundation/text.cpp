#include "text.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace Text {

namespace {

// One step of reading UTF-8 (the well-formed sequences of Unicode's table 3-7): the code point of
// the sequence at the start, or none when the bytes there are a maximal invalid subpart (a byte
// that cannot start a sequence, or a truncated one); `length` is how many bytes either takes.
struct Utf8Step {
    int length = 1;
    std::optional<char32_t> codePoint;
};

Utf8Step readUtf8(const uchar *p, const uchar *end)
{
    const uchar lead = *p;
    if (lead < 0x80)
        return {1, lead};
    int needed = 0;
    char32_t codePoint = 0;
    uchar lower = 0x80;
    uchar upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        codePoint = lead & 0x0F;
        lower = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        upper = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        codePoint = lead & 0x07;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return {1, std::nullopt};
    }
    int taken = 0;
    while (taken < needed && p + 1 + taken < end && p[1 + taken] >= lower && p[1 + taken] <= upper) {
        codePoint = (codePoint << 6) | (p[1 + taken] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
        ++taken;
    }
    if (taken < needed)
        return {1 + taken, std::nullopt}; // the offending byte starts over
    return {1 + needed, codePoint};
}

void appendCodePoint(QString &text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

// Qt's lenient decoding replaces every byte of a truncated sequence; this replaces each
// maximal invalid subpart with one U+FFFD, as the Unicode standard recommends and as node
// and the TypeScript service decode, so that their columns match ours.
QString decodeReplacingInvalid(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        const Utf8Step step = readUtf8(p, end);
        appendCodePoint(text, step.codePoint.value_or(char32_t(QChar::ReplacementCharacter)));
        p += step.length;
    }
    return text;
}

// The escape block's characters are EE BE 80 … EE BF BF in UTF-8.
bool holdsEscapeBlockUtf8(QByteArrayView bytes)
{
    for (qsizetype i = bytes.indexOf('\xEE'); i >= 0 && i + 1 < bytes.size();
         i = bytes.indexOf('\xEE', i + 1)) {
        const auto next = uchar(bytes.at(i + 1));
        if (next == 0xBE || next == 0xBF)
            return true;
    }
    return false;
}

bool inEscapeBlock(char32_t codePoint)
{
    return codePoint >= nameByteEscapeBase && codePoint < nameByteEscapeBase + 0x80;
}

bool isEscapedByte(QChar c)
{
    return inEscapeBlock(c.unicode());
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: nothing is decoded (and no error noticed) until it becomes a QString.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isProbablyBinary(QByteArrayView bytes, qint64 sampleSize)
{
    if (bytes.contains('\0'))
        return true;
    if (bytes.size() > sampleSize)
        return false;
    return !isValidUtf8(bytes);
}

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (!decoder.hasError())
        return decoded;
    return decodeReplacingInvalid(bytes);
}

QString decodeName(QByteArrayView bytes)
{
    if (isValidUtf8(bytes) && !holdsEscapeBlockUtf8(bytes)) {
        // Not QString::fromUtf8 or the default decoder: both drop a leading byte-order mark.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        const Utf8Step step = readUtf8(p, end);
        // Invalid bytes, and an escape block character of the name itself, are escaped byte by
        // byte, which keeps decoding one to one.
        if (!step.codePoint || inEscapeBlock(*step.codePoint)) {
            name.append(QChar(char16_t(nameByteEscapeBase + (*p - 0x80))));
            ++p;
            continue;
        }
        appendCodePoint(name, *step.codePoint);
        p += step.length;
    }
    return name;
}

bool hasEscapedBytes(QStringView name)
{
    return std::any_of(name.begin(), name.end(), isEscapedByte);
}

QByteArray encodeName(QStringView name)
{
    if (!hasEscapedBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name.at(i)))
            continue;
        bytes += name.mid(runStart, i - runStart).toUtf8();
        bytes += char(name.at(i).unicode() - nameByteEscapeBase + 0x80);
        runStart = i + 1;
    }
    bytes += name.mid(runStart).toUtf8();
    return bytes;
}

QString readableName(QStringView name)
{
    if (!hasEscapedBytes(name))
        return name.toString();
    QString readable;
    readable.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (isEscapedByte(c))
            readable += QStringLiteral("\\%1").arg(uint(c.unicode() - nameByteEscapeBase + 0x80), 3, 8,
                                                   QLatin1Char('0'));
        else
            readable += c;
    }
    return readable;
}

QString replacedName(QStringView name)
{
    if (!hasEscapedBytes(name))
        return name.toString();
    // The decoder of invalid text, not decode(): that one would drop a leading byte-order mark.
    return decodeReplacingInvalid(encodeName(name));
}

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size
                 && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            length += 4;
            ++i;
        } else
            length += 3;
    }
    return length;
}

} // namespace Text
