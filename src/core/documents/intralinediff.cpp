#include "intralinediff.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace IntraLineDiff {

namespace {

enum class TokenKind : unsigned char { word, space, other };

struct Token {
    int start = 0;
    int end = 0;
    quint32 hash = 0;
    TokenKind kind = TokenKind::other;
};

// Changed tokens between two matches: old tokens [oldFirst, oldLast), new tokens [newFirst, newLast).
struct Run {
    int oldFirst;
    int oldLast;
    int newFirst;
    int newLast;

    bool replaces() const { return oldFirst < oldLast && newFirst < newLast; }
};

// The diff's working memory, kept per thread: a build compares thousands of pairs, and allocating
// and freeing the buffers anew for each costs more than most comparisons.
struct Scratch {
    std::vector<Token> oldTokens;
    std::vector<Token> newTokens;
    std::vector<std::pair<int, int>> matches;
    std::vector<int> furthest;
    std::vector<int> trace;
    std::vector<Run> runs;
};

Scratch &scratch()
{
    thread_local Scratch buffers;
    return buffers;
}

char32_t codePointAt(QStringView text, qsizetype pos)
{
    const QChar unit = text[pos];
    if (unit.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[pos + 1]);
    return unit.unicode();
}

constexpr std::array<TokenKind, 128> asciiKinds = [] {
    std::array<TokenKind, 128> kinds{};
    kinds.fill(TokenKind::other);
    for (char c = 'a'; c <= 'z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'a' + 'A')] = TokenKind::word;
    for (char c = '0'; c <= '9'; ++c)
        kinds[size_t(c)] = TokenKind::word;
    kinds['_'] = TokenKind::word;
    for (char c : {' ', '\t', '\r', '\f', '\v'})
        kinds[size_t(c)] = TokenKind::space;
    return kinds;
}();

TokenKind kindOf(char32_t codePoint)
{
    if (codePoint < 128)
        return asciiKinds[codePoint];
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

// One line split into characters (grapheme clusters), and its stretch [from, to) into word tokens
// made of whole characters, kept in the given buffer.
class Line {
public:
    Line(QStringView text, bool singleUnitCharacters, int from, int to, std::vector<Token> &tokens)
        : m_text(text)
        , m_tokens(tokens)
    {
        if (!singleUnitCharacters)
            m_boundaries.emplace(QTextBoundaryFinder::Grapheme, text);
        tokenize(from, to);
    }

    QStringView text() const { return m_text; }
    int size() const { return int(m_text.size()); }
    const std::vector<Token> &tokens() const { return m_tokens; }

private:
    int nextCharacter(int pos)
    {
        if (!m_boundaries)
            return pos + 1;
        m_boundaries->setPosition(pos);
        qsizetype next = m_boundaries->toNextBoundary();
        while (next >= 0 && splitsSurrogatePair(next))
            next = m_boundaries->toNextBoundary();
        return next < 0 ? size() : int(next);
    }

    // Qt's character boundaries are not always whole characters: after a Myanmar letter its
    // script's own rules put a boundary after every UTF-16 unit, the middle of an emoji included.
    bool splitsSurrogatePair(qsizetype pos) const
    {
        return pos > 0 && pos < m_text.size() && m_text[pos - 1].isHighSurrogate()
               && m_text[pos].isLowSurrogate();
    }

    // Identifiers and numbers are runs of letters, digits and "_", white space comes in runs, and
    // every other character (punctuation, a symbol, an emoji) is a token of its own.
    void tokenize(int from, int to)
    {
        m_tokens.clear();
        int pos = from;
        while (pos < to) {
            const TokenKind kind = kindAt(pos);
            int end = nextCharacter(pos);
            if (kind != TokenKind::other) {
                while (end < to && kindAt(end) == kind)
                    end = nextCharacter(end);
            }
            m_tokens.push_back(Token{pos, end, hashOf(pos, end), kind});
            pos = end;
        }
    }

    TokenKind kindAt(int pos) const
    {
        return m_boundaries ? kindOf(codePointAt(m_text, pos)) : kindOf(m_text[pos].unicode());
    }

    // FNV-1a: tokens are short, and a hash that differs spares comparing their texts.
    quint32 hashOf(int start, int end) const
    {
        quint32 hash = 2166136261u;
        for (int i = start; i < end; ++i)
            hash = (hash ^ m_text[i].unicode()) * 16777619u;
        return hash;
    }

    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_boundaries;
    std::vector<Token> &m_tokens;
};

bool sameToken(const Line &a, int x, const Line &b, int y)
{
    const Token &s = a.tokens()[size_t(x)];
    const Token &t = b.tokens()[size_t(y)];
    return s.hash == t.hash && s.end - s.start == t.end - t.start
           && std::equal(a.text().utf16() + s.start, a.text().utf16() + s.end, b.text().utf16() + t.start);
}

// Steps of the diff one pair may take (well under a tenth of a millisecond): a pair that needs more is
// far too different to mark, and unrelated long lines must not slow the document down.
constexpr int maxDiffSteps = 10000;

using Match = std::pair<int, int>; // token index in the old line, in the new line

// Appends the matched tokens of a[aBegin, aEnd) and b[bBegin, bEnd) in order, using Myers' greedy
// shortest edit script; false when that takes more than maxDiffSteps.
bool matchTokens(const Line &a, int aBegin, int aEnd, const Line &b, int bBegin, int bEnd,
                 std::vector<Match> &matches)
{
    const int n = aEnd - aBegin;
    const int m = bEnd - bBegin;
    const int limit = n + m;
    const int offset = limit + 1;
    std::vector<int> &furthest = scratch().furthest;
    std::vector<int> &trace = scratch().trace; // round d keeps furthest[-d … d]: 2d + 1 values from d²
    furthest.assign(size_t(2 * limit + 3), 0);
    trace.clear();
    const auto traced = [&](int d, int k) { return trace[size_t(d * d + k + d)]; };

    int edits = -1;
    int steps = 0;
    for (int d = 0; d <= limit && edits < 0; ++d) {
        steps += d + 1;
        for (int k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && furthest[offset + k - 1] < furthest[offset + k + 1]);
            int x = down ? furthest[offset + k + 1] : furthest[offset + k - 1] + 1;
            int y = x - k;
            const int snakeStart = x;
            while (x < n && y < m && sameToken(a, aBegin + x, b, bBegin + y)) {
                ++x;
                ++y;
            }
            steps += x - snakeStart;
            furthest[offset + k] = x;
            if (x >= n && y >= m)
                edits = d;
        }
        trace.insert(trace.end(), furthest.begin() + offset - d, furthest.begin() + offset + d + 1);
        if (steps > maxDiffSteps && edits < 0)
            return false;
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

void changedRuns(const std::vector<Match> &matches, int oldCount, int newCount, std::vector<Run> &runs)
{
    runs.clear();
    Match previous{-1, -1};
    const auto visit = [&](Match match) {
        if (match.first > previous.first + 1 || match.second > previous.second + 1)
            runs.push_back(Run{previous.first + 1, match.first, previous.second + 1, match.second});
        previous = match;
    };
    for (const Match &match : matches)
        visit(match);
    visit({oldCount, newCount});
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

// Whether a token of a line whose characters are single units may start at pos.
bool isTokenBoundary(QStringView text, qsizetype pos)
{
    if (pos == 0 || pos == text.size())
        return true;
    const TokenKind kind = kindOf(text[pos].unicode());
    return kind == TokenKind::other || kind != kindOf(text[pos - 1].unicode());
}

// The stretch of both lines that differs, widened to whole tokens: tokens outside it are the
// same in both lines, so only this stretch needs to be split and compared. The usual changed
// line keeps most of its text, so this saves most of the work.
std::pair<int, int> commonEnds(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    while (prefix > 0 && !(isTokenBoundary(a, prefix) && isTokenBoundary(b, prefix)))
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && !(isTokenBoundary(a, a.size() - suffix) && isTokenBoundary(b, b.size() - suffix)))
        --suffix;
    return {int(prefix), int(suffix)};
}

} // namespace

Changes compare(QStringView oldText, QStringView newText)
{
    oldText = withoutLineEnd(oldText);
    newText = withoutLineEnd(newText);
    if (oldText.size() > maxLineLength || newText.size() > maxLineLength || oldText == newText)
        return {};

    // Lines with characters of several units keep their common ends: those must be cut at
    // character boundaries, which only the full tokenizer finds.
    const bool oldSingleUnits = hasOnlySingleUnitCharacters(oldText);
    const bool newSingleUnits = hasOnlySingleUnitCharacters(newText);
    const auto [commonStart, commonEnd] =
        oldSingleUnits && newSingleUnits ? commonEnds(oldText, newText) : std::pair(0, 0);
    Scratch &buffers = scratch();
    Line oldLine(oldText, oldSingleUnits, commonStart, int(oldText.size()) - commonEnd, buffers.oldTokens);
    Line newLine(newText, newSingleUnits, commonStart, int(newText.size()) - commonEnd, buffers.newTokens);
    const int oldCount = int(oldLine.tokens().size());
    const int newCount = int(newLine.tokens().size());

    // Most changed lines keep their start and end; only what lies between them needs the diff.
    int prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameToken(oldLine, prefix, newLine, prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && sameToken(oldLine, oldCount - 1 - suffix, newLine, newCount - 1 - suffix))
        ++suffix;

    std::vector<Match> &matches = buffers.matches;
    matches.clear();
    for (int i = 0; i < prefix; ++i)
        matches.emplace_back(i, i);
    if (!matchTokens(oldLine, prefix, oldCount - suffix, newLine, prefix, newCount - suffix, matches))
        return {};
    for (int i = suffix; i > 0; --i)
        matches.emplace_back(oldCount - i, newCount - i);

    std::vector<Run> &runs = buffers.runs;
    changedRuns(matches, oldCount, newCount, runs);
    joinReplacementsAcrossSpaces(runs, oldLine);

    // Marks cover whole tokens: "7" that became "70" is a changed number, and marking only the
    // "0" would read as a digit typed after an unchanged one.
    Changes changes;
    for (const Run &run : runs) {
        const Range oldRange = charactersOf(oldLine, run.oldFirst, run.oldLast);
        const Range newRange = charactersOf(newLine, run.newFirst, run.newLast);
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
