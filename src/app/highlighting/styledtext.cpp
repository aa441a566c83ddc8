#include "highlighting/styledtext.h"

StyledText StyledText::plain(const QString &text)
{
    StyledText styled;
    styled.text = text;
    styled.rows.resize(rowRanges(text).size());
    return styled;
}

QList<StyledText::RowRange> StyledText::rowRanges(QStringView text)
{
    QList<RowRange> ranges;
    const qsizetype size = text.size();
    const QChar *data = text.data();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r' && c != u'\u2029')
            continue;
        qsizetype terminator = 1;
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            terminator = 2;
        ranges.append(RowRange{start, i - start, terminator});
        i += terminator - 1;
        start = i + 1;
    }
    ranges.append(RowRange{start, size - start, 0});
    return ranges;
}

StyledText StyledText::fromFormats(const QString &text, const QList<QTextLayout::FormatRange> &formats)
{
    StyledText styled;
    styled.text = text;
    const QList<RowRange> ranges = rowRanges(text);
    styled.rows.resize(ranges.size());
    qsizetype row = 0;
    for (const QTextLayout::FormatRange &format : formats) {
        qsizetype start = std::max<qsizetype>(format.start, 0);
        const qsizetype end = std::min<qsizetype>(qsizetype(format.start) + format.length, text.size());
        while (start < end) {
            while (row + 1 < ranges.size() && ranges.at(row + 1).start <= start)
                ++row;
            const RowRange &range = ranges.at(row);
            const qsizetype rowEnd = range.start + range.length;
            const qsizetype pieceEnd = std::min(end, rowEnd);
            if (pieceEnd > start)
                styled.rows[row].formats.append(
                    QTextLayout::FormatRange{int(start - range.start), int(pieceEnd - start), format.format});
            if (end <= rowEnd || row + 1 >= ranges.size())
                break;
            start = ranges.at(row + 1).start;
        }
    }
    return styled;
}
