/*
 * Feeds batch output held in byte arrays to a CatFileBatchReader and compares the objects it hands
 * back, written out as one string. Two streams cover two header layouts, and each has a matching
 * string of expected objects, so the two must be changed together. One test cuts a stream in two
 * at each position and another feeds single bytes, and the text must come out the same wherever
 * the cuts fall.
 */
#include "git/catfilebatchreader.h"

#include <QStringList>
#include <QTest>

namespace {

// Kept up to five bytes: the third object is over the cap.
constexpr qint64 maxContentSize = 5;

// The default header, with the object's id first.
const QByteArray defaultStream = QByteArrayLiteral("1111 blob 4\nab\nc\n"
                                                   "2222 missing\n"
                                                   "3333 blob 10\n0123456789\n"
                                                   "4444 tree 0\n\n"
                                                   "5555 blob 5\n\n\n\n\n\n\n");
// Object 3333 has 10 bytes, over the cap of 5, so it is listed as skipped, yet 4444 behind it must
// still be found. Object 5555 sits exactly at the cap: five newlines are its content and the one
// after them ends the record.
const QString defaultObjects = QStringLiteral("[1111 blob 4] blob 4 \"ab\\nc\"; [2222 missing] missing; "
                                              "[3333 blob 10] blob 10 skipped; [4444 tree 0] tree 0 \"\"; "
                                              "[5555 blob 5] blob 5 \"\\n\\n\\n\\n\\n\"");
// "%(objecttype) %(objectsize)": no id, and a name with a space that is ambiguous.
const QByteArray shortStream = QByteArrayLiteral("blob 3\nxyz\n"
                                                 "HEAD:a b ambiguous\n"
                                                 "blob 6\n\n12345\n"
                                                 "blob 0\n\n");
// The content of "blob 6" starts with a newline, which counts towards its six bytes and must not
// be taken for the end of the record.
const QString shortObjects = QStringLiteral("[blob 3] blob 3 \"xyz\"; [HEAD:a b ambiguous] missing; "
                                            "[blob 6] blob 6 skipped; [blob 0] blob 0 \"\"");

QString describe(const CatFileBatchReader::Object &object)
{
    QString text = u'[' + QString::fromUtf8(object.header) + u']';
    if (object.isMissing())
        return text + QStringLiteral(" missing");
    text += QStringLiteral(" %1 %2 ").arg(QString::fromUtf8(object.type)).arg(object.size);
    // Absent content differs from empty content: an object over the cap prints skipped, one of
    // size 0 prints a pair of quotes.
    if (!object.content)
        return text + QStringLiteral("skipped");
    return text + u'"' + QString::fromUtf8(*object.content).replace(u'\n', QStringLiteral("\\n")) + u'"';
}

// Cuts are ascending offsets into the stream. Cuts {1, 2} feed the bytes [0, 1), [1, 2) and [2,
// end).
QString read(const QByteArray &stream, const QList<qsizetype> &cuts)
{
    QStringList objects;
    CatFileBatchReader reader([&](CatFileBatchReader::Object &&object) { objects << describe(object); },
                              maxContentSize);
    qsizetype start = 0;
    for (const qsizetype cut : cuts) {
        reader.feed(stream.constData() + start, cut - start);
        start = cut;
    }
    reader.feed(stream.constData() + start, stream.size() - start);
    return objects.join(QStringLiteral("; "));
}

} // namespace

class TestCatFileBatchReader : public QObject {
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void everyByteAPiece();
    void sizeNoContentCanFollow();
};

void TestCatFileBatchReader::pieces_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qsizetype>("cut");
    QTest::addColumn<QString>("objects");

    // Both ends are included, so the first piece is empty at cut 0 and the last one is empty at
    // the stream's size.
    for (qsizetype cut = 0; cut <= defaultStream.size(); ++cut)
        QTest::addRow("default header, cut at %lld", qlonglong(cut))
            << defaultStream << cut << defaultObjects;
    for (qsizetype cut = 0; cut <= shortStream.size(); ++cut)
        QTest::addRow("type and size, cut at %lld", qlonglong(cut)) << shortStream << cut << shortObjects;
}

void TestCatFileBatchReader::pieces()
{
    QFETCH(QByteArray, stream);
    QFETCH(qsizetype, cut);
    QFETCH(QString, objects);
    QCOMPARE(read(stream, {cut}), objects);
}

void TestCatFileBatchReader::everyByteAPiece()
{
    for (const auto &[stream, objects] :
         {std::pair{defaultStream, defaultObjects}, {shortStream, shortObjects}}) {
        QList<qsizetype> cuts;
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            cuts.append(cut);
        QCOMPARE(read(stream, cuts), objects);
    }
    // An object whose content has not all arrived is not given.
    QCOMPARE(read(defaultStream.first(defaultStream.indexOf("2222") - 1), {}), QString());
}

void TestCatFileBatchReader::sizeNoContentCanFollow()
{
    // The size is the largest qint64, so adding even the one byte of the closing newline would
    // overflow. The object must be given as missing and the next line read as a header.
    QCOMPARE(read(QByteArrayLiteral("6666 blob 9223372036854775807\n7777 blob 1\nx\n"), {}),
             QStringLiteral("[6666 blob 9223372036854775807] missing; [7777 blob 1] blob 1 \"x\""));
}

QTEST_GUILESS_MAIN(TestCatFileBatchReader)
#include "tst_catfilebatchreader.moc"
