#include "documents/linediff.h"

#include "foundation/lineends.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <vector>

namespace LineDiff {

namespace {

struct Lines {
    QList<QStringView> withEnds; // each line with its terminator, as it is compared
    bool lastHasEnd = true;
};

Lines linesOf(QStringView text)
{
    Lines lines;
    if (text.isEmpty())
        return lines;
    const QList<LineEnds::Row> rows = LineEnds::rows(text);
    for (const LineEnds::Row &row : rows)
        lines.withEnds.append(text.mid(row.start, row.length + row.terminatorLength));
    // n line ends make n + 1 rows: the empty row after the last end is no line.
    if (!lines.withEnds.isEmpty() && lines.withEnds.last().isEmpty())
        lines.withEnds.removeLast();
    else
        lines.lastHasEnd = false;
    return lines;
}

enum class Op : char { equal, remove, insert };

// The shortest edit from a to b (Myers), or none when it needs more than maxEdits lines.
std::optional<std::vector<Op>> shortestEdit(const std::vector<int> &a, const std::vector<int> &b,
                                            int maxEdits)
{
    const int n = int(a.size());
    const int m = int(b.size());
    const int limit = std::min(n + m, maxEdits);
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * limit + 3), 0);
    std::vector<std::vector<int>> trace;
    for (int d = 0; d <= limit; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                // Walk back through the trace: each step of d was one deletion or one insertion
                // after a run of equal lines.
                std::vector<Op> ops;
                int cx = n;
                int cy = m;
                for (int back = d; back > 0; --back) {
                    const std::vector<int> &pv = trace[size_t(back)];
                    const int ck = cx - cy;
                    const bool down =
                        ck == -back
                        || (ck != back && pv[size_t(offset + ck - 1)] < pv[size_t(offset + ck + 1)]);
                    const int pk = down ? ck + 1 : ck - 1;
                    const int px = pv[size_t(offset + pk)];
                    const int py = px - pk;
                    while (cx > px + (down ? 0 : 1) && cy > py + (down ? 1 : 0)) {
                        ops.push_back(Op::equal);
                        --cx;
                        --cy;
                    }
                    ops.push_back(down ? Op::insert : Op::remove);
                    cx = px;
                    cy = py;
                }
                while (cx > 0 && cy > 0) {
                    ops.push_back(Op::equal);
                    --cx;
                    --cy;
                }
                std::reverse(ops.begin(), ops.end());
                return ops;
            }
        }
    }
    return std::nullopt;
}

QString rangeText(int start, int count)
{
    // Git writes an empty side as starting at the line before it, and leaves out a count of one.
    const int shown = count == 0 ? start - 1 : start;
    return count == 1 ? QString::number(shown) : QStringLiteral("%1,%2").arg(shown).arg(count);
}

} // namespace

QString unifiedHunks(QStringView oldText, QStringView newText, int context, int maxEdits)
{
    const Lines before = linesOf(oldText);
    const Lines after = linesOf(newText);
    if (before.withEnds == after.withEnds && before.lastHasEnd == after.lastHasEnd)
        return {};
    const int n = int(before.withEnds.size());
    const int m = int(after.withEnds.size());
    // The last lines differ when only one of them ends with a line end; the edit says so.
    const auto same = [&](int i, int j) {
        if (before.withEnds.at(i) != after.withEnds.at(j))
            return false;
        const bool lastOld = i == n - 1 && !before.lastHasEnd;
        const bool lastNew = j == m - 1 && !after.lastHasEnd;
        return lastOld == lastNew;
    };
    int prefix = 0;
    while (prefix < n && prefix < m && same(prefix, prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && same(n - 1 - suffix, m - 1 - suffix))
        ++suffix;

    // Lines as numbers, so that the search compares integers; a last line without its end is a
    // number of its own, never equal to the same text with one.
    QHash<QStringView, int> numbers;
    const auto numbered = [&numbers](const Lines &lines, int from, int to) {
        std::vector<int> result;
        result.reserve(size_t(std::max(0, to - from)));
        for (int i = from; i < to; ++i) {
            const QStringView line = lines.withEnds.at(i);
            auto found = numbers.constFind(line);
            if (found == numbers.cend())
                found = numbers.insert(line, int(numbers.size()));
            const bool unended = i == int(lines.withEnds.size()) - 1 && !lines.lastHasEnd;
            result.push_back(unended ? -1 - *found : *found);
        }
        return result;
    };
    const std::vector<int> a = numbered(before, prefix, n - suffix);
    const std::vector<int> b = numbered(after, prefix, m - suffix);

    std::vector<Op> ops(size_t(prefix), Op::equal);
    if (const std::optional<std::vector<Op>> middle = shortestEdit(a, b, maxEdits)) {
        ops.insert(ops.end(), middle->begin(), middle->end());
    } else {
        ops.insert(ops.end(), a.size(), Op::remove);
        ops.insert(ops.end(), b.size(), Op::insert);
    }
    ops.insert(ops.end(), size_t(suffix), Op::equal);

    // Positions of each op in both texts.
    struct Step {
        Op op;
        int oldLine; // 0-based index of the line this op reads in the old text
        int newLine;
    };
    std::vector<Step> steps;
    steps.reserve(ops.size());
    int i = 0;
    int j = 0;
    for (const Op op : ops) {
        steps.push_back({op, i, j});
        if (op != Op::insert)
            ++i;
        if (op != Op::remove)
            ++j;
    }

    QString out;
    const auto appendLine = [&](QChar marker, const Lines &lines, int index) {
        out += marker;
        const QStringView line = lines.withEnds.at(index);
        out += line;
        if (index == int(lines.withEnds.size()) - 1 && !lines.lastHasEnd)
            out += QStringLiteral("\n\\ No newline at end of file\n");
    };
    size_t s = 0;
    while (s < steps.size()) {
        if (steps[s].op == Op::equal) {
            ++s;
            continue;
        }
        // A hunk: from `context` lines before this change to `context` lines after the last change
        // that is no more than 2 × context equal lines from the one before it.
        const size_t first = s >= size_t(context) ? s - size_t(context) : 0;
        size_t last = s; // one past the last change of the hunk
        size_t scan = s;
        while (scan < steps.size()) {
            if (steps[scan].op != Op::equal) {
                last = ++scan;
                continue;
            }
            size_t run = scan;
            while (run < steps.size() && steps[run].op == Op::equal)
                ++run;
            if (run == steps.size() || run - scan > size_t(2 * context))
                break;
            scan = run;
        }
        const size_t end = std::min(steps.size(), last + size_t(context));
        int oldCount = 0;
        int newCount = 0;
        for (size_t t = first; t < end; ++t) {
            if (steps[t].op != Op::insert)
                ++oldCount;
            if (steps[t].op != Op::remove)
                ++newCount;
        }
        out += QStringLiteral("@@ -%1 +%2 @@\n")
                   .arg(rangeText(steps[first].oldLine + 1, oldCount),
                        rangeText(steps[first].newLine + 1, newCount));
        for (size_t t = first; t < end; ++t) {
            switch (steps[t].op) {
            case Op::equal:
                appendLine(QLatin1Char(' '), after, steps[t].newLine);
                break;
            case Op::remove:
                appendLine(QLatin1Char('-'), before, steps[t].oldLine);
                break;
            case Op::insert:
                appendLine(QLatin1Char('+'), after, steps[t].newLine);
                break;
            }
        }
        s = end;
    }
    return out;
}

} // namespace LineDiff
