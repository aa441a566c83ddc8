#include "intralinediff.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace IntraLineDiff {

namespace {

enum class TokenKind : unsigned char { word, space, other };

struct Token {
    int start = 0;
    int end = 0;
    size_t hash = 0;
    TokenKind kind = TokenKind::other;
};

char32_t codePointAt(QStringView text, qsizetype pos)
{
    const QChar unit = text[pos];
    if (unit.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[pos + 1]);
    return unit.unicode();
}

TokenKind kindOf(char32_t codePoint)
{
    if (codePoint < 128) {
        if ((codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z')
            || (codePoint >= '0' && codePoint <= '9') || codePoint == '_')
            return TokenKind::word;
        if (codePoint == ' ' || codePoint == '\t' || codePoint == '\r' || codePoint == '\f' || codePoint == '\v')
            return TokenKind::space;
        return TokenKind::other;
    }
    if (QChar::isLetterOrNumber(codePoint))
        return TokenKind::word;
    if (QChar::isSpace(codePoint))
        return TokenKind::space;
    return TokenKind::other;
}

// Below U+0300, where the combining marks begin, every UTF-16 unit is a character of its own; only
// other lines pay for finding character boundaries.
bool hasOnlySingleUnitCharacters(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

// One line split into characters (grapheme clusters) and word tokens made of whole characters.
class Line {
public:
    explicit Line(QStringView text)
        : m_text(text)
    {
        if (!hasOnlySingleUnitCharacters(text))
            m_boundaries.emplace(QTextBoundaryFinder::Grapheme, text);
        tokenize();
    }

    QStringView text() const { return m_text; }
    int size() const { return int(m_text.size()); }
    const std::vector<Token> &tokens() const { return m_tokens; }
    QStringView tokenText(const Token &token) const { return m_text.sliced(token.start, token.end - token.start); }

    int nextCharacter(int pos)
    {
        if (!m_boundaries)
            return pos + 1;
        m_boundaries->setPosition(pos);
        const qsizetype next = m_boundaries->toNextBoundary();
        return next < 0 ? size() : int(next);
    }

    int previousCharacter(int pos)
    {
        if (!m_boundaries)
            return pos - 1;
        m_boundaries->setPosition(pos);
        const qsizetype previous = m_boundaries->toPreviousBoundary();
        return previous < 0 ? 0 : int(previous);
    }

private:
    // Identifiers and numbers are runs of letters, digits and "_", white space comes in runs, and
    // every other character (punctuation, a symbol, an emoji) is a token of its own.
    void tokenize()
    {
        m_tokens.reserve(size_t(m_text.size() / 2 + 1));
        int pos = 0;
        while (pos < size()) {
            const TokenKind kind = kindOf(codePointAt(m_text, pos));
            int end = nextCharacter(pos);
            if (kind != TokenKind::other) {
                while (end < size() && kindOf(codePointAt(m_text, end)) == kind)
                    end = nextCharacter(end);
            }
            m_tokens.push_back(Token{pos, end, qHash(m_text.sliced(pos, end - pos)), kind});
            pos = end;
        }
    }

    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_boundaries;
    std::vector<Token> m_tokens;
};

bool sameToken(const Line &a, const Token &x, const Line &b, const Token &y)
{
    return x.hash == y.hash && a.tokenText(x) == b.tokenText(y);
}

using Match = std::pair<int, int>; // token index in the old line, in the new line

// Appends the matched tokens of a[aBegin, aEnd) and b[bBegin, bEnd) in order, using Myers' greedy
// shortest edit script. Gives up (returns false) after maxEdits edits: such a pair is far too
// different to mark, and the work grows with the number of edits.
bool matchTokens(const Line &a, int aBegin, int aEnd, const Line &b, int bBegin, int bEnd, int maxEdits,
                 std::vector<Match> &matches)
{
    const int n = aEnd - aBegin;
    const int m = bEnd - bBegin;
    const int limit = std::min(n + m, maxEdits);
    const int offset = limit + 1;
    std::vector<int> furthest(size_t(2 * limit + 3), 0);
    std::vector<int> trace; // round d keeps furthest[-d … d] in steps of 2: d + 1 values
    const auto traced = [&](int d, int k) { return trace[size_t(d * (d + 1) / 2 + (k + d) / 2)]; };

    int edits = -1;
    for (int d = 0; d <= limit && edits < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && furthest[offset + k - 1] < furthest[offset + k + 1]);
            int x = down ? furthest[offset + k + 1] : furthest[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m
                   && sameToken(a, a.tokens()[size_t(aBegin + x)], b, b.tokens()[size_t(bBegin + y)])) {
                ++x;
                ++y;
            }
            furthest[offset + k] = x;
            if (x >= n && y >= m)
                edits = d;
        }
        for (int k = -d; k <= d; k += 2)
            trace.push_back(furthest[offset + k]);
    }
    if (edits < 0)
        return false;

    // Walk back from the end, collecting the diagonal steps.
    const size_t first = matches.size();
    int x = n;
    int y = m;
    for (int d = edits; d > 0; --d) {
        const int k = x - y;
        const bool down = k == -d || (k != d && traced(d - 1, k - 1) < traced(d - 1, k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = traced(d - 1, previousK);
        const int snakeX = down ? previousX : previousX + 1;
        while (x > snakeX) {
            --x;
            --y;
            matches.emplace_back(aBegin + x, bBegin + y);
        }
        x = previousX;
        y = previousX - previousK;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        matches.emplace_back(aBegin + x, bBegin + y);
    }
    std::reverse(matches.begin() + qsizetype(first), matches.end());
    return true;
}

// Changed tokens between two matches: old tokens [oldFirst, oldLast), new tokens [newFirst, newLast).
struct Run {
    int oldFirst;
    int oldLast;
    int newFirst;
    int newLast;

    bool replaces() const { return oldFirst < oldLast && newFirst < newLast; }
};

std::vector<Run> changedRuns(const std::vector<Match> &matches, int oldCount, int newCount)
{
    std::vector<Run> runs;
    Match previous{-1, -1};
    const auto visit = [&](Match match) {
        if (match.first > previous.first + 1 || match.second > previous.second + 1)
            runs.push_back(Run{previous.first + 1, match.first, previous.second + 1, match.second});
        previous = match;
    };
    for (const Match &match : matches)
        visit(match);
    visit({oldCount, newCount});
    return runs;
}

// "int a" replaced by "long b" reads as one change, not two with an unmarked space between them.
void joinReplacementsAcrossSpaces(std::vector<Run> &runs, const Line &oldLine)
{
    const std::vector<Token> &tokens = oldLine.tokens();
    size_t kept = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (kept > 0) {
            Run &last = runs[kept - 1];
            const Run &run = runs[i];
            const bool onlySpaceBetween =
                std::all_of(tokens.begin() + last.oldLast, tokens.begin() + run.oldFirst,
                            [](const Token &token) { return token.kind == TokenKind::space; });
            if (last.replaces() && run.replaces() && onlySpaceBetween) {
                last.oldLast = run.oldLast;
                last.newLast = run.newLast;
                continue;
            }
        }
        runs[kept++] = runs[i];
    }
    runs.resize(kept);
}

Range charactersOf(const Line &line, int firstToken, int lastToken)
{
    if (firstToken >= lastToken)
        return {};
    return {line.tokens()[size_t(firstToken)].start, line.tokens()[size_t(lastToken - 1)].end};
}

bool sameText(const Line &a, int aStart, int aEnd, const Line &b, int bStart, int bEnd)
{
    return aEnd - aStart == bEnd - bStart && a.text().sliced(aStart, aEnd - aStart) == b.text().sliced(bStart, bEnd - bStart);
}

// Narrows a replacement to where its two sides differ, a whole character at a time: "value1"
// replaced by "value2" marks only the digits.
void trimCommonCharacters(Line &a, Range &x, Line &b, Range &y)
{
    while (x.start < x.end && y.start < y.end) {
        const int nextX = a.nextCharacter(x.start);
        const int nextY = b.nextCharacter(y.start);
        if (!sameText(a, x.start, nextX, b, y.start, nextY))
            break;
        x.start = nextX;
        y.start = nextY;
    }
    while (x.start < x.end && y.start < y.end) {
        const int previousX = a.previousCharacter(x.end);
        const int previousY = b.previousCharacter(y.end);
        if (!sameText(a, previousX, x.end, b, previousY, y.end))
            break;
        x.end = previousX;
        y.end = previousY;
    }
}

double changedShare(const QList<Range> &ranges, int length)
{
    if (length == 0)
        return 1.0;
    int changed = 0;
    for (const Range &range : ranges)
        changed += range.end - range.start;
    return double(changed) / length;
}

QStringView withoutLineEnd(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

Changes compare(QStringView oldText, QStringView newText)
{
    oldText = withoutLineEnd(oldText);
    newText = withoutLineEnd(newText);
    if (oldText.size() > maxLineLength || newText.size() > maxLineLength || oldText == newText)
        return {};

    Line oldLine(oldText);
    Line newLine(newText);
    const int oldCount = int(oldLine.tokens().size());
    const int newCount = int(newLine.tokens().size());

    // Most changed lines keep their start and end; only what lies between them needs the diff.
    int prefix = 0;
    while (prefix < oldCount && prefix < newCount
           && sameToken(oldLine, oldLine.tokens()[size_t(prefix)], newLine, newLine.tokens()[size_t(prefix)]))
        ++prefix;
    int suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && sameToken(oldLine, oldLine.tokens()[size_t(oldCount - 1 - suffix)], newLine,
                        newLine.tokens()[size_t(newCount - 1 - suffix)]))
        ++suffix;

    std::vector<Match> matches;
    for (int i = 0; i < prefix; ++i)
        matches.emplace_back(i, i);
    const int middle = oldCount + newCount - 2 * (prefix + suffix);
    const int maxEdits = std::max(64, 200000 / std::max(1, middle));
    if (!matchTokens(oldLine, prefix, oldCount - suffix, newLine, prefix, newCount - suffix, maxEdits, matches))
        return {};
    for (int i = suffix; i > 0; --i)
        matches.emplace_back(oldCount - i, newCount - i);

    std::vector<Run> runs = changedRuns(matches, oldCount, newCount);
    joinReplacementsAcrossSpaces(runs, oldLine);

    Changes changes;
    for (const Run &run : runs) {
        Range oldRange = charactersOf(oldLine, run.oldFirst, run.oldLast);
        Range newRange = charactersOf(newLine, run.newFirst, run.newLast);
        trimCommonCharacters(oldLine, oldRange, newLine, newRange);
        if (oldRange.start < oldRange.end)
            changes.oldRanges.append(oldRange);
        if (newRange.start < newRange.end)
            changes.newRanges.append(newRange);
    }
    if (changedShare(changes.oldRanges, oldLine.size()) > maxChangedShare
        && changedShare(changes.newRanges, newLine.size()) > maxChangedShare)
        return {};
    return changes;
}

} // namespace IntraLineDiff
