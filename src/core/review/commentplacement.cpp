#include "commentplacement.h"

#include "comments/commentanchor.h"
#include "foundation/lineends.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace CommentPlacement {

namespace {

// A line diff gives up beyond this many differences: the texts have little left in common, and a
// search does as well at a fraction of the cost.
constexpr int maxDiffDistance = 1000;
// A quoted line votes for where its block stands now only if it says something on its own.
constexpr int significantLineCharacters = 4;

QString withoutWhiteSpace(QStringView line)
{
    QString result;
    result.reserve(line.size());
    for (const QChar ch : line) {
        if (!ch.isSpace())
            result.append(ch);
    }
    return result;
}

int letterAndDigitCount(QStringView text)
{
    int count = 0;
    for (const QChar ch : text) {
        if (ch.isLetterOrNumber())
            ++count;
    }
    return count;
}

// A text cut into lines, each also without white space (what "reformatted" ignores).
struct Lines {
    QStringList exact;      // without line ends
    QStringList normalized; // without any white space

    qsizetype size() const { return exact.size(); }
};

Lines fileLines(QStringView text)
{
    Lines lines;
    QList<LineEnds::Row> rows = LineEnds::rows(text);
    // A text ending in a line end has an empty last row, which is no line of the file.
    if (rows.size() > 1 && rows.last().length == 0)
        rows.removeLast();
    lines.exact.reserve(rows.size());
    lines.normalized.reserve(rows.size());
    for (const LineEnds::Row &row : rows) {
        QStringView line = text.mid(row.start, row.length);
        lines.exact.append(line.toString());
        lines.normalized.append(withoutWhiteSpace(line));
    }
    return lines;
}

// The quoted text as lines: the review joins the selected lines with LF.
Lines quotedLines(const QString &codeText)
{
    Lines lines;
    for (QStringView line : QStringView(codeText).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.exact.append(line.toString());
        lines.normalized.append(withoutWhiteSpace(line));
    }
    return lines;
}

// For each old line its new line (0-based), or -1 where it was removed; and the same the other
// way. Myers' greedy diff over the lines without white space, after the common ends are cut off.
struct LineMap {
    std::vector<int> oldToNew;
    std::vector<int> newToOld;
};

std::optional<LineMap> diffLines(const QStringList &oldLines, const QStringList &newLines)
{
    const int oldCount = int(oldLines.size());
    const int newCount = int(newLines.size());
    LineMap map{std::vector<int>(size_t(oldCount), -1), std::vector<int>(size_t(newCount), -1)};
    int prefix = 0;
    while (prefix < oldCount && prefix < newCount && oldLines.at(prefix) == newLines.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && oldLines.at(oldCount - 1 - suffix) == newLines.at(newCount - 1 - suffix))
        ++suffix;
    for (int i = 0; i < prefix; ++i) {
        map.oldToNew[size_t(i)] = i;
        map.newToOld[size_t(i)] = i;
    }
    for (int i = 0; i < suffix; ++i) {
        map.oldToNew[size_t(oldCount - 1 - i)] = newCount - 1 - i;
        map.newToOld[size_t(newCount - 1 - i)] = oldCount - 1 - i;
    }
    const int n = oldCount - prefix - suffix;
    const int m = newCount - prefix - suffix;
    if (n == 0 || m == 0)
        return map;

    const auto same = [&](int x, int y) { return oldLines.at(prefix + x) == newLines.at(prefix + y); };
    const int maxD = std::min(n + m, maxDiffDistance);
    const int offset = maxD + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    // The front before each step d, for k in [-d, d] (only [-(d-1), d-1] is set), to walk back by.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= maxD && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return std::nullopt;
    const auto pair = [&](int x, int y) {
        map.oldToNew[size_t(prefix + x)] = prefix + y;
        map.newToOld[size_t(prefix + y)] = prefix + x;
    };
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &front = trace[size_t(d)];
        const int k = x - y;
        const auto at = [&](int diagonal) { return front[size_t(diagonal + d)]; };
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            --x;
            --y;
            pair(x, y);
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        pair(x, y);
    }
    return map;
}

bool blockAt(const Lines &file, qsizetype at, const Lines &block, bool exact)
{
    if (at < 0 || at + block.size() > file.size())
        return false;
    const QStringList &have = exact ? file.exact : file.normalized;
    const QStringList &want = exact ? block.exact : block.normalized;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (have.at(at + i) != want.at(i))
            return false;
    }
    return true;
}

// How many written lines are changed or gone, or how many lines are new if those are more.
int editedCount(const Lines &written, const Lines &now)
{
    const std::optional<LineMap> map = diffLines(written.normalized, now.normalized);
    if (!map)
        return int(std::max(written.size(), now.size()));
    const int kept =
        int(std::count_if(map->oldToNew.begin(), map->oldToNew.end(), [](int i) { return i >= 0; }));
    return int(std::max(written.size(), now.size())) - kept;
}

Lines slice(const Lines &file, qsizetype first, qsizetype count)
{
    return Lines{file.exact.mid(first, count), file.normalized.mid(first, count)};
}

QString joined(const Lines &file, qsizetype first, qsizetype count)
{
    return file.exact.mid(first, count).join(QLatin1Char('\n'));
}

} // namespace

/// The texts of one placing, split and indexed once however many comments ask.
class Placer {
public:
    explicit Placer(const CurrentTexts &current)
        : m_current(current)
    {
    }

    Placement locate(const ReviewComment &comment, const std::optional<QString> &original);

private:
    const Lines *current(const QString &path);
    /// The lines of a current file that read as `normalized`, first to last.
    const QList<int> &positions(const QString &path, const QString &normalized);
    /// Where the line stands in any current file, white space aside (its inner text unchanged).
    std::vector<std::pair<QString, int>> occurrences(const QString &line);
    Placement placed(const ReviewComment &comment, const Lines &quoted, const QString &path,
                     const Lines &file, qsizetype first, qsizetype count);
    std::optional<Placement> byDiff(const ReviewComment &comment, const Lines &quoted, const Lines &file,
                                    const QString &original);
    std::optional<Placement> bySearch(const ReviewComment &comment, const Lines &quoted, const Lines *file);
    std::optional<Placement> elsewhere(const ReviewComment &comment, const Lines &quoted,
                                       const std::vector<bool> *freeLines);
    Placement removed(const ReviewComment &comment, const Lines *file, qsizetype nearIndex);
    int contextScore(const ReviewComment &comment, const Lines &file, qsizetype first, qsizetype count) const;

    const CurrentTexts &m_current;
    QHash<QString, Lines> m_lines;
    QHash<QString, QHash<QString, QList<int>>> m_positions; // path → normalized line → its lines
    struct Diff {
        Lines old;
        std::optional<LineMap> map; // none: too different to diff
    };
    QHash<QString, Diff> m_diffs; // "{identity}\n{path}" → the written text and its diff to now
};

const Lines *Placer::current(const QString &path)
{
    const auto text = m_current.constFind(path);
    if (text == m_current.cend())
        return nullptr;
    auto cached = m_lines.find(path);
    if (cached == m_lines.end())
        cached = m_lines.insert(path, fileLines(*text));
    return &*cached;
}

const QList<int> &Placer::positions(const QString &path, const QString &normalized)
{
    auto index = m_positions.find(path);
    if (index == m_positions.end()) {
        index = m_positions.insert(path, {});
        if (const Lines *lines = current(path)) {
            for (qsizetype i = 0; i < lines->size(); ++i)
                (*index)[lines->normalized.at(i)].append(int(i));
        }
    }
    static const QList<int> none;
    const auto found = index->constFind(normalized);
    return found == index->cend() ? none : *found;
}

std::vector<std::pair<QString, int>> Placer::occurrences(const QString &line)
{
    // The line's text without its indentation finds the files that may hold it, with the fast
    // plain search over each whole text; only those are cut into lines.
    const QString inner = line.trimmed();
    const QString normalized = withoutWhiteSpace(line);
    std::vector<std::pair<QString, int>> found;
    for (auto text = m_current.cbegin(); text != m_current.cend(); ++text) {
        if (!text.value().contains(inner))
            continue;
        const Lines *lines = current(text.key());
        for (qsizetype i = 0; i < lines->size(); ++i) {
            if (lines->normalized.at(i) == normalized)
                found.emplace_back(text.key(), int(i));
        }
    }
    return found;
}

int Placer::contextScore(const ReviewComment &comment, const Lines &file, qsizetype first,
                         qsizetype count) const
{
    int score = 0;
    const QStringList &before = comment.anchor.linesBefore;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype at = first - before.size() + i;
        if (at >= 0 && file.normalized.at(at) == withoutWhiteSpace(before.at(i)))
            ++score;
    }
    const QStringList &after = comment.anchor.linesAfter;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const qsizetype at = first + count + i;
        if (at < file.size() && file.normalized.at(at) == withoutWhiteSpace(after.at(i)))
            ++score;
    }
    return score;
}

Placement Placer::placed(const ReviewComment &comment, const Lines &quoted, const QString &path,
                         const Lines &file, qsizetype first, qsizetype count)
{
    Placement placement;
    placement.original = RowRange{int(comment.startLine), int(comment.endLine)};
    placement.totalLines = int(quoted.size());
    placement.current = Place{path, RowRange{int(first + 1), int(first + std::max<qsizetype>(count, 1))}};
    placement.currentText = joined(file, first, count);
    const Lines now = slice(file, first, count);
    if (now.exact == quoted.exact)
        placement.state = State::unchanged;
    else if (now.normalized == quoted.normalized)
        placement.state = State::reformatted;
    else {
        placement.state = State::edited;
        placement.editedLines = editedCount(quoted, now);
    }
    if (path != comment.filePath)
        placement.state = State::moved;
    return placement;
}

Placement Placer::removed(const ReviewComment &comment, const Lines *file, qsizetype nearIndex)
{
    Placement placement;
    placement.state = State::removed;
    placement.original = RowRange{int(comment.startLine), int(comment.endLine)};
    placement.totalLines = int(quotedLines(comment.codeText).size());
    placement.editedLines = placement.totalLines;
    if (file) {
        const int line = int(std::clamp<qsizetype>(nearIndex + 1, 1, std::max<qsizetype>(file->size(), 1)));
        placement.current = Place{comment.filePath, RowRange{line, line}};
    } else {
        placement.current = Place{comment.filePath, placement.original};
    }
    return placement;
}

std::optional<Placement> Placer::byDiff(const ReviewComment &comment, const Lines &quoted, const Lines &file,
                                        const QString &original)
{
    const QString key = comment.anchor.contentIdentity + QLatin1Char('\n') + comment.filePath;
    auto cached = m_diffs.find(key);
    if (cached == m_diffs.end()) {
        Diff diff{fileLines(original), std::nullopt};
        diff.map = diffLines(diff.old.normalized, file.normalized);
        cached = m_diffs.insert(key, std::move(diff));
    }
    const Lines &old = cached->old;
    const qsizetype s = comment.startLine - 1;
    const qsizetype e = comment.endLine - 1;
    // The old text must be the one the comment quotes, or the diff maps other lines.
    if (!cached->map || s < 0 || e < s || e >= old.size()
        || slice(old, s, e - s + 1).normalized != quoted.normalized)
        return std::nullopt;
    const LineMap &map = *cached->map;

    int kept = 0;
    for (qsizetype i = s; i <= e; ++i)
        kept += map.oldToNew[size_t(i)] >= 0 ? 1 : 0;
    // Where its first and last lines went; for a removed one, the edge of what replaced it.
    qsizetype newFirst = map.oldToNew[size_t(s)];
    if (newFirst < 0) {
        qsizetype previous = s - 1;
        while (previous >= 0 && map.oldToNew[size_t(previous)] < 0)
            --previous;
        newFirst = previous >= 0 ? map.oldToNew[size_t(previous)] + 1 : 0;
    }
    qsizetype newLast = map.oldToNew[size_t(e)];
    if (newLast < 0) {
        qsizetype next = e + 1;
        while (next < old.size() && map.oldToNew[size_t(next)] < 0)
            ++next;
        newLast = (next < old.size() ? map.oldToNew[size_t(next)] : file.size()) - 1;
    }

    if (kept == 0) {
        // Every written line left its place: the block may stand elsewhere, in lines this file
        // gained or in another file. Kept lines are never taken: the diff has given them away.
        std::vector<bool> gained(size_t(file.size()));
        for (qsizetype i = 0; i < file.size(); ++i)
            gained[size_t(i)] = map.newToOld[size_t(i)] < 0;
        if (std::optional<Placement> moved = elsewhere(comment, quoted, &gained))
            return moved;
        if (newLast < newFirst)
            return removed(comment, &file, newFirst);
    }
    if (newLast < newFirst)
        return removed(comment, &file, newFirst);
    return placed(comment, quoted, comment.filePath, file, newFirst, newLast - newFirst + 1);
}

std::optional<Placement> Placer::elsewhere(const ReviewComment &comment, const Lines &quoted,
                                           const std::vector<bool> *freeLines)
{
    if (letterAndDigitCount(comment.codeText) < minimumSearchableCharacters)
        return std::nullopt;
    // The longest telling line leads (the longer, the rarer); every place of the whole block
    // beside it is a candidate.
    qsizetype lead = -1;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (letterAndDigitCount(quoted.normalized.at(i)) >= significantLineCharacters
            && (lead < 0 || quoted.normalized.at(i).size() > quoted.normalized.at(lead).size()))
            lead = i;
    }
    if (lead < 0)
        return std::nullopt;
    struct Candidate {
        QString path;
        qsizetype first;
        int score;
    };
    std::vector<Candidate> candidates;
    for (const auto &[path, line] : occurrences(quoted.exact.at(lead))) {
        const qsizetype first = line - lead;
        const Lines *file = current(path);
        if (!blockAt(*file, first, quoted, false))
            continue;
        if (path == comment.filePath) {
            // In its own file only lines the diff found new may take it (all of them, when known).
            bool free = true;
            for (qsizetype i = 0; freeLines && i < quoted.size(); ++i)
                free = free && (*freeLines)[size_t(first + i)];
            if (!free)
                continue;
        }
        candidates.push_back({path, first, contextScore(comment, *file, first, quoted.size())});
    }
    if (candidates.empty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate &a, const Candidate &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if ((a.path == comment.filePath) != (b.path == comment.filePath))
            return a.path == comment.filePath;
        if (a.path != b.path)
            return a.path < b.path;
        return std::abs(a.first - (comment.startLine - 1)) < std::abs(b.first - (comment.startLine - 1));
    });
    const Candidate &best = candidates.front();
    Placement placement = placed(comment, quoted, best.path, *current(best.path), best.first, quoted.size());
    if (candidates.size() > 1 && candidates.at(1).score == best.score) {
        placement.state = State::ambiguous;
        for (const Candidate &candidate : candidates) {
            if (candidate.score == best.score)
                placement.candidates.append(
                    Place{candidate.path,
                          RowRange{int(candidate.first + 1), int(candidate.first + quoted.size())}});
        }
    }
    return placement;
}

std::optional<Placement> Placer::bySearch(const ReviewComment &comment, const Lines &quoted,
                                          const Lines *file)
{
    const qsizetype s = comment.startLine - 1;
    const qsizetype count = quoted.size();
    // Still where it was written: nothing to search for.
    if (file && blockAt(*file, s, quoted, true))
        return placed(comment, quoted, comment.filePath, *file, s, count);

    const bool searchable = letterAndDigitCount(comment.codeText) >= minimumSearchableCharacters;
    if (file) {
        // Its own file first, every place of the whole block; the lines around it decide between
        // equal places. A short quote only counts with its whole context around it.
        const int contextCount = int(comment.anchor.linesBefore.size() + comment.anchor.linesAfter.size());
        const int contextLetters = letterAndDigitCount(comment.anchor.linesBefore.join(QString()))
                                   + letterAndDigitCount(comment.anchor.linesAfter.join(QString()));
        const bool searchableWithContext =
            contextCount > 0
            && letterAndDigitCount(comment.codeText) + contextLetters >= minimumSearchableCharacters;
        if (searchable || searchableWithContext) {
            std::vector<std::pair<qsizetype, int>> places; // (first, score)
            for (qsizetype first = 0; first + count <= file->size(); ++first) {
                if (file->normalized.at(first) != quoted.normalized.at(0)
                    || !blockAt(*file, first, quoted, false))
                    continue;
                const int score = contextScore(comment, *file, first, count);
                if (!searchable && score < contextCount)
                    continue;
                places.emplace_back(first, score);
            }
            if (!places.empty()) {
                std::stable_sort(places.begin(), places.end(), [&](const auto &a, const auto &b) {
                    if (a.second != b.second)
                        return a.second > b.second;
                    return std::abs(a.first - s) < std::abs(b.first - s);
                });
                Placement placement =
                    placed(comment, quoted, comment.filePath, *file, places.front().first, count);
                if (places.size() > 1 && places.at(1).second == places.front().second) {
                    placement.state = State::ambiguous;
                    for (const auto &[first, score] : places) {
                        if (score == places.front().second)
                            placement.candidates.append(
                                Place{comment.filePath, RowRange{int(first + 1), int(first + count)}});
                    }
                }
                return placement;
            }
        }
    }
    if (file && searchable) {
        // Edited in place: where most of its telling lines still stand together. Before looking in
        // other files: a block mostly still in its file was edited, not moved.
        QHash<qsizetype, int> votes;
        for (qsizetype i = 0; i < count; ++i) {
            const QString &line = quoted.normalized.at(i);
            if (letterAndDigitCount(line) < significantLineCharacters)
                continue;
            for (const int at : positions(comment.filePath, line))
                ++votes[at - i];
        }
        qsizetype best = -1;
        int bestVotes = 0;
        for (auto vote = votes.cbegin(); vote != votes.cend(); ++vote) {
            if (vote.value() > bestVotes
                || (vote.value() == bestVotes && std::abs(vote.key() - s) < std::abs(best - s))) {
                best = vote.key();
                bestVotes = vote.value();
            }
        }
        if (bestVotes * 2 >= int(count) && bestVotes > 0) {
            const qsizetype first = std::clamp<qsizetype>(best, 0, file->size() - 1);
            const qsizetype last = std::clamp<qsizetype>(best + count - 1, first, file->size() - 1);
            return placed(comment, quoted, comment.filePath, *file, first, last - first + 1);
        }
    }
    if (std::optional<Placement> moved = elsewhere(comment, quoted, nullptr))
        return moved;
    return std::nullopt;
}

Placement Placer::locate(const ReviewComment &comment, const std::optional<QString> &original)
{
    const Lines quoted = quotedLines(comment.codeText);
    const Lines *file = current(comment.filePath);
    if (file && original) {
        if (std::optional<Placement> placement = byDiff(comment, quoted, *file, *original))
            return *placement;
    }
    if (std::optional<Placement> placement = bySearch(comment, quoted, file))
        return *placement;
    return removed(comment, file, comment.startLine - 1);
}

CurrentTexts currentTexts(const QList<ChangeSetDocument::Entry> &entries)
{
    CurrentTexts texts;
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (entry.newText)
            texts.insert(entry.file.path, *entry.newText);
    }
    return texts;
}

QHash<QString, QString> contentIdentities(const CurrentTexts &texts)
{
    QHash<QString, QString> identities;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text)
        identities.insert(text.key(), CommentAnchor::contentIdentity(text.value()));
    return identities;
}

Placement locate(const ReviewComment &comment, const CurrentTexts &current,
                 const std::optional<QString> &original)
{
    Placer placer(current);
    return placer.locate(comment, original);
}

QList<Placement> locateAll(const QList<ReviewComment> &comments, const CurrentTexts &current,
                           const OriginalTexts &originals)
{
    Placer placer(current);
    QList<Placement> placements;
    placements.reserve(comments.size());
    for (const ReviewComment &comment : comments) {
        const auto original = comment.anchor.contentIdentity.isEmpty()
                                  ? originals.cend()
                                  : originals.constFind(comment.anchor.contentIdentity);
        placements.append(placer.locate(
            comment, original == originals.cend() ? std::nullopt : std::optional<QString>(*original)));
    }
    return placements;
}

QString rawValue(State state)
{
    switch (state) {
    case State::unchanged:
        return QStringLiteral("unchanged");
    case State::reformatted:
        return QStringLiteral("reformatted");
    case State::edited:
        return QStringLiteral("edited");
    case State::moved:
        return QStringLiteral("moved");
    case State::ambiguous:
        return QStringLiteral("ambiguous");
    case State::removed:
        return QStringLiteral("removed");
    }
    return {};
}

} // namespace CommentPlacement
