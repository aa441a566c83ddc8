/*
 * Checks how two edited copies of one comment list are joined against the list both started from,
 * and how comments get their numbers and are found again. Each merge row holds two edits as
 * functions; merge() applies them to separate copies of the same base and compares a short text
 * summary of the result. The remaining tests call the number functions directly on small lists.
 * Comments are matched by their ids, so the fixed ids below decide which entries count as the same
 * comment.
 */
#include "comments/reviewcommentmerge.h"

#include <QTest>
#include <functional>

namespace {

// Path, origin, line range and code are the same for every comment made here. Only id, body and
// time differ, so these alone decide a test's result.
ReviewComment comment(const char *id, const char *body, double createdAt = 1)
{
    return ReviewComment{QUuid::fromString(QLatin1String(id)),
                         QStringLiteral("a.cpp"),
                         ReviewComment::Origin::diff,
                         1,
                         2,
                         QStringLiteral("code"),
                         QString::fromUtf8(body),
                         Timestamp(createdAt)};
}

// The ids differ only in their last digit, which summary() prints as the comment's short name.
const char *const idA = "00000000-0000-0000-0000-00000000000a";
const char *const idB = "00000000-0000-0000-0000-00000000000b";
const char *const idC = "00000000-0000-0000-0000-00000000000c";

ReviewComment::Reply reply(const char *text, double at)
{
    return {ReviewComment::Author::agent, QString::fromUtf8(text), Timestamp(at), 1};
}

using Edit = std::function<void(QList<ReviewComment> &)>;

// Turns each comment into `id digit:body:status:replies`, with the replies joined by `+`, such as
// "a:one:open:earlier+later". Fields left out of this line, such as the times, are not compared by
// the merge rows.
QStringList summary(const QList<ReviewComment> &comments)
{
    QStringList lines;
    for (const ReviewComment &c : comments) {
        QStringList replies;
        for (const ReviewComment::Reply &r : c.replies)
            replies.append(r.text);
        lines.append(QStringLiteral("%1:%2:%3:%4")
                         .arg(c.id.toString(QUuid::WithoutBraces).right(1), c.body, rawValue(c.status),
                              replies.join(QLatin1Char('+'))));
    }
    return lines;
}

} // namespace

// Lets a function be stored in a test table column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Edit)

class TestReviewCommentMerge : public QObject {
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<Edit>("mine");
        QTest::addColumn<Edit>("theirs");
        QTest::addColumn<QStringList>("merged");

        // Stands for a side that made no change, so its list equals the base.
        const Edit none = [](QList<ReviewComment> &) {};
        QTest::newRow("nothing changed") << none << none << QStringList{"a:one:open:", "b:two:open:"};
        QTest::newRow("they added one") << none << Edit([](auto &l) { l.append(comment(idC, "three")); })
                                        << QStringList{"a:one:open:", "b:two:open:", "c:three:open:"};
        QTest::newRow("I added one") << Edit([](auto &l) { l.append(comment(idC, "mine")); }) << none
                                     << QStringList{"a:one:open:", "b:two:open:", "c:mine:open:"};
        // My removal wins over their reply: the comment stays gone and the reply goes with it.
        QTest::newRow("I removed one, they replied to it")
            << Edit([](auto &l) { l.removeAt(0); })
            << Edit([](auto &l) { l[0].replies.append(reply("r", 2)); }) << QStringList{"b:two:open:"};
        QTest::newRow("they removed one I had not changed")
            << none << Edit([](auto &l) { l.removeAt(1); }) << QStringList{"a:one:open:"};
        // The merge goes field by field: a body from one side and a status from the other end up
        // in the same comment.
        QTest::newRow("each changed another field")
            << Edit([](auto &l) { l[0].body = QStringLiteral("edited"); })
            << Edit([](auto &l) { l[0].status = ReviewComment::Status::resolved; })
            << QStringList{"a:edited:resolved:", "b:two:open:"};
        QTest::newRow("both changed one field: mine wins")
            << Edit([](auto &l) { l[1].body = QStringLiteral("mine"); })
            << Edit([](auto &l) { l[1].body = QStringLiteral("theirs"); })
            << QStringList{"a:one:open:", "b:mine:open:"};
        // Replies are joined, not chosen between. Theirs has time 2 and mine time 3, so theirs
        // comes first although mine is the first list passed.
        QTest::newRow("both replied: every reply, oldest first")
            << Edit([](auto &l) { l[0].replies.append(reply("later", 3)); })
            << Edit([](auto &l) { l[0].replies.append(reply("earlier", 2)); })
            << QStringList{"a:one:open:earlier+later", "b:two:open:"};
    }

    void merge()
    {
        QFETCH(Edit, mine);
        QFETCH(Edit, theirs);
        // Both edits start from copies of this list, so any difference from it is a change made by
        // that side.
        const QList<ReviewComment> base{comment(idA, "one"), comment(idB, "two")};
        QList<ReviewComment> myList = base;
        mine(myList);
        QList<ReviewComment> theirList = base;
        theirs(theirList);
        QTEST(summary(ReviewCommentMerge::merge(base, myList, theirList)), "merged");
    }

    void numbersAreGivenOnceInTheOrderOfWriting()
    {
        // The list is deliberately not in order of time, so numbering by position would give other
        // numbers than the ones checked.
        QList<ReviewComment> comments{comment(idA, "newest", 30), comment(idB, "oldest", 10),
                                      comment(idC, "middle", 20)};
        comments[2].number = 4; // given before: kept
        ReviewCommentMerge::assignNumbers(comments);
        // Numbering goes on above the highest one in use, 4, and follows the time of writing: the
        // comment from time 10 gets 5, the one from time 30 gets 6. Positions in the list do not
        // change.
        QCOMPARE(comments.at(1).number, 5);
        QCOMPARE(comments.at(0).number, 6);
        QCOMPARE(comments.at(2).number, 4);
        // A number held twice stays with the older comment.
        comments[0].number = 5;
        // Both comments now hold 5. The one from time 10 keeps it, and the one from time 30 gets
        // the next free number, 6.
        ReviewCommentMerge::assignNumbers(comments);
        QCOMPARE(comments.at(1).number, 5);
        QCOMPARE(comments.at(0).number, 6);
    }

    void commentsAreFoundByNumberOrId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        // The test numbers the comments by time, so idA is C1 at index 0 and idB is C2 at index 1.
        QTest::newRow("C number") << "C2" << 1;
        QTest::newRow("lower case") << "c1" << 0;
        QTest::newRow("uuid") << QString::fromLatin1(idB) << 1;
        QTest::newRow("uuid in braces, upper case")
            << QStringLiteral("{%1}").arg(QString::fromLatin1(idA).toUpper()) << 0;
        QTest::newRow("no such number") << "C9" << -1;
        // 0 is what a comment holds before it gets a number, so it must not be usable as a name.
        QTest::newRow("zero") << "C0" << -1;
        QTest::newRow("bare number") << "2" << -1;
        // The whole text has to match; reading just the leading digits would find C2.
        QTest::newRow("garbage") << "C2x" << -1;
    }

    void commentsAreFoundByNumberOrId()
    {
        QFETCH(QString, text);
        QList<ReviewComment> comments{comment(idA, "one", 1), comment(idB, "two", 2)};
        ReviewCommentMerge::assignNumbers(comments);
        // The cast gives the result the column's type, as QTEST compares values of the same type.
        QTEST(int(ReviewCommentMerge::indexOf(comments, text)), "index");
    }
};

QTEST_GUILESS_MAIN(TestReviewCommentMerge)
#include "tst_reviewcommentmerge.moc"
