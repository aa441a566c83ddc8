#include "documents/lineplace.h"

#include "foundation/lineends.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <cstdlib>

namespace LinePlace {

namespace {

// How many rows, the row itself first, must match: enough to tell one "}" from another.
constexpr int longestKey = 8;

// The rows of a text without their terminators, with a hash each to compare them quickly.
struct Rows {
    explicit Rows(QStringView text)
    {
        for (const LineEnds::Row &row : LineEnds::rows(text)) {
            rows.append(text.mid(row.start, row.length));
            hashes.append(qHash(rows.last()));
        }
    }
    bool same(qsizetype index, const Rows &other, qsizetype otherIndex) const
    {
        return hashes.at(index) == other.hashes.at(otherIndex) && rows.at(index) == other.rows.at(otherIndex);
    }

    QList<QStringView> rows;
    QList<size_t> hashes;
};

// A row among the changed rows of the edit, found by its text.
std::optional<int> followAmongChanges(const Rows &old, const Rows &changed, const RowEdit &edit, int row)
{
    if (row < 1 || row > old.rows.size())
        return std::nullopt;
    const qsizetype first = edit.firstRow - 1; // 0-based, the same in both texts
    const qsizetype index = row - 1;
    const double expected =
        double(first) + double(index - first) * edit.insertedRows / std::max(edit.removedRows, 1);
    // The row with as many of the rows after it as match; a row that changed itself is placed by
    // the first of the rows after it that can be found.
    for (qsizetype skipped = 0; skipped < longestKey && index + skipped < old.rows.size(); ++skipped) {
        const qsizetype from = index + skipped;
        if (from >= first + edit.removedRows) // past the changed rows: its place is known
            return int(from - skipped + 1 + edit.insertedRows - edit.removedRows);
        for (qsizetype length = std::min<qsizetype>(longestKey, old.rows.size() - from); length >= 1;
             --length) {
            std::optional<qsizetype> best;
            for (qsizetype at = first + skipped;
                 at < first + edit.insertedRows && at + length <= changed.rows.size(); ++at) {
                qsizetype matched = 0;
                while (matched < length && old.same(from + matched, changed, at + matched))
                    ++matched;
                const double distance = std::abs(double(at - skipped) - expected);
                if (matched == length && (!best || distance < std::abs(double(*best - skipped) - expected)))
                    best = at;
            }
            if (best)
                return int(*best - skipped + 1);
        }
    }
    return std::nullopt;
}

} // namespace

QList<std::optional<int>> follow(QStringView before, QStringView after, const std::optional<RowEdit> &edit,
                                 const QList<int> &rows)
{
    // Split into rows only when a row lies among the changed ones.
    std::optional<Rows> old;
    std::optional<Rows> changed;
    QList<std::optional<int>> places;
    for (const int row : rows) {
        if (!edit || row < edit->firstRow) {
            places.append(row);
        } else if (row >= edit->firstRow + edit->removedRows) {
            places.append(row + edit->insertedRows - edit->removedRows);
        } else {
            if (!old) {
                old.emplace(before);
                changed.emplace(after);
            }
            places.append(followAmongChanges(*old, *changed, *edit, row));
        }
    }
    return places;
}

std::optional<int> follow(QStringView before, QStringView after, int row)
{
    return follow(before, after, RowEdit::between(before, after), QList<int>{row}).constFirst();
}

} // namespace LinePlace
