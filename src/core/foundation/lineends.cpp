/*
 * Splits, counts and trims rows by scanning for LF and then looking for a CR beside it.
 */
#include "foundation/lineends.h"

namespace LineEnds {

QList<Row> rows(QStringView text)
{
    QList<Row> result;
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0) {
            result.append(Row{start, text.size() - start, 0});
            return result;
        }
        // Testing newline > start keeps the look back inside this row. For "a\r\nb" the rows are
        // {0, 1, 2} and {3, 1, 0}.
        const bool crlf = newline > start && text[newline - 1] == u'\r';
        result.append(Row{start, newline - start - (crlf ? 1 : 0), crlf ? 2 : 1});
        start = newline + 1;
    }
}

qsizetype rowCount(QStringView text)
{
    return text.count(u'\n') + 1;
}

int terminatorLength(QStringView text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size())
        return 0;
    if (text[offset] == u'\n')
        return 1;
    if (text[offset] == u'\r' && offset + 1 < text.size() && text[offset + 1] == u'\n')
        return 2;
    return 0;
}

QStringView trimmed(QStringView text)
{
    for (int length = terminatorLength(text, 0); length > 0; length = terminatorLength(text, 0))
        text = text.mid(length);
    // A CR goes only after its LF has gone, so a lone CR at the end stays.
    while (text.endsWith(u'\n')) {
        text.chop(1);
        if (text.endsWith(u'\r'))
            text.chop(1);
    }
    return text;
}

} // namespace LineEnds
