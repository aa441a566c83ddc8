/*
 * Builds styled texts, either with empty rows or by cutting formats that run over the whole text
 * into pieces relative to each row.
 */
#include "highlighting/styledtext.h"

StyledText StyledText::plain(const QString &text)
{
    StyledText styled;
    styled.text = text;
    styled.rows.resize(LineEnds::rowCount(text));
    return styled;
}

StyledText StyledText::fromFormats(const QString &text, const QList<QTextLayout::FormatRange> &formats)
{
    StyledText styled;
    styled.text = text;
    const QList<LineEnds::Row> ranges = LineEnds::rows(text);
    styled.rows.resize(ranges.size());
    // Kept from one format to the next: it only moves forward, which is why the formats must be
    // sorted.
    qsizetype row = 0;
    for (const QTextLayout::FormatRange &format : formats) {
        qsizetype start = std::max<qsizetype>(format.start, 0);
        const qsizetype end = std::min<qsizetype>(qsizetype(format.start) + format.length, text.size());
        while (start < end) {
            while (row + 1 < ranges.size() && ranges.at(row + 1).start <= start)
                ++row;
            const LineEnds::Row &range = ranges.at(row);
            // For "ab\ncd", a format at 1 with length 3 becomes {1, 1} in the first row and {0, 1}
            // in the second.
            const qsizetype pieceEnd = std::min(end, range.end());
            if (pieceEnd > start)
                styled.rows[row].formats.append(
                    QTextLayout::FormatRange{int(start - range.start), int(pieceEnd - start), format.format});
            if (end <= range.end() || row + 1 >= ranges.size())
                break;
            start = ranges.at(row + 1).start;
        }
    }
    return styled;
}
