#include "documents/rowedit.h"

#include "foundation/lineends.h"

#include <algorithm>

std::optional<RowEdit> RowEdit::between(QStringView before, QStringView after)
{
    if (before == after)
        return std::nullopt;
    const QList<LineEnds::Row> oldRows = LineEnds::rows(before);
    const QList<LineEnds::Row> newRows = LineEnds::rows(after);
    // Rows are compared with their terminators: a row that only changed CR LF to LF is changed.
    const auto whole = [](QStringView text, const LineEnds::Row &row) {
        return text.mid(row.start, row.next() - row.start);
    };
    const qsizetype shorter = std::min(oldRows.size(), newRows.size());
    qsizetype same = 0;
    while (same < shorter && whole(before, oldRows.at(same)) == whole(after, newRows.at(same)))
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < shorter - same
           && whole(before, oldRows.at(oldRows.size() - 1 - sameAtEnd))
                  == whole(after, newRows.at(newRows.size() - 1 - sameAtEnd)))
        ++sameAtEnd;
    qsizetype removed = oldRows.size() - same - sameAtEnd;
    qsizetype inserted = newRows.size() - same - sameAtEnd;
    if (removed == 0 || inserted == 0) {
        // Rows only added or only taken away: the row before them (or after, at the top) goes
        // with them, so that the run replaces something.
        if (same > 0)
            --same;
        ++removed;
        ++inserted;
    }
    return RowEdit{int(same + 1), int(removed), int(inserted)};
}
