/*
 * Holds JsonStreamWriter to the bytes Qt's own indented serializer gives for the same value,
 * except that U+FEFF is escaped. One helper builds those expected bytes, another runs the writer
 * and gathers the pieces its sink is handed, and the table-driven tests compare the two. The later
 * tests drive the writer call by call and check how it behaves once the sink reports failure.
 * Where the output is compared, the writer is destroyed first, so that anything it hands over at
 * its end is counted too.
 */
#include "storage/jsonstreamwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// What the command line printed before it wrote as it went: Qt's indented form with U+FEFF escaped.
QByteArray qtForm(const QJsonValue &value)
{
    // A QJsonDocument has an array or an object at its root. A bare scalar would become an empty
    // object through toObject(), so the rows wrap scalars in an array.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // The three bytes are U+FEFF in UTF-8. Replacing them in the finished text is enough, because
    // the character can stand only inside a string or a key, where the escape is valid.
    return document.toJson(QJsonDocument::Indented).replace("\xEF\xBB\xBF", "\\ufeff");
}

// Runs the whole value through a writer and returns the pieces joined in the order they came. With
// `pieces` given, it is raised by one for each sink call; it is not reset here, so the caller
// starts it at zero.
QByteArray streamed(const QJsonValue &value, int *pieces = nullptr)
{
    QByteArray out;
    {
        JsonStreamWriter writer([&](QByteArrayView piece) {
            out += piece;
            if (pieces)
                ++*pieces;
            // True tells the writer that the piece was taken and it may go on;
            // failedSinkIsLeftAlone() covers the other answer.
            return true;
        });
        writer.value(value);
    }
    return out;
}

QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (const char16_t unit : list)
        text += QChar(unit);
    return text;
}

} // namespace

class TestJsonStreamWriter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it made.
    void sameAsQt_data()
    {
        QTest::addColumn<QJsonValue>("value");

        QString everyAscii;
        for (char16_t unit = 0; unit < 0x80; ++unit)
            everyAscii += QChar(unit);
        // The surrogate rows cover a high half alone, a low half before a letter, halves kept
        // apart by other characters, one at the very end, and a high half followed by a whole
        // pair, where only the first unit is unpaired.
        const QJsonArray strings{
            everyAscii,
            QString(),
            QStringLiteral("é ü ß ñ · → │ 日本語"),
            QStringLiteral("\u2028\u2029 \u00a0 \u0085 \u200b"),
            QStringLiteral("😀 𝄞 \U0010FFFF"),
            QStringLiteral("\uFEFFstarts with a mark, \uFEFF inside"),
            units({0xd800}),
            units({0xdc00, u'x'}),
            units({u'a', 0xd83d, u'b', 0xde00, 0xd83d}),
            units({0xd83d, 0xd83d, 0xde00}),
            units({0xfffe, 0xffff, 0xfdd0, 0xef80, 0xefff, 0xfffd}),
            QStringLiteral("line\r\nbreak\n\ttab \"quote\" \\back\\slash\\ /slash\x01\x1f\x7f"),
        };

        QTest::newRow("strings") << QJsonValue(strings);
        // The same texts again as keys, since a key needs the same escaping as a value.
        QTest::newRow("strings as keys") << QJsonValue([&] {
            QJsonObject object;
            for (const QJsonValue &text : strings)
                object.insert(text.toString(), text);
            return object;
        }());
        QTest::newRow("empty object") << QJsonValue(QJsonObject());
        QTest::newRow("empty array") << QJsonValue(QJsonArray());
        QTest::newRow("nested empties") << QJsonValue(
            QJsonObject{{"a", QJsonArray()},
                        {"b", QJsonObject()},
                        {"c", QJsonArray{QJsonArray(), QJsonObject(), QJsonArray{QJsonArray{}}}},
                        {"d", QJsonObject{{"e", QJsonObject{{"f", QJsonArray{1, QJsonArray{}, 2}}}}}}});
        // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an
        // int. The shifted values need 64 bits, and 3.0 and 1e20 are doubles without a fraction.
        QTest::newRow("scalars") << QJsonValue(
            QJsonArray{true, false, QJsonValue::Null, 0, 1, -1, 42, 2147483647, -2147483647 - 1,
                       qint64(1) << 40, -(qint64(1) << 52), 0.5, -2.25, 1e-7, 123456.789, 1e20, 3.0, 1e300});
        // QJsonObject keeps its keys sorted by code unit, whatever the order here: "Upper" comes
        // first, and "commitSummary" precedes "commits" because 'S' sorts before 's'.
        QTest::newRow("keys sorted by Qt") << QJsonValue(QJsonObject{{"rows", 1},
                                                                     {"leftKind", 2},
                                                                     {"left", 3},
                                                                     {"leftChanges", 4},
                                                                     {"Upper", 5},
                                                                     {"commitSummary", 6},
                                                                     {"commits", 7},
                                                                     {"path", 8},
                                                                     {"pathBytes", 9}});
        QJsonArray deep{QJsonObject{{"k", "v"}}};
        // Each turn adds an object and an array around the last value. With the two levels at the
        // start, 40 turns make 82, so at four spaces a level the innermost member is indented by
        // 328.
        for (int i = 0; i < 40; ++i)
            deep = QJsonArray{QJsonObject{{"level", i}, {"inner", deep}}};
        QTest::newRow("deep") << QJsonValue(deep);
    }

    void sameAsQt()
    {
        QFETCH(QJsonValue, value);
        QCOMPARE(streamed(value), qtForm(value));
    }

    // Texts longer than the writer's buffer and its pieces, with multi-byte characters and
    // escapes on every boundary a piece could cut.
    void longTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QString(300'000, u'a');
        QTest::newRow("escapes") << QString(70'000, u'\x01');
        QTest::newRow("three bytes") << QString(50'000, QChar(0x20ac));
        QTest::newRow("marks") << QString(50'000, QChar::ByteOrderMark);
        QString pairs;
        // Three turns add 2, 4 and 4 units, so pairs start at offsets 0, 3 and 7 of every ten,
        // both even and odd. The extra "x" of the last row swaps the two.
        for (int i = 0; i < 40'000; ++i)
            pairs += (i % 3 == 0) ? QStringLiteral("😀") : QStringLiteral("x😀\n");
        QTest::newRow("pairs") << pairs;
        QString odd = QStringLiteral("x") + pairs;
        QTest::newRow("pairs shifted by one") << odd;
    }

    void longTexts()
    {
        QFETCH(QString, text);
        const QJsonValue value(QJsonArray{text, QJsonObject{{"text", text}}, text});
        int pieces = 0;
        QCOMPARE(streamed(value, &pieces), qtForm(value));
        // A single piece would mean that the whole output had been gathered before the sink saw
        // it.
        QVERIFY(pieces > 1);
    }

    // The calls the commands make, one by one: same bytes as the value they describe.
    void calls()
    {
        QByteArray out;
        {
            JsonStreamWriter writer([&](QByteArrayView piece) {
                out += piece;
                return true;
            });
            // The expected object sorts its keys, so the calls must give theirs in that same
            // order.
            writer.beginObject();
            writer.key("a");
            writer.beginArray();
            writer.number(1);
            writer.beginObject();
            writer.endObject();
            writer.string(u"x\ny");
            writer.endArray();
            writer.key("b");
            writer.null();
            writer.key(u"c\"d");
            writer.boolean(true);
            writer.key("e");
            writer.beginArray();
            writer.endArray();
            writer.endObject();
        }
        const QJsonObject expected{{"a", QJsonArray{1, QJsonObject(), "x\ny"}},
                                   {"b", QJsonValue::Null},
                                   {"c\"d", true},
                                   {"e", QJsonArray()}};
        QCOMPARE(out, qtForm(expected));
    }

    // A reader that went away (a closed pipe) is not written to again.
    void failedSinkIsLeftAlone()
    {
        int calls = 0;
        {
            JsonStreamWriter writer([&](QByteArrayView) {
                ++calls;
                return false;
            });
            writer.beginArray();
            for (int i = 0; i < 10; ++i)
                writer.string(QString(100'000, u'z'));
            QVERIFY(!writer.flush());
            writer.endArray();
        }
        // Checked after the writer is gone, so the nine further strings, flush(), endArray() and
        // the destructor must all have left the sink alone.
        QCOMPARE(calls, 1);
    }
};

// The guiless form makes a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestJsonStreamWriter)
#include "tst_jsonstreamwriter.moc"
