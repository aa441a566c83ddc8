#include "tsservermessagebuffer.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

const QByteArray headerMarker("Content-Length: ");
const QByteArray headerTerminator("\r\n\r\n");

// A decimal integer with an optional sign, surrounded by spaces or tabs; negative or
// overflowing values are unreadable.
std::optional<qint64> parseLength(const QByteArray &field)
{
    QString text = QString::fromUtf8(field);
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    bool negative = false;
    if (begin < end && (text.at(begin) == u'+' || text.at(begin) == u'-')) {
        negative = text.at(begin) == u'-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so `value` cannot overflow: after 922337203685477580 a final
        // 7 gives exactly the maximum, while an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

QList<QByteArray> TSServerMessageBuffer::append(const QByteArray &bytes)
{
    m_data.append(bytes);
    QList<QByteArray> bodies;
    // Everything before `consumed` is gone; it is cut off once at the end.
    qsizetype consumed = 0;
    for (;;) {
        const qsizetype headerStart = m_data.indexOf(headerMarker, consumed);
        // Output before a header never becomes part of a body, so it is not kept (only what may
        // be the start of the next header): a service that writes anything else to its output (a
        // plugin's log lines, say) must not fill the memory.
        if (headerStart < 0) {
            consumed = std::max(consumed, m_data.size() - (headerMarker.size() - 1));
            break;
        }
        consumed = headerStart;
        const qsizetype valueStart = headerStart + headerMarker.size();
        const qsizetype headerEnd = m_data.indexOf(headerTerminator, valueStart);
        if (headerEnd < 0)
            break;
        const qsizetype bodyStart = headerEnd + headerTerminator.size();
        const std::optional<qint64> length = parseLength(m_data.sliced(valueStart, headerEnd - valueStart));
        if (!length) {
            consumed = bodyStart;
            continue;
        }
        if (m_data.size() - bodyStart < *length)
            break;
        bodies.append(m_data.sliced(bodyStart, qsizetype(*length)));
        consumed = bodyStart + qsizetype(*length);
    }
    m_data.remove(0, consumed);
    return bodies;
}
