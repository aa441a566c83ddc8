// The run of rows that turns one text into another: what a view replaces when a shown file changes.
#include "documents/rowedit.h"

#include <QtTest>

// Checks RowEdit::between twice over: against the exact edit given in the table, and against the
// property that the rows outside the edit are equal. The three numbers of a RowEdit are the first
// row, counted from 1, the rows removed and the rows inserted.
class TestRowEdit : public QObject {
    Q_OBJECT

private slots:
    void between_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<std::optional<RowEdit>>("edit");

        // Equal texts give no edit at all, not an edit of zero rows.
        QTest::newRow("the same") << "a\nb\n"
                                  << "a\nb\n"
                                  << std::optional<RowEdit>();
        QTest::newRow("both empty") << ""
                                    << "" << std::optional<RowEdit>();
        QTest::newRow("one row changed") << "a\nb\nc\n"
                                         << "a\nB\nc\n"
                                         << std::optional(RowEdit{2, 1, 1});
        // An edit has at least one row on each side, so a pure insertion also takes a neighbour:
        // row 2, b, is replaced by b, x, y.
        QTest::newRow("rows added: the row before goes with them") << "a\nb\nc\n"
                                                                   << "a\nb\nx\ny\nc\n"
                                                                   << std::optional(RowEdit{2, 1, 3});
        QTest::newRow("rows taken away") << "a\nb\nx\ny\nc\n"
                                         << "a\nb\nc\n"
                                         << std::optional(RowEdit{2, 3, 1});
        // No row comes before the insertion, so row 1, a, is replaced by x, a.
        QTest::newRow("a row added at the top: the row after goes with it")
            << "a\nb\n"
            << "x\na\nb\n"
            << std::optional(RowEdit{1, 1, 2});
        QTest::newRow("a row added at the end") << "a\nb"
                                                << "a\nb\nc" << std::optional(RowEdit{2, 1, 2});
        // A final line end opens one more, empty row: a, b becomes a, b and "", so row 2 is
        // replaced by two rows.
        QTest::newRow("a line end added to the last row") << "a\nb"
                                                          << "a\nb\n"
                                                          << std::optional(RowEdit{2, 1, 2});
        // Rows are split at LF only, so the CR belongs to the row's text, and "b\r" differs from
        // "b".
        QTest::newRow("CR LF turned into LF is a change") << "a\r\nb\r\nc"
                                                          << "a\r\nb\nc" << std::optional(RowEdit{2, 1, 1});
        QTest::newRow("a lone CR stays inside its row") << "a\rb\nc\n"
                                                        << "a\rB\nc\n"
                                                        << std::optional(RowEdit{1, 1, 1});
        // The rows x, x at the start and the empty row at the end are kept, so only row 3 is
        // replaced, by rows 3 and 4.
        QTest::newRow("repeated rows: as few as can be") << "x\nx\nx\n"
                                                         << "x\nx\nx\nx\n"
                                                         << std::optional(RowEdit{3, 1, 2});
        QTest::newRow("everything") << "a\nb\n"
                                    << "c" << std::optional(RowEdit{1, 3, 1});
        // An empty text still counts as one empty row, which is why one row is removed here and
        // one inserted in the case below.
        QTest::newRow("from empty") << ""
                                    << "a\n"
                                    << std::optional(RowEdit{1, 1, 2});
        QTest::newRow("to empty") << "a\nb"
                                  << "" << std::optional(RowEdit{1, 2, 1});
    }

    void between()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(std::optional<RowEdit>, edit);
        const std::optional<RowEdit> found = RowEdit::between(before, after);
        QCOMPARE(found, edit);
        if (!found)
            return;
        // What the edit claims: the rows around it are the same in both texts.
        const QStringList oldRows = before.split(u'\n');
        const QStringList newRows = after.split(u'\n');
        QVERIFY(found->removedRows >= 1 && found->insertedRows >= 1);
        // The number of rows outside the edit must agree: for "rows added" that is 4 - 1 and 6 -
        // 3, both 3.
        QCOMPARE(oldRows.size() - found->removedRows, newRows.size() - found->insertedRows);
        for (int row = 1; row < found->firstRow; ++row)
            QCOMPARE(oldRows.at(row - 1), newRows.at(row - 1));
        // Rows after the edit move by this much. In "rows added" the shift is 2, so c at index 2
        // of the old rows is found at index 4 of the new ones.
        const int shift = found->insertedRows - found->removedRows;
        for (int row = found->firstRow + found->removedRows; row <= oldRows.size(); ++row)
            QCOMPARE(oldRows.at(row - 1), newRows.at(row - 1 + shift));
    }
};

QTEST_GUILESS_MAIN(TestRowEdit)
#include "tst_rowedit.moc"
