/*
 * Cuts rows out of newline-joined text in one forward scan; the views copy nothing, so
 * `columnText` must outlive them.
 */
#include "documentrows.h"

namespace DocumentRows {

QList<QStringView> texts(const QString &columnText, int firstRow, int lastRow)
{
    QList<QStringView> rows;
    if (lastRow < std::max(firstRow, 1))
        return rows;
    rows.reserve(lastRow - std::max(firstRow, 1) + 1);
    const QStringView text(columnText);
    qsizetype start = 0;
    for (int row = 1; row <= lastRow; ++row) {
        // Strictly greater, because in "a\n" row 2 starts at 2, the text's size, and is a real,
        // empty row.
        if (start > text.size()) {
            if (row >= firstRow)
                rows.append(QStringView());
            continue;
        }
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (row >= firstRow)
            rows.append(text.mid(start, end - start));
        start = end + 1;
    }
    return rows;
}

} // namespace DocumentRows
