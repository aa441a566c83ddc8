/*
 * Reconciles two versions of a comment list that grew from one ancestor, hands out the numbers
 * comments are known by, and finds a comment by number or id. merge() pairs comments by id and
 * settles each field of a pair through the helpers above it. Its result can still hold comments
 * without a number or with a repeated one, so assignNumbers() has to run on it before the list is
 * stored. Everything works on lists in memory and keeps no comments between calls.
 */
#include "reviewcommentmerge.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace ReviewCommentMerge {

namespace {

// When both sides changed the value, mine wins: base 10, mine 12, theirs 15 gives 12. With mine
// still 10 the result is 15.
template <typename T> T threeWay(const T &base, const T &mine, const T &theirs)
{
    return mine != base ? mine : theirs;
}

// Equality covers author, text, instant and round, so a reply whose text differs between the sides
// appears in both wordings. No base is consulted, so a reply missing from one side comes back from
// the other.
QList<ReviewComment::Reply> mergedReplies(const QList<ReviewComment::Reply> &mine,
                                          const QList<ReviewComment::Reply> &theirs)
{
    QList<ReviewComment::Reply> replies = theirs;
    for (const ReviewComment::Reply &reply : mine) {
        if (!replies.contains(reply))
            replies.append(reply);
    }
    // The sort must be stable: replies of the same instant keep theirs before mine.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    return replies;
}

ReviewComment mergedComment(const ReviewComment &base, const ReviewComment &mine, const ReviewComment &theirs)
{
    // Starting from theirs also supplies the id, which is equal in all three. A field added to
    // ReviewComment needs its own line below, or mine's change to it is dropped silently.
    ReviewComment merged = theirs;
    merged.filePath = threeWay(base.filePath, mine.filePath, theirs.filePath);
    merged.origin = threeWay(base.origin, mine.origin, theirs.origin);
    merged.startLine = threeWay(base.startLine, mine.startLine, theirs.startLine);
    merged.endLine = threeWay(base.endLine, mine.endLine, theirs.endLine);
    merged.codeText = threeWay(base.codeText, mine.codeText, theirs.codeText);
    merged.body = threeWay(base.body, mine.body, theirs.body);
    merged.createdAt = threeWay(base.createdAt, mine.createdAt, theirs.createdAt);
    // A number, once the store gave one, is the comment's for good: the store's wins.
    merged.number = theirs.number > 0 ? theirs.number : mine.number;
    merged.author = threeWay(base.author, mine.author, theirs.author);
    merged.status = threeWay(base.status, mine.status, theirs.status);
    // The anchor is compared and taken as one value, so its lines and its content identity come
    // from the same writer.
    merged.anchor = threeWay(base.anchor, mine.anchor, theirs.anchor);
    merged.doneProposal = threeWay(base.doneProposal, mine.doneProposal, theirs.doneProposal);
    merged.replies = mergedReplies(mine.replies, theirs.replies);
    return merged;
}

} // namespace

QList<ReviewComment> merge(const QList<ReviewComment> &base, const QList<ReviewComment> &mine,
                           const QList<ReviewComment> &theirs)
{
    // Should an id occur twice in a list, insert() replaces the earlier position and the last one
    // counts.
    QHash<QUuid, qsizetype> baseIndex;
    for (qsizetype i = 0; i < base.size(); ++i)
        baseIndex.insert(base.at(i).id, i);
    QHash<QUuid, qsizetype> mineIndex;
    for (qsizetype i = 0; i < mine.size(); ++i)
        mineIndex.insert(mine.at(i).id, i);

    QList<ReviewComment> merged;
    merged.reserve(std::max(mine.size(), theirs.size()));
    // Without this set, a comment that both sides added would be appended a second time by the
    // last loop, since base does not know it.
    QSet<QUuid> taken;
    for (const ReviewComment &their : theirs) {
        const auto inBase = baseIndex.constFind(their.id);
        const auto inMine = mineIndex.constFind(their.id);
        taken.insert(their.id);
        if (inMine == mineIndex.cend()) {
            if (inBase == baseIndex.cend())
                merged.append(their); // another writer added it
            continue;                 // else this writer removed it
        }
        const ReviewComment &my = mine.at(*inMine);
        if (inBase != baseIndex.cend()) {
            merged.append(mergedComment(base.at(*inBase), my, their));
            continue;
        }
        // Both added it (no common ancestor): mine is the newer word, but no reply and no number
        // the file holds is lost.
        ReviewComment both = my;
        both.replies = mergedReplies(my.replies, their.replies);
        if (their.number > 0)
            both.number = their.number;
        merged.append(both);
    }
    // Removal by the other writer also wins over an edit: a changed comment of mine that base has
    // and theirs lacks is not brought back.
    for (const ReviewComment &my : mine) {
        // Comments of base that the file no longer holds were removed by another writer.
        if (!taken.contains(my.id) && !baseIndex.contains(my.id))
            merged.append(my);
    }
    return merged;
}

// Only an index list is sorted, so the comments keep their places. Numbers 3, 0, 3 in order of
// creation become 3, 4, 5: the oldest holder keeps its number and the later one gets a new one.
void assignNumbers(QList<ReviewComment> &comments)
{
    std::vector<qsizetype> order(size_t(comments.size()));
    for (qsizetype i = 0; i < comments.size(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const ReviewComment &first = comments.at(a);
        const ReviewComment &second = comments.at(b);
        if (first.createdAt != second.createdAt)
            return first.createdAt < second.createdAt;
        return first.id.toString() < second.id.toString();
    });
    // Taken over the whole list before any number is given, so a new number cannot collide with
    // one held by a comment further on.
    qint64 highest = 0;
    for (const ReviewComment &comment : std::as_const(comments))
        highest = std::max(highest, comment.number);
    QSet<qint64> held;
    for (const qsizetype index : order) {
        ReviewComment &comment = comments[index];
        if (comment.number > 0 && !held.contains(comment.number)) {
            held.insert(comment.number);
            continue;
        }
        comment.number = ++highest;
        held.insert(comment.number);
    }
}

qsizetype indexOf(const QList<ReviewComment> &comments, const QString &idOrNumber)
{
    // Eighteen digits at most always fit a qint64. The first digit may not be 0, so "C0" does not
    // find a comment that is still unnumbered.
    static const QRegularExpression numberPattern(QStringLiteral("\\A[Cc]([1-9][0-9]{0,17})\\z"));
    const QString trimmed = idOrNumber.trimmed();
    if (const QRegularExpressionMatch match = numberPattern.match(trimmed); match.hasMatch()) {
        const qint64 number = match.captured(1).toLongLong();
        for (qsizetype i = 0; i < comments.size(); ++i) {
            if (comments.at(i).number == number)
                return i;
        }
        return -1;
    }
    // Malformed text parses to the null id; the check keeps it from matching a comment whose own
    // id is null.
    const QUuid id = QUuid::fromString(trimmed);
    if (id.isNull())
        return -1;
    for (qsizetype i = 0; i < comments.size(); ++i) {
        if (comments.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace ReviewCommentMerge
