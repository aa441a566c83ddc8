/*
 * Splits text into rows at line feeds, carriage returns, CR LF pairs and paragraph separators, and
 * makes unstyled text with one entry per row.
 */
#include "codeview/styledtext.h"

StyledText StyledText::plain(const QString &text)
{
    StyledText styled;
    styled.text = text;
    styled.rows.resize(rowRanges(text).size());
    return styled;
}

// The last row has no terminator and is added even when empty, so empty text has one row. "a\r\nb"
// gives {0, 1, 2} and {3, 1, 0}.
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
