#include "documents/textsearch.h"

#include <algorithm>
#include <deque>

namespace TextSearch {

namespace {

// Characters looked through between two questions whether to go on: well under a millisecond.
constexpr qsizetype sliceLength = qsizetype(1) << 17;

bool inReadingOrder(const Match &a, const Match &b)
{
    if (a.row != b.row)
        return a.row < b.row;
    if (a.text != b.text)
        return a.text < b.text;
    return a.start < b.start;
}

/// Where the 1-based row begins; the text's length when it has fewer rows.
qsizetype rowStart(QStringView text, int row)
{
    qsizetype offset = 0;
    for (int r = 1; r < row; ++r) {
        const qsizetype terminator = text.indexOf(u'\n', offset);
        if (terminator < 0)
            return text.size();
        offset = terminator + 1;
    }
    return offset;
}

/// One text's occurrences between two offsets, as a search meets them.
class Scan {
public:
    Scan(QStringView text, QStringView query, const std::function<bool()> &isCancelled)
        : m_text(text)
        , m_query(query)
        , m_isCancelled(isCancelled)
    {
    }

    /// Calls `found` with each occurrence that begins in [begin, end), `row` being the row at
    /// `begin`, until it returns false. False when cancelled.
    template <typename Found> bool run(qsizetype begin, qsizetype end, int row, int textIndex, Found &&found)
    {
        qsizetype counted = begin; // rows are counted up to here
        qsizetype from = begin;
        while (from < end) {
            if (m_isCancelled && m_isCancelled())
                return false;
            const qsizetype sliceEnd = std::min(end, from + sliceLength);
            // Occurrences that begin inside the slice, the last of which may reach past it.
            const QStringView hay = m_text.first(std::min(m_text.size(), sliceEnd + m_query.size() - 1));
            for (qsizetype at = hay.indexOf(m_query, from, Qt::CaseInsensitive); at >= 0;
                 at = hay.indexOf(m_query, from, Qt::CaseInsensitive)) {
                const char16_t *characters = m_text.utf16();
                row += int(std::count(characters + counted, characters + at, u'\n'));
                counted = at;
                from = at + m_query.size();
                if (!found(Match{textIndex, row, at, m_query.size()}))
                    return true;
                if (from >= sliceEnd)
                    break;
            }
            from = std::max(from, sliceEnd);
        }
        return true;
    }

private:
    QStringView m_text;
    QStringView m_query;
    const std::function<bool()> &m_isCancelled;
};

} // namespace

Place placeAfter(const Match &match)
{
    return Place{match.row, match.text, match.start + match.length};
}

Place placeOf(const Match &match)
{
    return Place{match.row, match.text, match.start};
}

std::optional<Window> search(const QList<QString> &texts, QStringView query, const Place &from,
                             Direction direction, int limit, const std::function<bool()> &isCancelled)
{
    Window window;
    if (query.isEmpty() || limit <= 0 || texts.isEmpty())
        return window;
    const qsizetype count = texts.size();
    // Where each text's part at or after the place begins, and the row there: in the texts before
    // the place's own, the place's row comes before the place; in those after it, after it.
    QList<qsizetype> cuts(count);
    QList<int> cutRows(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView text = texts.at(i);
        if (i == from.text && from.offset) {
            cuts[i] = std::clamp<qsizetype>(*from.offset, 0, text.size());
            cutRows[i] = from.row;
        } else {
            cutRows[i] = i < from.text ? from.row + 1 : from.row;
            cuts[i] = rowStart(text, cutRows[i]);
        }
        if (isCancelled && isCancelled())
            return std::nullopt;
    }

    const qsizetype kept = qsizetype(limit) + 1;
    QList<Match> before;
    QList<Match> after;
    qsizetype total = 0;
    bool passedLimit = false;
    // Forward, the matches after the place are wanted first and those before it only while there
    // is room; backward, the other way round. The first part decides whether the second is read.
    const auto collect = [&](bool wantAfter, bool nearestLast) -> bool {
        QList<Match> &into = wantAfter ? after : before;
        for (qsizetype i = 0; i < count; ++i) {
            Scan scan(texts.at(i), query, isCancelled);
            const qsizetype begin = wantAfter ? cuts[i] : 0;
            const qsizetype end = wantAfter ? texts.at(i).size() : cuts[i];
            const int row = wantAfter ? cutRows[i] : 1;
            qsizetype found = 0;
            // Keeping the last ones of a part scans all of it; the first ones, only their stretch.
            std::deque<Match> last;
            const bool ok = scan.run(begin, end, row, int(i), [&](const Match &match) {
                ++found;
                if (nearestLast) {
                    last.push_back(match);
                    if (qsizetype(last.size()) > kept)
                        last.pop_front();
                    return true;
                }
                into.append(match);
                return found < kept;
            });
            if (!ok)
                return false;
            into.append(QList<Match>(last.begin(), last.end()));
            total += found;
        }
        std::sort(into.begin(), into.end(), inReadingOrder);
        if (total > limit)
            passedLimit = true;
        return true;
    };

    if (direction == Direction::forward) {
        if (!collect(true, false))
            return std::nullopt;
        if (!passedLimit && !collect(false, false))
            return std::nullopt;
        if (after.size() > limit)
            after.resize(limit);
        const qsizetype room = limit - after.size();
        if (before.size() > room)
            before.resize(room);
    } else {
        if (!collect(false, true))
            return std::nullopt;
        if (!passedLimit && !collect(true, true))
            return std::nullopt;
        if (before.size() > limit)
            before.remove(0, before.size() - limit);
        const qsizetype room = limit - before.size();
        if (after.size() > room)
            after.remove(0, after.size() - room);
    }
    window.matches = before + after;
    window.first = after.isEmpty() ? 0 : int(before.size());
    window.isComplete = !passedLimit;
    return window;
}

} // namespace TextSearch
