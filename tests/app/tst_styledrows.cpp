/*
 * Checks StyledRows against a plain list of rows that serves as the model. Each data row gives a
 * size and a list of changes; the test applies every change to both, compares them after each step
 * and at the end reads the rows one by one. The styled rows come from a seed, so runs are
 * repeatable while successive pieces differ.
 */
#include "highlighting/styledrows.h"

#include <QtTest>

namespace {

// One change to the rows: a piece of styled rows put in place, or rows removed and inserted.
struct Change {
    enum Kind { replace, splice } kind = replace;
    qsizetype at = 0;
    qsizetype count = 0; // rows put in, or rows removed
    // Read for splices only; changes written with three values leave it at 0.
    qsizetype inserted = 0;
};

QTextCharFormat colour(int which)
{
    QTextCharFormat format;
    // The hue depends on the number alone, so equal numbers give equal formats: 8 gives 376 % 360
    // = 16, and 3 gives 141 and is bold.
    format.setForeground(QColor::fromHsv((which * 47) % 360, 200, 200));
    if (which % 3 == 0)
        format.setFontWeight(QFont::Bold);
    return format;
}

// Rows that differ from row to row and from piece to piece: some plain, some with several runs
// of a few repeated formats, some tinted.
QList<StyledText::Row> piece(qsizetype count, int seed)
{
    QList<StyledText::Row> rows(count);
    for (qsizetype i = 0; i < count; ++i) {
        // A row gets 0 to 3 runs, which start at 0, 5 and 10 with lengths 3, 4 and 5 and so never
        // overlap. Their formats depend on the seed and not on the row, which makes them repeat
        // down the piece.
        const int n = int((i + seed) % 4);
        for (int k = 0; k < n; ++k)
            rows[i].formats.append(QTextLayout::FormatRange{k * 5, 3 + k, colour(seed + k)});
        if ((i + seed) % 5 == 0)
            rows[i].background = QColor::fromRgb(0x10 * (seed % 8), 0x80, 0x40, 0x30);
    }
    return rows;
}

} // namespace

// Lets the list of changes travel through a test data column. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestStyledRows : public QObject {
    Q_OBJECT

private slots:
    void matchesPlainRows_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QList<Change>>("changes");

        QTest::newRow("unstyled") << qsizetype(7) << QList<Change>{};
        QTest::newRow("one piece") << qsizetype(20) << QList<Change>{{Change::replace, 4, 10}};
        QTest::newRow("plain piece") << qsizetype(20)
                                     << QList<Change>{{Change::replace, 0, 20}, {Change::replace, 3, 1}};
        // Rows 6 to 14 are put into 10 rows: the first four land and the other five are dropped.
        QTest::newRow("piece past the end") << qsizetype(10) << QList<Change>{{Change::replace, 6, 9}};
        QTest::newRow("piece inside a piece")
            << qsizetype(30) << QList<Change>{{Change::replace, 0, 30}, {Change::replace, 11, 4}};
        QTest::newRow("piece across pieces") << qsizetype(30)
                                             << QList<Change>{{Change::replace, 0, 10},
                                                              {Change::replace, 10, 10},
                                                              {Change::replace, 20, 10},
                                                              {Change::replace, 5, 20}};
        QTest::newRow("rows removed and inserted inside a piece")
            << qsizetype(30) << QList<Change>{{Change::replace, 0, 30}, {Change::splice, 8, 5, 2}};
        // The splice takes 12 rows from both pieces and leaves 40 - 12 + 30 = 58, then the 30 new
        // rows are styled.
        QTest::newRow("rows removed across pieces, then styled")
            << qsizetype(40)
            << QList<Change>{{Change::replace, 0, 15},
                             {Change::replace, 15, 25},
                             {Change::splice, 10, 12, 30},
                             {Change::replace, 10, 30}};
        // Position 12 equals the size, which is allowed and appends: 12 rows become 15, then 17.
        QTest::newRow("rows inserted at the end and at the start")
            << qsizetype(12)
            << QList<Change>{{Change::replace, 0, 12}, {Change::splice, 12, 0, 3}, {Change::splice, 0, 0, 2}};
        QTest::newRow("every row removed, then new ones")
            << qsizetype(9)
            << QList<Change>{{Change::replace, 0, 9}, {Change::splice, 0, 9, 4}, {Change::replace, 1, 2}};
    }

    // The compact rows hold what a plain list of rows holds after the same changes, and a splice
    // gives back the rows it removed.
    void matchesPlainRows()
    {
        QFETCH(qsizetype, size);
        QFETCH(QList<Change>, changes);

        QList<StyledText::Row> expected(size);
        StyledRows rows(size);
        int seed = 1;
        for (const Change &change : changes) {
            if (change.kind == Change::replace) {
                // The seed grows with each piece, so a row left over from an earlier piece shows
                // up as a difference.
                const QList<StyledText::Row> put = piece(change.count, seed++);
                rows.replace(change.at, put);
                for (qsizetype i = 0; i < put.size() && change.at + i < expected.size(); ++i)
                    expected[change.at + i] = put.at(i);
            } else {
                const StyledRows removed = rows.splice(change.at, change.count, change.inserted);
                // Compared before the plain list drops the same rows. The range has to lie within
                // the list, as sliced() requires.
                QCOMPARE(removed.toList(), expected.sliced(change.at, change.count));
                expected.remove(change.at, change.count);
                expected.insert(change.at, change.inserted, StyledText::Row());
            }
            QCOMPARE(rows.size(), expected.size());
            QCOMPARE(rows.toList(), expected);
        }
        // The single-row getters are checked apart from toList(), which the loop above relied on.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(rows.hasFormats(i), !expected.at(i).formats.isEmpty());
            QCOMPARE(rows.formats(i), expected.at(i).formats);
            QCOMPARE(rows.background(i), expected.at(i).background);
        }
        // An index just outside either end gives an empty row.
        QCOMPARE(rows.at(-1), StyledText::Row());
        QCOMPARE(rows.at(expected.size()), StyledText::Row());
    }
};

QTEST_MAIN(TestStyledRows)
#include "tst_styledrows.moc"
