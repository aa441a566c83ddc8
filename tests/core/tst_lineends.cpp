/*
 * Checks how text is split into rows at LF and CR LF, and how terminators are stripped from both
 * ends of a text. Expected rows are written as compact strings, and describe brings the rows that
 * were found into the same form, so a mismatch is easy to read. Beyond these literal expectations,
 * every table row is also checked for consistency: neighbouring rows must meet exactly and the
 * last must end where the text ends.
 */
#include "foundation/lineends.h"

#include <QStringList>
#include <QTest>

namespace {

/// "start:length+terminator" of every row.
QString describe(const QList<LineEnds::Row> &rows)
{
    QStringList parts;
    for (const LineEnds::Row &row : rows)
        parts << QStringLiteral("%1:%2+%3").arg(row.start).arg(row.length).arg(row.terminatorLength);
    return parts.join(u' ');
}

} // namespace

class TestLineEnds : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void trimmed_data();
    void trimmed();
};

void TestLineEnds::rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");

    QTest::newRow("empty text is one empty row") << QString() << "0:0+0";
    QTest::newRow("no final newline") << QStringLiteral("ab\ncd") << "0:2+1 3:2+0";
    QTest::newRow("final LF leaves an empty row") << QStringLiteral("ab\n") << "0:2+1 3:0+0";
    // The first row has two characters and a terminator of two, so the next starts at 4; that one
    // ends at 8, the text's size, where the empty last row lies.
    QTest::newRow("CR LF is one terminator") << QStringLiteral("ab\r\ncd\r\n") << "0:2+2 4:2+2 8:0+0";
    QTest::newRow("lone CR stays in its row") << QStringLiteral("a\rb\nc") << "0:3+1 4:1+0";
    // The first CR counts as a character: length 2 plus terminator 2 puts "b" at 4.
    QTest::newRow("CR CR LF: only the last CR ends the row") << QStringLiteral("a\r\r\nb") << "0:2+2 4:1+0";
    QTest::newRow("line separator stays in its row") << QStringLiteral("a\u2028b\nc") << "0:3+1 4:1+0";
    QTest::newRow("paragraph separator stays in its row") << QStringLiteral("a\u2029b\nc") << "0:3+1 4:1+0";
    QTest::newRow("next line stays in its row") << QStringLiteral("a\u0085b\nc") << "0:3+1 4:1+0";
    QTest::newRow("empty rows") << QStringLiteral("\n\n") << "0:0+1 1:0+1 2:0+0";
    // The emoji takes two UTF-16 units, so with "x" the row has length 3.
    QTest::newRow("UTF-16 offsets") << QStringLiteral("\U0001F600x\ny") << "0:3+1 4:1+0";
}

void TestLineEnds::rows()
{
    QFETCH(QString, text);
    QFETCH(QString, rows);
    const QList<LineEnds::Row> found = LineEnds::rows(text);
    QCOMPARE(describe(found), rows);
    QCOMPARE(LineEnds::rowCount(text), found.size());
    // Rows and terminators cover the text without a gap.
    for (qsizetype i = 0; i + 1 < found.size(); ++i) {
        QCOMPARE(found[i].next(), found[i + 1].start);
        QCOMPARE(LineEnds::terminatorLength(text, found[i].end()), int(found[i].terminatorLength));
    }
    // last() needs at least one row, which even empty text has.
    QCOMPARE(found.last().next(), text.size());
}

void TestLineEnds::trimmed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("terminators at both ends") << QStringLiteral("\n\r\nab\ncd\r\n\n") << "ab\ncd";
    QTest::newRow("other whitespace kept") << QStringLiteral(" ab \n") << " ab ";
    QTest::newRow("lone CR and separators are row characters")
        << QStringLiteral("\r\u2028ab\u2029\r") << "\r\u2028ab\u2029\r";
    QTest::newRow("only terminators") << QStringLiteral("\n\r\n") << "";
}

void TestLineEnds::trimmed()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(LineEnds::trimmed(text).toString(), trimmed);
}

QTEST_GUILESS_MAIN(TestLineEnds)
#include "tst_lineends.moc"
