#include "fuzzypathmatch.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int matchScore = 16;
constexpr int segmentStartBonus = 10;
constexpr int wordStartBonus = 7;
constexpr int fileNameBonus = 3;
constexpr int fileNameStartBonus = 6;
constexpr int consecutiveBonus = 6;
constexpr int gapStartPenalty = 3;
constexpr int gapExtensionPenalty = 1;
constexpr int impossible = std::numeric_limits<int>::min() / 2;

bool isWordSeparator(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.' || c == u' ';
}

// What matching a letter at offset j is worth beyond the base score, by where j sits.
int positionBonus(QStringView path, qsizetype j, qsizetype nameStart)
{
    int bonus = 0;
    if (j == 0 || path[j - 1] == u'/')
        bonus += segmentStartBonus;
    else if (isWordSeparator(path[j - 1]))
        bonus += wordStartBonus;
    else if (path[j].isUpper() && path[j - 1].isLower())
        bonus += wordStartBonus;
    if (j >= nameStart)
        bonus += j == nameStart ? fileNameBonus + fileNameStartBonus : fileNameBonus;
    return bonus;
}

} // namespace

std::optional<FuzzyPathMatch> FuzzyPathMatch::match(QStringView path, QStringView query)
{
    // Case folded once; the query without its spaces, so "core render" reads as "corerender".
    QString folded;
    folded.reserve(query.size());
    for (QChar c : query) {
        if (!c.isSpace())
            folded.append(c.toCaseFolded());
    }
    const qsizetype m = folded.size();
    const qsizetype n = path.size();
    if (m == 0)
        return FuzzyPathMatch{};
    if (m > n)
        return std::nullopt;

    // Most paths do not hold the letters at all: one pass tells, before the table below is filled.
    {
        qsizetype i = 0;
        for (qsizetype j = 0; j < n && i < m; ++j) {
            if (path[j].toCaseFolded() == folded[i])
                ++i;
        }
        if (i < m)
            return std::nullopt;
    }

    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    // best[i][j]: the best score of the first i + 1 letters with letter i at offset j;
    // from[i][j]: the offset of letter i − 1 in that placement.
    thread_local std::vector<int> best;
    thread_local std::vector<int> from;
    best.assign(size_t(m * n), impossible);
    from.assign(size_t(m * n), -1);
    const auto at = [n](qsizetype i, qsizetype j) { return size_t(i * n + j); };

    for (qsizetype i = 0; i < m; ++i) {
        // The best earlier placement of letter i − 1 reached over a gap, with its gap cost so far.
        int gapBest = impossible;
        int gapFrom = -1;
        for (qsizetype j = i; j < n; ++j) {
            if (i > 0 && j >= 2) {
                gapBest = gapBest == impossible ? impossible : gapBest - gapExtensionPenalty;
                const int candidate = best[at(i - 1, j - 2)];
                if (candidate != impossible && candidate - gapStartPenalty > gapBest) {
                    gapBest = candidate - gapStartPenalty;
                    gapFrom = int(j - 2);
                }
            }
            if (path[j].toCaseFolded() != folded[i])
                continue;
            const int here = matchScore + positionBonus(path, j, nameStart);
            if (i == 0) {
                best[at(i, j)] = here;
                continue;
            }
            const int adjacent = best[at(i - 1, j - 1)];
            int score = impossible;
            int previous = -1;
            if (adjacent != impossible) {
                score = adjacent + consecutiveBonus;
                previous = int(j - 1);
            }
            if (gapBest != impossible && gapBest > score) {
                score = gapBest;
                previous = gapFrom;
            }
            if (score == impossible)
                continue;
            best[at(i, j)] = score + here;
            from[at(i, j)] = previous;
        }
    }

    qsizetype last = -1;
    int score = impossible;
    for (qsizetype j = m - 1; j < n; ++j) {
        if (best[at(m - 1, j)] > score) {
            score = best[at(m - 1, j)];
            last = j;
        }
    }
    if (last < 0)
        return std::nullopt;
    FuzzyPathMatch result;
    result.score = score;
    result.positions.resize(m);
    for (qsizetype i = m - 1, j = last; i >= 0; --i) {
        result.positions[i] = int(j);
        j = from[at(i, j)];
    }
    return result;
}
