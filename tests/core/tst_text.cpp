// File names as text: every name keeps its bytes, and two names stay two texts.
#include "foundation/text.h"

#include <QSet>
#include <QTest>

// Checks Text's name functions in two ways: chosen rows whose expected texts are written out, and
// a walk over every short name, which needs no expected texts because it checks only round trip
// and distinctness.
class TestText : public QObject {
    Q_OBJECT

private slots:
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void everyShortNameIsItsOwnText();
};

void TestText::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");     // what decodeName gives
    QTest::addColumn<QString>("readable"); // what readableName shows
    QTest::addColumn<QString>("replaced"); // what replacedName gives

    QTest::newRow("ASCII") << QByteArray("src/a.c") << QStringLiteral("src/a.c") << QStringLiteral("src/a.c")
                           << QStringLiteral("src/a.c");
    QTest::newRow("UTF-8") << QByteArray("\xc3\xbcn/\xe6\x97\xa5.txt") << QStringLiteral("ün/日.txt")
                           << QStringLiteral("ün/日.txt") << QStringLiteral("ün/日.txt");
    QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("😀")
                                         << QStringLiteral("😀") << QStringLiteral("😀");
    // The literal is cut after \xbf because a hex escape takes in every hex digit that follows,
    // and the "b" of "bom" is one. The mark stays part of the name, since dropping it would lose
    // three bytes.
    QTest::newRow("leading byte-order mark")
        << QByteArray("\xef\xbb\xbf"
                      "bom.txt")
        << QStringLiteral("\uFEFFbom.txt") << QStringLiteral("\uFEFFbom.txt")
        << QStringLiteral("\uFEFFbom.txt");
    // A byte that is not UTF-8 becomes U+EF00 plus its value, so 0xff gives U+EFFF. The readable
    // form writes the same byte in octal: 255 is 377.
    QTest::newRow("lone byte") << QByteArray("\xff.txt") << QStringLiteral("\uEFFF.txt")
                               << QStringLiteral("\\377.txt") << QStringLiteral("\uFFFD.txt");
    QTest::newRow("continuation byte") << QByteArray("\x80") << QStringLiteral("\uEF80")
                                       << QStringLiteral("\\200") << QStringLiteral("\uFFFD");
    // 0xe6 announces three bytes, but a dot follows the second. decodeName escapes each of the two
    // bytes on its own, while replacedName puts one U+FFFD for the pair.
    QTest::newRow("truncated sequence, every byte")
        << QByteArray("\xe6\x97.txt") << QStringLiteral("\uEFE6\uEF97.txt")
        << QStringLiteral("\\346\\227.txt") << QStringLiteral("\uFFFD.txt");
    // Read loosely, these two bytes would spell "/", and a name would gain a path separator it
    // does not have, so both are escaped.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\uEFC0\uEFAF")
                                    << QStringLiteral("\\300\\257") << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QStringLiteral("\uEFED\uEFA0\uEF80")
        << QStringLiteral("\\355\\240\\200") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    // Only 0xe9 fails here. Decoding picks up again at the hyphen, and the valid pair after it
    // still gives é.
    QTest::newRow("Latin-1 between UTF-8") << QByteArray("caf\xe9-\xc3\xa9") << QStringLiteral("caf\uEFE9-é")
                                           << QStringLiteral("caf\\351-é") << QStringLiteral("caf\uFFFD-é");
    // A valid name's own character of the escape block is taken apart too, so that it cannot be
    // mistaken for the byte it would stand for.
    QTest::newRow("escape block character of a valid name")
        << QByteArray("\xee\xbe\x80") << QStringLiteral("\uEFEE\uEFBE\uEF80")
        << QStringLiteral("\\356\\276\\200") << QStringLiteral("\uEF80");
    // U+EF7F lies just below U+EF80, the escape of 0x80, so it cannot be taken for an escaped byte
    // and stays as it is.
    QTest::newRow("private use character outside the block")
        << QByteArray("\xee\xbd\xbf") << QStringLiteral("\uEF7F") << QStringLiteral("\uEF7F")
        << QStringLiteral("\uEF7F");
}

void TestText::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, readable);
    QFETCH(QString, replaced);
    QCOMPARE(Text::decodeName(bytes), name);
    // replacedName starts from the decoded name, not from the bytes, so it has to recognise the
    // escapes that decodeName made.
    QCOMPARE(Text::replacedName(name), replaced);
    QCOMPARE(Text::encodeName(name), bytes);
    QCOMPARE(Text::readableName(name), readable);
    // No column of its own is needed: the readable form differs from the name exactly in the rows
    // where a byte was escaped.
    QCOMPARE(Text::hasEscapedBytes(name), name != readable);
}

void TestText::everyShortNameIsItsOwnText()
{
    // Every name of one or two bytes, valid or not: distinct texts, each giving back its bytes.
    QSet<QString> names;
    // Zero is left out as a first byte because a file name cannot contain it. A second byte of
    // zero stands for the one-byte name, which gives 255 names of one byte and 255 * 255 of two.
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            QByteArray bytes(1, char(first));
            if (second > 0)
                bytes += char(second);
            const QString name = Text::decodeName(bytes);
            if (Text::encodeName(name) != bytes)
                QFAIL(qPrintable(
                    QStringLiteral("%1 does not come back").arg(QString::fromLatin1(bytes.toHex()))));
            names.insert(name);
        }
    }
    // The set drops duplicates, so the full count of 65,280 is reached only if no two names decode
    // to the same text.
    QCOMPARE(names.size(), 255 * 256);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
