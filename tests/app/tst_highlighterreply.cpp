// The highlighter worker's output as the client reads it: a header line, then the runs it counts.
#include "highlighting/highlighterreply.h"

#include <QtTest>

class TestHighlighterReply : public QObject {
    Q_OBJECT

private slots:
    void take_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("messages");         // taken before the first that has not arrived
        QTest::addColumn<QList<int>>("dataBytes"); // of each message taken
        QTest::addColumn<QStringList>("ids");      // "id" of each header; "" for an empty header
        QTest::addColumn<int>("unread");           // bytes left for later

        const QByteArray runs(24, '\1');
        QTest::newRow("answer with its runs") << QByteArray(R"({"id":3,"ok":true,"count":2})"
                                                            "\n")
                                                     + runs
                                              << 1 << QList<int>{24} << QStringList{"3"} << 0;
        QTest::newRow("runs not arrived yet") << QByteArray(R"({"id":3,"ok":true,"count":2})"
                                                            "\n")
                                                     + runs.left(23)
                                              << 0 << QList<int>{} << QStringList{} << 52;
        QTest::newRow("failed answer has no runs") << QByteArray(R"({"id":4,"ok":false,"count":2})"
                                                                 "\n"
                                                                 R"({"id":5,"ok":false})"
                                                                 "\n")
                                                   << 2 << QList<int>{0, 0} << QStringList{"4", "5"} << 0;
        QTest::newRow("line that is no JSON object")
            << QByteArray("[1]\n") << 1 << QList<int>{0} << QStringList{""} << 0;
        // No answer has more runs than memory holds: such a line cannot be read, and must not wait
        // for runs that will never come.
        QTest::newRow("count past any answer")
            << QByteArray(R"({"id":6,"ok":true,"count":9223372036854775807})"
                          "\n")
            << 1 << QList<int>{0} << QStringList{""} << 0;
        QTest::newRow("negative count") << QByteArray(R"({"id":7,"ok":true,"count":-1})"
                                                      "\n")
                                        << 1 << QList<int>{0} << QStringList{""} << 0;
    }

    void take()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, messages);
        QFETCH(QList<int>, dataBytes);
        QFETCH(QStringList, ids);
        QFETCH(int, unread);

        qsizetype at = 0;
        QList<int> sizes;
        QStringList taken;
        while (const std::optional<HighlighterReply::Message> message = HighlighterReply::take(output, at)) {
            sizes << int(message->data.size());
            taken << (message->header.isEmpty() ? QString()
                                                : QString::number(message->header.value("id").toInt()));
        }
        QCOMPARE(int(sizes.size()), messages);
        QCOMPARE(sizes, dataBytes);
        QCOMPARE(taken, ids);
        QCOMPARE(int(output.size() - at), unread);
    }
};

QTEST_GUILESS_MAIN(TestHighlighterReply)
#include "tst_highlighterreply.moc"
