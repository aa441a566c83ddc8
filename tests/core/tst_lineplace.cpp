// Following the reader's line into a changed version of the text.
#include "documents/lineplace.h"

#include <QtTest>

namespace {

// Rows "r1" … "rN", each ended by a line feed.
QString rows(int count)
{
    QString text;
    for (int row = 1; row <= count; ++row)
        text += QStringLiteral("r%1\n").arg(row);
    return text;
}

} // namespace

class TestLinePlace : public QObject {
    Q_OBJECT

private slots:
    void follow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("row");
        QTest::addColumn<std::optional<int>>("expected");

        const QString text = rows(40);
        QString addedAbove = text;
        addedAbove.replace("r5\n", "r5\nnew\nnew\nnew\n");
        QTest::newRow("unchanged") << text << text << 20 << std::optional(20);
        QTest::newRow("rows added above") << text << addedAbove << 20 << std::optional(23);
        QTest::newRow("rows added below") << addedAbove << addedAbove + "more\n" << 20 << std::optional(20);
        QString takenAway = text;
        takenAway.remove("r3\nr4\n");
        QTest::newRow("rows taken away above") << text << takenAway << 20 << std::optional(18);

        // Changes above and below at once: one run of rows covers the row, which is found by its text.
        QString both = addedAbove;
        both.replace("r30\n", "r30 changed\n");
        QTest::newRow("changes above and below") << text << both << 20 << std::optional(23);
        QString bothAway = takenAway;
        bothAway.replace("r30\n", "");
        QTest::newRow("rows taken away above and below") << text << bothAway << 20 << std::optional(18);

        // Alike rows: the one nearest to where the row would be, told apart by the rows after it.
        const QString alike = QStringLiteral("a\n}\nb\n}\nc\n}\nd\n}\n");
        const QString alikeChanged = QStringLiteral("new\na\n}\nb\n}\nc\n}\nd changed\n}\n");
        QTest::newRow("alike rows") << alike << alikeChanged << 4 << std::optional(5);
        QTest::newRow("the row itself changed: placed by the rows after it")
            << text << QString(text).replace("r1\n", "r1 changed\nnew\n").replace("r20\n", "r20 changed\n")
            << 20 << std::optional(21);
        QTest::newRow("gone") << text << QStringLiteral("other\n") << 20 << std::optional<int>();
        QTest::newRow("line ends changed around it")
            << QStringLiteral("a\nb\nc\nd\n") << QStringLiteral("a\r\nb\nc\r\nd\n") << 2 << std::optional(2);
    }

    void follow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, row);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(LinePlace::follow(before, after, row), expected);
    }
};

QTEST_GUILESS_MAIN(TestLinePlace)
#include "tst_lineplace.moc"
