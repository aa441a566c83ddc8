#include "text.h"

#include <QStringDecoder>

namespace Text {

namespace {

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
        const uchar lead = *p++;
        if (lead < 0x80) {
            text.append(QChar(lead));
            continue;
        }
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
            text.append(QChar(QChar::ReplacementCharacter));
            continue;
        }
        int taken = 0;
        while (taken < needed && p < end && *p >= lower && *p <= upper) {
            codePoint = (codePoint << 6) | (*p++ & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++taken;
        }
        if (taken < needed) {
            text.append(QChar(QChar::ReplacementCharacter)); // the offending byte starts over
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
    }
    return text;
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
