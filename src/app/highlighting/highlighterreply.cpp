/*
 * Reads the worker's answers from a byte buffer, packs their runs for keeping and turns them into
 * formats per row. take() cuts one message at a time off the buffer; its data goes either straight
 * to styledText() or through packedRuns() and back through unpackedRuns(), which restores the same
 * 12-byte layout. styledText() checks each run against the text and the keys before using it, and
 * gives up on the whole answer at the first that does not fit.
 */
#include "highlighting/highlighterreply.h"

#include <QJsonDocument>
#include <cstring>
#include <limits>
#include <vector>

namespace HighlighterReply {

std::optional<Message> take(const QByteArray &buffer, qsizetype &offset)
{
    const qsizetype newline = buffer.indexOf('\n', offset);
    if (newline < 0)
        return std::nullopt;
    // The JSON is parsed in place, without copying the line out of the buffer.
    const QJsonObject header =
        QJsonDocument::fromJson(QByteArray::fromRawData(buffer.constData() + offset, newline - offset))
            .object();
    // Without a true "ok" the count is 0, so the message is the line alone.
    const qint64 count = header.value("ok").toBool() ? header.value("count").toInteger() : 0;
    if (count < 0 || count > std::numeric_limits<qsizetype>::max() / 12) {
        // No answer has that many runs: the line is read as one the client cannot make sense of,
        // which puts the worker out of step with it.
        offset = newline + 1;
        return Message{};
    }
    const qsizetype dataBytes = qsizetype(count) * 12;
    // The offset has not moved yet, so the caller can try again from the same place once more
    // bytes have come.
    if (buffer.size() - (newline + 1) < dataBytes)
        return std::nullopt;
    Message message{header, buffer.mid(newline + 1, dataBytes)};
    offset = newline + 1 + dataBytes;
    return message;
}

namespace {

// A worker answer is 12 bytes a run (start, end and scope key, 32-bit each). What the cache
// keeps of it is far smaller: each run as the gap after the previous one, its length and its key,
// in base-128 varints, most of which take one byte.
void appendVarint(QByteArray &out, quint32 value)
{
    // Low seven bits first, with the high bit set on every byte but the last: 300 becomes 0xAC
    // 0x02.
    while (value >= 0x80) {
        out.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

} // namespace

QByteArray packedRuns(const QByteArray &data)
{
    const qsizetype count = data.size() / 12;
    QByteArray packed;
    packed.reserve(count * 3 + 8);
    qint32 previousEnd = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qint32 run[3];
        std::memcpy(run, data.constData() + i * 12, 12);
        // The runs (0, 3, 1) and (4, 9, 2) are stored as 0, 3, 1 and 1, 5, 2: six bytes instead of
        // 24.
        appendVarint(packed, quint32(run[0] - previousEnd));
        appendVarint(packed, quint32(run[1] - run[0]));
        appendVarint(packed, quint32(run[2]));
        previousEnd = run[1];
    }
    packed.squeeze();
    return packed;
}

QByteArray unpackedRuns(const QByteArray &packed)
{
    QByteArray data;
    // A packed run takes at least three bytes and unpacks to twelve, so four times the size is
    // enough.
    data.reserve(packed.size() * 4);
    qsizetype at = 0;
    const auto next = [&] {
        quint32 value = 0;
        // Five bytes of seven bits cover 32 bits; the limit also keeps the shift below the width
        // of the value, and input that breaks off ends the loop.
        for (int shift = 0; at < packed.size() && shift < 35; shift += 7) {
            const auto byte = quint8(packed.at(at++));
            value |= quint32(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        return value;
    };
    qint32 previousEnd = 0;
    while (at < packed.size()) {
        qint32 run[3];
        run[0] = previousEnd + qint32(next());
        run[1] = run[0] + qint32(next());
        run[2] = qint32(next());
        previousEnd = run[1];
        data.append(reinterpret_cast<const char *>(run), 12);
    }
    return data;
}

std::optional<StyledText> styledText(const QString &text, const QJsonArray &keys, const QByteArray &data,
                                     const HighlightTheme &theme)
{
    // Scope keys whose formats are equal share an id, so that neighbouring runs merge.
    QList<QTextCharFormat> formats;
    QList<int> formatIdOfKey;
    formatIdOfKey.reserve(keys.size());
    for (const QJsonValue &key : keys) {
        const QTextCharFormat format = theme.format(QStringView(key.toString()));
        // A key the theme gives no format is marked -1; its runs are checked but add nothing.
        if (format.properties().isEmpty()) {
            formatIdOfKey.append(-1);
            continue;
        }
        const qsizetype existing = formats.indexOf(format);
        if (existing >= 0) {
            formatIdOfKey.append(int(existing));
        } else {
            formatIdOfKey.append(int(formats.size()));
            formats.append(format);
        }
    }

    StyledText styled;
    styled.text = text;
    const QList<LineEnds::Row> ranges = LineEnds::rows(text);
    styled.rows.resize(ranges.size());
    const qsizetype count = data.size() / 12;
    std::vector<qint32> runs(size_t(count) * 3);
    if (count)
        std::memcpy(runs.data(), data.constData(), size_t(count) * 12);
    const qsizetype length = text.size();
    qsizetype row = 0;
    qsizetype previousEnd = 0;
    std::vector<int> lastFormatOfRow(size_t(ranges.size()), -1);
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype start = runs[size_t(i * 3)];
        const qsizetype end = runs[size_t(i * 3 + 1)];
        const qint32 key = runs[size_t(i * 3 + 2)];
        // Gaps between runs are fine, but overlaps, empty runs, ends past the text and unknown
        // keys are not.
        if (start < previousEnd || end <= start || end > length || key < 0 || key >= formatIdOfKey.size())
            return std::nullopt;
        previousEnd = end;
        const int formatId = formatIdOfKey.at(key);
        if (formatId < 0)
            continue;
        // Splits a run at row ends, leaving terminators out: in "ab\ncd" a run from 0 to 5 gives 0
        // to 2 in both rows.
        while (start < end) {
            // Runs come in ascending order, so the row never has to move back.
            while (row + 1 < ranges.size() && ranges.at(row + 1).start <= start)
                ++row;
            const LineEnds::Row &range = ranges.at(row);
            const qsizetype rowEnd = range.end();
            const qsizetype pieceEnd = std::min(end, rowEnd);
            if (pieceEnd > start) {
                QList<QTextLayout::FormatRange> &rowFormats = styled.rows[row].formats;
                const qsizetype relative = start - range.start;
                // Extends the last piece when it touches this one and has the same format id.
                if (!rowFormats.isEmpty() && lastFormatOfRow[size_t(row)] == formatId
                    && rowFormats.last().start + rowFormats.last().length == relative) {
                    rowFormats.last().length += int(pieceEnd - start);
                } else {
                    rowFormats.append(
                        QTextLayout::FormatRange{int(relative), int(pieceEnd - start), formats.at(formatId)});
                    lastFormatOfRow[size_t(row)] = formatId;
                }
            }
            if (end <= rowEnd || row + 1 >= ranges.size())
                break;
            start = ranges.at(row + 1).start;
        }
    }
    return styled;
}

} // namespace HighlighterReply
