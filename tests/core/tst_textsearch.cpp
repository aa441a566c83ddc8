/*
 * Runs the text search over small lists of texts and compares the whole result window, written as
 * one line of text, with the expected line. A place made of row, text and offset says where the
 * search starts, and the direction and limit decide which matches the window holds. The rows go
 * from one text to two columns and then to windows cut off by the limit. Two further tests use
 * texts of several hundred thousand rows, one to check row counting and match length, the other to
 * cancel a search that is under way.
 */
#include "documents/textsearch.h"

#include <QStringList>
#include <QTest>
#include <atomic>

using TextSearch::Direction;

namespace {

/// "text:row:start" of every match, the search order's first one marked with a star.
QString describe(const TextSearch::Window &window)
{
    QStringList parts;
    // The matches are written in the order the window holds them, so a row checks that order as
    // well as the star. When there are no matches the loop writes nothing.
    for (qsizetype i = 0; i < window.matches.size(); ++i) {
        const TextSearch::Match &match = window.matches.at(i);
        parts << QStringLiteral("%1%2:%3:%4")
                     .arg(i == window.first ? QStringLiteral("*") : QString())
                     .arg(match.text)
                     .arg(match.row)
                     .arg(match.start);
    }
    // The ellipsis stands for a window that is not complete, so each expected text also checks
    // isComplete.
    return parts.join(u' ') + (window.isComplete ? QString() : QStringLiteral(" …"));
}

// The rows are joined without a newline at the end, so five rows of "x" put the matches at 0, 2,
// 4, 6 and 8.
QString rowsOf(int count, const QString &row)
{
    return QStringList(count, row).join(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(TextSearch::Direction)

class TestTextSearch : public QObject {
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void matchesHaveTheQuerysLength();
    void cancelledSearchGivesNothing();
};

// Rows count from 1 and texts from 0. A match's start is counted from the beginning of its text,
// not of its row.
void TestTextSearch::search_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("offset"); // -1: where the row begins
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    const QStringList three{QStringLiteral("a x\nb X\nc x")};
    QTest::newRow("from the top, any case")
        << three << "x" << 1 << 0 << -1 << Direction::forward << 10 << "*0:1:2 0:2:6 0:3:10";
    // The place moves only the star: the match of row 1 lies before it but is still listed first.
    QTest::newRow("from a later row")
        << three << "X" << 2 << 0 << -1 << Direction::forward << 10 << "0:1:2 *0:2:6 0:3:10";
    QTest::newRow("past the last match: round to the first")
        << three << "x" << 4 << 0 << -1 << Direction::forward << 10 << "*0:1:2 0:2:6 0:3:10";
    // Offset 3 is the blank after the second x, so the next match is the one at 4.
    QTest::newRow("from inside a row") << QStringList{QStringLiteral("x x x")} << "x" << 1 << 0 << 3
                                       << Direction::forward << 10 << "0:1:0 0:1:2 *0:1:4";
    // After the match at 0 the search goes on at 2, and the single "a" left at 4 is too short.
    QTest::newRow("no overlaps") << QStringList{QStringLiteral("aaaaa")} << "aa" << 1 << 0 << -1
                                 << Direction::forward << 10 << "*0:1:0 0:1:2";
    QTest::newRow("nothing found") << three << "y" << 1 << 0 << -1 << Direction::forward << 10 << "";
    QTest::newRow("empty query") << three << "" << 1 << 0 << -1 << Direction::forward << 10 << "";

    // Two columns: by row, the left one's matches before the right one's.
    const QStringList columns{QStringLiteral("x\n-\nx x"), QStringLiteral("x\nx\n-")};
    QTest::newRow("columns in reading order")
        << columns << "x" << 1 << 0 << -1 << Direction::forward << 10 << "*0:1:0 1:1:0 1:2:2 0:3:4 0:3:6";
    QTest::newRow("from the right column's row")
        << columns << "x" << 1 << 1 << -1 << Direction::forward << 10 << "0:1:0 *1:1:0 1:2:2 0:3:4 0:3:6";
    // Offset 1 lies just behind the right column's match at 0. Row 1 has nothing more, so row 2 of
    // the right column comes next.
    QTest::newRow("after a match of the right column")
        << columns << "x" << 1 << 1 << 1 << Direction::forward << 10 << "0:1:0 1:1:0 *1:2:2 0:3:4 0:3:6";

    // Past the limit: a window of the search order, from the place on and round from the top.
    const QStringList five{rowsOf(5, QStringLiteral("x"))};
    QTest::newRow("exactly the limit is every match")
        << five << "x" << 1 << 0 << -1 << Direction::forward << 5 << "*0:1:0 0:2:2 0:3:4 0:4:6 0:5:8";
    QTest::newRow("limited") << five << "x" << 1 << 0 << -1 << Direction::forward << 3
                             << "*0:1:0 0:2:2 0:3:4 …";
    // From row 4 the search takes rows 4 and 5 and goes round to row 1. The window lists them by
    // position, so the star is on the second entry.
    QTest::newRow("limited, round from the top")
        << five << "x" << 4 << 0 << -1 << Direction::forward << 3 << "0:1:0 *0:4:6 0:5:8 …";
    QTest::newRow("limited, over two columns") << QStringList{five.first(), five.first()} << "x" << 2 << 0
                                               << -1 << Direction::forward << 3 << "*0:2:2 1:2:2 0:3:4 …";
    // Going backward, the star is not on the nearest match. The window is still a forward run,
    // here rows 2 and 3; it starts at the star, and the nearest match, in row 3, ends it.
    QTest::newRow("backward: the nearest before the place")
        << five << "x" << 4 << 0 << -1 << Direction::backward << 2 << "*0:2:2 0:3:4 …";
    // Backward from row 2 come rows 1, 5 and 4. Read forward that run is 4, 5, 1, so the star is
    // on row 4 and the nearest match is the last one reached when going round from it.
    QTest::newRow("backward, round from the end")
        << five << "x" << 2 << 0 << -1 << Direction::backward << 3 << "0:1:0 *0:4:6 0:5:8 …";
    QTest::newRow("backward, every match")
        << five << "x" << 3 << 0 << -1 << Direction::backward << 10 << "0:1:0 0:2:2 *0:3:4 0:4:6 0:5:8";
}

void TestTextSearch::search()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, query);
    QFETCH(int, row);
    QFETCH(int, text);
    QFETCH(int, offset);
    QFETCH(Direction, direction);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    // A negative offset becomes an empty optional, because 0 is a real offset and could not mean
    // "not given".
    const TextSearch::Place place{row, text, offset < 0 ? std::nullopt : std::optional<qsizetype>(offset)};
    const std::optional<TextSearch::Window> window =
        TextSearch::search(texts, query, place, direction, limit);
    // A search that finds nothing still gives a window; only an empty optional fails here, and it
    // must be ruled out before the window is read.
    QVERIFY(window);
    QCOMPARE(describe(*window), expected);
}

void TestTextSearch::matchesHaveTheQuerysLength()
{
    // Rows far apart and a slice boundary crossed: rows are counted across slices.
    QString text = rowsOf(200'000, QStringLiteral("plain"));
    text += QStringLiteral("\nthe NEEDLE here");
    // The query is in lower case and the text in upper case, so the comparison below shows that
    // start and length point at the text's own characters.
    const auto window = TextSearch::search({text}, u"needle", {}, Direction::forward, 10);
    QVERIFY(window);
    QCOMPARE(window->matches.size(), 1);
    const TextSearch::Match &match = window->matches.first();
    QCOMPARE(match.row, 200'001);
    QCOMPARE(text.mid(match.start, match.length), QStringLiteral("NEEDLE"));
    // Each plain row takes 6 characters with its newline, so NEEDLE starts at 1,200,004 and the
    // place after it is at 1,200,010.
    QCOMPARE(TextSearch::placeAfter(match).offset, match.start + 6);
}

void TestTextSearch::cancelledSearchGivesNothing()
{
    std::atomic<int> asked = 0;
    const QString text = rowsOf(300'000, QStringLiteral("plain x"));
    // The callback lets the first question pass and says stop from the second on, so the search is
    // cancelled after it has begun. The text must stay long enough for a second question, or the
    // search would finish and return a window.
    const auto window =
        TextSearch::search({text}, u"x", {}, Direction::forward, 5000, [&] { return ++asked > 1; });
    QVERIFY(!window);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
