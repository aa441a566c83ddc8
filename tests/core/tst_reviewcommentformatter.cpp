/*
 * Pins down the exact text that ReviewCommentFormatter::format builds from a list of review
 * comments, along with the small helpers it shares with ReviewComment: the line label and the raw
 * names of the origins. The records come from makeComment or from copies of what it returns, and
 * the results are compared with literal strings, so a changed space, newline or dash in the prompt
 * fails a test. Data-driven tests pair a _data method, which fills the table, with a test of the
 * same name that runs once per row. No files or shared state are involved.
 */
#include "comments/reviewcomment.h"
#include "comments/reviewcommentformatter.h"

#include <QTest>

namespace {

// The id is a fresh random UUID on each call, so two records built from the same arguments still
// differ in id. Copy a record when a test needs two that match.
ReviewComment makeComment(const QString &path, ReviewComment::Origin origin, qint64 start, qint64 end,
                          const QString &code, const QString &body, double createdAt = 0)
{
    return ReviewComment{QUuid::createUuid(), path, origin, start, end, code, body, Timestamp(createdAt)};
}

} // namespace

class TestReviewCommentFormatter : public QObject {
    Q_OBJECT

private slots:
    void lineLabel_data()
    {
        // The cell types have to match these columns exactly, which is why the numbers below are
        // wrapped in qint64: a plain int would trip Qt Test's type check.
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("label");
        QTest::newRow("one line") << qint64(7) << qint64(7) << QStringLiteral("line 7");
        QTest::newRow("range uses an en dash") << qint64(3) << qint64(5) << QStringLiteral("lines 3\u20135");
        QTest::newRow("no digit grouping")
            << qint64(1000) << qint64(12345) << QStringLiteral("lines 1000\u201312345");
    }

    void lineLabel()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, label);
        // The member and the free function are checked against the same label, so the two cannot
        // drift apart.
        QCOMPARE(makeComment("a", ReviewComment::Origin::diff, start, end, {}, {}).lineLabel(), label);
        QCOMPARE(reviewLineLabel(start, end), label);
    }

    void originRawValues()
    {
        QCOMPARE(rawValue(ReviewComment::Origin::diff), QStringLiteral("diff"));
        QCOMPARE(rawValue(ReviewComment::Origin::source), QStringLiteral("source"));
        QCOMPARE(reviewCommentOriginFromRawValue("source"), ReviewComment::Origin::source);
        // Matching is case-sensitive, and an unknown or empty name gives no value instead of
        // falling back to a default origin.
        QVERIFY(!reviewCommentOriginFromRawValue("Diff"));
        QVERIFY(!reviewCommentOriginFromRawValue(""));
    }

    void equalityIncludesCreationTime()
    {
        ReviewComment a = makeComment("a.swift", ReviewComment::Origin::diff, 1, 2, "x", "y", 10.25);
        // Copying keeps the id and the other fields equal, so the createdAt set below is the only
        // difference. One billionth of a second is enough to make the records unequal.
        ReviewComment b = a;
        QCOMPARE(a, b);
        b.createdAt = Timestamp(10.250000001);
        QVERIFY(!(a == b));
    }

    void emptyListFormatsToNothing() { QCOMPARE(ReviewCommentFormatter::format({}), QString()); }

    void workedExample()
    {
        const QList<ReviewComment> comments{
            makeComment("Sources/App/Model.swift", ReviewComment::Origin::diff, 3, 5,
                        "let a = 1\nlet b = 2\nlet c = 3", "Rename these.\nThey are unclear."),
            makeComment("README.md", ReviewComment::Origin::source, 7, 7, "Intro", "Explain more."),
        };
        // With two comments the heading carries the count. A diff comment has the word "diff"
        // before its label and a source comment has none. A blank line separates the items, and
        // nothing follows the last body, not even a newline.
        const QString expected = QStringLiteral("Apply the following 2 code review comments:\n"
                                                "\n"
                                                "1. Sources/App/Model.swift (diff lines 3\u20135)\n"
                                                "```\n"
                                                "let a = 1\nlet b = 2\nlet c = 3\n"
                                                "```\n"
                                                "Rename these.\nThey are unclear.\n"
                                                "\n"
                                                "2. README.md (line 7)\n"
                                                "```\n"
                                                "Intro\n"
                                                "```\n"
                                                "Explain more.");
        QCOMPARE(ReviewCommentFormatter::format(comments), expected);
    }

    // With one comment the heading drops the count and uses the singular, while the item itself
    // still starts with "1.".
    void singleCommentHeadingHasNoNumber_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("diff, one line") << int(ReviewComment::Origin::diff) << QStringLiteral("x")
                                        << QStringLiteral("Apply the following code review comment:\n\n"
                                                          "1. a.cpp (diff line 4)\n```\nx\n```\nfix");
        QTest::newRow("empty code gives an empty line between the fences")
            << int(ReviewComment::Origin::source) << QString()
            << QStringLiteral(
                   "Apply the following code review comment:\n\n1. a.cpp (line 4)\n```\n\n```\nfix");
        // The code ends with its own newline and the formatter adds another before the closing
        // fence, hence the empty line between the last two fences.
        QTest::newRow("fences inside the code stay as they are")
            << int(ReviewComment::Origin::source) << QStringLiteral("```js\n  f()\n```\n")
            << QStringLiteral("Apply the following code review comment:\n\n"
                              "1. a.cpp (line 4)\n```\n```js\n  f()\n```\n\n```\nfix");
    }

    void singleCommentHeadingHasNoNumber()
    {
        QFETCH(int, origin);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const QString prompt = ReviewCommentFormatter::format(
            {makeComment("a.cpp", ReviewComment::Origin(origin), 4, 4, code, "fix")});
        QCOMPARE(prompt, expected);
    }

    void twelveCommentsAreNumberedInListOrder()
    {
        QList<ReviewComment> comments;
        // Counting down makes the list order the reverse of the line order: position p holds file
        // f(13 - p), so item 9 is f4 and item 12 is f1. Sorting by path or line would break these
        // checks.
        for (int i = 12; i >= 1; --i)
            comments.append(makeComment(QStringLiteral("f%1").arg(i), ReviewComment::Origin::source, i, i,
                                        "c", QStringLiteral("b%1").arg(i)));
        const QString prompt = ReviewCommentFormatter::format(comments);
        QVERIFY(prompt.startsWith(
            QStringLiteral("Apply the following 12 code review comments:\n\n1. f12 (line 12)\n")));
        QVERIFY(prompt.contains(QStringLiteral("\n\n9. f4 (line 4)\n")));
        QVERIFY(prompt.contains(QStringLiteral("\n\n12. f1 (line 1)\n")));
        QVERIFY(!prompt.contains(QStringLiteral("01.")));
        QVERIFY(prompt.endsWith(QStringLiteral("```\nb1")));
        // Twelve items with an opening and a closing fence each; the code "c" adds none.
        QCOMPARE(prompt.count(QStringLiteral("```")), 24);
    }

    void bodyIsCopiedVerbatim()
    {
        // Leading spaces, an empty line, a tab, trailing spaces and a final newline would each be
        // lost or changed by trimming or reflowing.
        const QString body = QStringLiteral("  first\n\n\tsecond  \n");
        const QString prompt =
            ReviewCommentFormatter::format({makeComment("p", ReviewComment::Origin::diff, 1, 2, "c", body)});
        QVERIFY(prompt.endsWith(QStringLiteral("```\n") + body));
    }
};

QTEST_GUILESS_MAIN(TestReviewCommentFormatter)
#include "tst_reviewcommentformatter.moc"
