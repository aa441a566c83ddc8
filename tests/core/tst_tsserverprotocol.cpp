// The language-service wire format: reply framing and the conversion of replies into records.
#include "navigation/tsserver.h"
#include "navigation/tsservermessagebuffer.h"

#include <QJsonDocument>
#include <QtTest>

using ByteList = QList<QByteArray>;

namespace {

// A row that is not valid JSON is a mistake in the test itself, so it ends the whole run with the
// text and does not count as a failed comparison.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test row: %s", text);
    return document.object();
}

// Gives the kind as well as the message, so that two errors that differ only in kind do not look
// alike in a failure text.
QString describe(const TSServerError &error)
{
    return QStringLiteral("error %1 \"%2\"").arg(int(error.kind)).arg(error.message);
}

QString describe(const TSServer::DefinitionResult &result)
{
    if (const auto *error = std::get_if<TSServerError>(&result))
        return describe(*error);
    QStringList parts;
    for (const TSFileSpan &span : std::get<QList<TSFileSpan>>(result))
        parts
            << QStringLiteral("%1:%2:%3-%4").arg(span.file).arg(span.line).arg(span.offset).arg(span.endLine);
    return "[" + parts.join(", ") + "]";
}

QString describe(const TSServer::ReferencesResult &result)
{
    if (const auto *error = std::get_if<TSServerError>(&result))
        return describe(*error);
    const TSServer::References &references = std::get<TSServer::References>(result);
    QStringList parts;
    for (const TSReference &reference : references.references)
        parts << QStringLiteral("%1:%2:%3 \"%4\"%5")
                     .arg(reference.file)
                     .arg(reference.line)
                     .arg(reference.offset)
                     .arg(reference.lineText)
                     .arg(reference.isDefinition ? " def" : "");
    return references.symbolName.value_or("<none>") + " [" + parts.join(", ") + "]";
}

} // namespace

// Everything here works on bytes and JSON written in the rows; no service is started. The framing
// comes first, then the choice of replies, then their conversion into definitions and references,
// and last the texts shown to the user.
class TestTSServerProtocol : public QObject {
    Q_OBJECT

private slots:
    void messageBuffer_data();
    void messageBuffer();
    void parseReply_data();
    void parseReply();
    void definitionResult_data();
    void definitionResult();
    void referencesResult_data();
    void referencesResult();
    void userMessages();
};

void TestTSServerProtocol::messageBuffer_data()
{
    QTest::addColumn<ByteList>("chunks");
    // How many bodies each append must return. It shows that a frame is handed out with the chunk
    // that completes it, not merely at some later time.
    QTest::addColumn<QList<int>>("deliveredPerChunk");
    QTest::addColumn<ByteList>("bodies");
    // What the buffer must still hold after the last chunk.
    QTest::addColumn<QByteArray>("remaining");

    QTest::newRow("one frame") << ByteList{"Content-Length: 2\r\n\r\n{}"} << QList<int>{1} << ByteList{"{}"}
                               << QByteArray();
    // The length of 3 includes the newline after the body, so it is delivered as part of the body.
    QTest::newRow("two frames in one chunk")
        << ByteList{"Content-Length: 3\r\n\r\n{}\nContent-Length: 3\r\n\r\n[]\n"} << QList<int>{2}
        << ByteList{"{}\n", "[]\n"} << QByteArray();
    // The first chunk ends within the marker. The second completes the header but brings only 4 of
    // the 7 body bytes, and the last 3 complete the frame.
    QTest::newRow("split in the marker, then in the body")
        << ByteList{"Conte", "nt-Length: 7\r\n\r\n{\"a\"", ":1}"} << QList<int>{0, 0, 1}
        << ByteList{"{\"a\":1}"} << QByteArray();
    QTest::newRow("split in the header terminator")
        << ByteList{"Content-Length: 2\r\n", "\r\n{}"} << QList<int>{0, 1} << ByteList{"{}"} << QByteArray();
    // The two quotes take one byte each and é takes two, which makes 4. Counting characters would
    // take in the "r" of "rest" as well.
    QTest::newRow("length counts bytes, not characters")
        << ByteList{"Content-Length: 4\r\n\r\n\"\xc3\xa9\"rest"} << QList<int>{1} << ByteList{"\"\xc3\xa9\""}
        << QByteArray("rest");
    // "noise " is dropped at once, but the header stays in front of its unfinished body, because
    // its length is needed again when more bytes arrive.
    QTest::newRow("incomplete body is kept whole")
        << ByteList{"noise Content-Length: 10\r\n\r\n{}"} << QList<int>{0} << ByteList{}
        << QByteArray("Content-Length: 10\r\n\r\n{}");
    QTest::newRow("bytes before the header go with the frame")
        << ByteList{"\nstray\nContent-Length: 2\r\n\r\n{}"} << QList<int>{1} << ByteList{"{}"}
        << QByteArray();
    // Only the unreadable header is taken out. XYZ then counts as output before the next header
    // and goes with it, so one bad length does not cost the frame that follows.
    QTest::newRow("length that is no number is dropped, next frame delivered")
        << ByteList{"Content-Length: abc\r\n\r\nXYZContent-Length: 2\r\n\r\n{}"} << QList<int>{1}
        << ByteList{"{}"} << QByteArray();
    QTest::newRow("negative length is dropped")
        << ByteList{"Content-Length: -5\r\n\r\n12345Content-Length: 1\r\n\r\nx"} << QList<int>{1}
        << ByteList{"x"} << QByteArray();
    QTest::newRow("empty length is dropped") << ByteList{"Content-Length: \r\n\r\nContent-Length: 1\r\n\r\nx"}
                                             << QList<int>{1} << ByteList{"x"} << QByteArray();
    // Twenty nines do not fit into 64 bits. The length has to be refused, not wrapped round to
    // some smaller number.
    QTest::newRow("overflowing length is dropped")
        << ByteList{"Content-Length: 99999999999999999999\r\n\r\nContent-Length: 1\r\n\r\nx"} << QList<int>{1}
        << ByteList{"x"} << QByteArray();
    // Blanks and a plus sign around the number are accepted. Minus zero is zero and not negative,
    // so it gives a frame with an empty body.
    QTest::newRow("signs and blanks around the length")
        << ByteList{"Content-Length: \t+2 \r\n\r\n{}Content-Length: -0\r\n\r\n"} << QList<int>{2}
        << ByteList{"{}", ""} << QByteArray();
    // Only the end of output without a header is kept: it may be where a header begins.
    QTest::newRow("output without a header is not kept")
        << ByteList{QByteArray(1000, 'x') + "Content-Le"} << QList<int>{0} << ByteList{}
        << QByteArray("xxxxxContent-Le");
    // Of the 1010 bytes in the first chunk 15 are kept, one fewer than "Content-Length: " has with
    // its blank. That is the longest piece an unfinished marker can be, so the second chunk can
    // still complete it.
    QTest::newRow("header after output without one")
        << ByteList{QByteArray(1000, 'x') + "Content-Le", "ngth: 1\r\n\r\nx"} << QList<int>{0, 1}
        << ByteList{"x"} << QByteArray();
    // Once the marker is whole, everything from it on is kept, however much came before, since the
    // blank line that ends the header may still arrive.
    QTest::newRow("output before an incomplete header is not kept")
        << ByteList{QByteArray(1000, 'x') + "Content-Length: 1\r\n"} << QList<int>{0} << ByteList{}
        << QByteArray("Content-Length: 1\r\n");
    // All the text between the marker and the blank line is read as the length, and here it holds
    // a second header line. The header is dropped, and its body stays behind as bytes that belong
    // to no frame.
    QTest::newRow("other header lines make the length unreadable")
        << ByteList{"Content-Length: 2\r\nContent-Type: x\r\n\r\n{}"} << QList<int>{0} << ByteList{}
        << QByteArray("{}");
}

void TestTSServerProtocol::messageBuffer()
{
    QFETCH(ByteList, chunks);
    QFETCH(QList<int>, deliveredPerChunk);
    QFETCH(ByteList, bodies);
    QFETCH(QByteArray, remaining);

    TSServerMessageBuffer buffer;
    ByteList delivered;
    QList<int> counts;
    // Feeds the chunks one by one to the same buffer, as reads from a process would arrive, and
    // notes for each how many bodies came out.
    for (const QByteArray &chunk : chunks) {
        const ByteList now = buffer.append(chunk);
        counts << int(now.size());
        delivered << now;
    }
    QCOMPARE(delivered, bodies);
    QCOMPARE(counts, deliveredPerChunk);
    QCOMPARE(buffer.data(), remaining);
}

void TestTSServerProtocol::parseReply_data()
{
    QTest::addColumn<QByteArray>("body");
    // The request number the reply answers. -1 can stand for a skipped message because no row
    // expects a negative number.
    QTest::addColumn<qint64>("seq"); // -1: skipped

    QTest::newRow("reply with trailing newline")
        << QByteArray(R"({"type":"response","request_seq":3,"success":true})"
                      "\n")
        << qint64(3);
    // The event has a "seq" of its own, which must not be taken for the number of a request.
    QTest::newRow("event") << QByteArray(R"({"seq":0,"type":"event","event":"projectLoadingStart"})")
                           << qint64(-1);
    QTest::newRow("no request_seq") << QByteArray(R"({"type":"response","success":true})") << qint64(-1);
    // 1.5 must not be cut down to 1, or the message would be given to the lookup that waits for
    // request 1.
    QTest::newRow("fractional request_seq")
        << QByteArray(R"({"type":"response","request_seq":1.5})") << qint64(-1);
    QTest::newRow("string request_seq")
        << QByteArray(R"({"type":"response","request_seq":"4"})") << qint64(-1);
    // The object in the list would be a proper reply by itself, but a list is not searched for
    // one.
    QTest::newRow("not an object") << QByteArray(R"([{"type":"response","request_seq":1}])") << qint64(-1);
    // The closing brace is missing, so even the fields that can be read do not count.
    QTest::newRow("not JSON") << QByteArray(R"({"type":"response","request_seq":1)") << qint64(-1);
}

void TestTSServerProtocol::parseReply()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, seq);

    const auto reply = TSServer::parseReply(body);
    QCOMPARE(reply ? reply->first : qint64(-1), seq);
    // The second part of the pair is the reply object itself; a field read back from it shows that
    // the content came along with the number.
    if (reply)
        QCOMPARE(reply->second.value("success").toBool(), true);
}

void TestTSServerProtocol::definitionResult_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<TSServer::DefinitionResult>("expected");

    // The second element has no end, so its end line is its start line, 9.
    QTest::newRow("spans in order, missing end uses the start line")
        << QByteArray(R"({"success":true,"body":[
               {"file":"/p/a.ts","start":{"line":3,"offset":17},"end":{"line":5,"offset":2}},
               {"file":"/p/b.ts","start":{"line":9,"offset":1}}]})")
        << TSServer::DefinitionResult(QList<TSFileSpan>{{"/p/a.ts", 3, 17, 5}, {"/p/b.ts", 9, 1, 9}});
    // Each broken element fails for another reason: no start, a file that is a number, a line
    // given as text, no offset, or no object at all. The last one is kept, because an end without
    // a line falls back to the start line.
    QTest::newRow("elements that do not convert are skipped")
        << QByteArray(R"({"success":true,"body":[
               {"file":"/p/nostart.ts"},
               {"file":7,"start":{"line":1,"offset":1}},
               {"file":"/p/badline.ts","start":{"line":"1","offset":1}},
               {"file":"/p/nooffset.ts","start":{"line":1}},
               "text",
               {"file":"/p/ok.ts","start":{"line":2,"offset":4},"end":{"offset":9}}]})")
        << TSServer::DefinitionResult(QList<TSFileSpan>{{"/p/ok.ts", 2, 4, 2}});
    // Lines and columns count from 1, so 0 and -3 are no places. The span from 7 back to 2 is
    // kept, with its end moved to 7.
    QTest::newRow("places before the first line or column are skipped, an end before the start is the start")
        << QByteArray(R"({"success":true,"body":[
               {"file":"/p/zero.ts","start":{"line":0,"offset":1}},
               {"file":"/p/column.ts","start":{"line":1,"offset":0}},
               {"file":"/p/negative.ts","start":{"line":-3,"offset":2}},
               {"file":"/p/ok.ts","start":{"line":7,"offset":1},"end":{"line":2,"offset":1}}]})")
        << TSServer::DefinitionResult(QList<TSFileSpan>{{"/p/ok.ts", 7, 1, 7}});
    // A successful reply with an unusable body is an empty result, not an error.
    QTest::newRow("body that is not a list counts as empty")
        << QByteArray(R"({"success":true,"body":{"file":"/p/a.ts"}})")
        << TSServer::DefinitionResult(QList<TSFileSpan>{});
    QTest::newRow("failure with the service's message")
        << QByteArray(R"({"success":false,"message":"No Project."})")
        << TSServer::DefinitionResult(TSServerError::failed("No Project."));
    QTest::newRow("failure without message")
        << QByteArray(R"({"success":false})")
        << TSServer::DefinitionResult(TSServerError::failed("Definition lookup failed."));
    // The text "true" is not the Boolean, so the reply counts as failed. Its message is a number
    // and not text, so the fixed message is used.
    QTest::newRow("success that is not the Boolean true")
        << QByteArray(R"({"success":"true","body":[],"message":7})")
        << TSServer::DefinitionResult(TSServerError::failed("Definition lookup failed."));
}

void TestTSServerProtocol::definitionResult()
{
    QFETCH(QByteArray, reply);
    QFETCH(TSServer::DefinitionResult, expected);

    const TSServer::DefinitionResult actual = TSServer::definitionResult(json(reply.constData()));
    // Compared with == and reported through describe, so that a failure shows both results in
    // full.
    QVERIFY2(actual == expected, qPrintable(describe(actual) + " != " + describe(expected)));
}

void TestTSServerProtocol::referencesResult_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<TSServer::ReferencesResult>("expected");

    // Blanks and tabs are removed from both ends of a line's text, but a newline is not: "  x\n"
    // becomes "x\n". Text that is missing is empty, and an isDefinition that is not a Boolean
    // counts as false.
    QTest::newRow("references with symbol name")
        << QByteArray(R"({"success":true,"body":{"symbolName":"add","refs":[
               {"file":"/p/math.ts","start":{"line":1,"offset":17},"lineText":"export function add() {}","isDefinition":true},
               {"file":"/p/main.ts","start":{"line":4,"offset":3},"lineText":"\t\tadd(); \t","isDefinition":false},
               {"file":"/p/other.ts","start":{"line":2,"offset":1}},
               {"file":"/p/nl.ts","start":{"line":3,"offset":1},"lineText":"  x\n","isDefinition":"yes"}]}})")
        << TSServer::ReferencesResult(
               TSServer::References{"add",
                                    {{"/p/math.ts", 1, 17, "export function add() {}", true},
                                     {"/p/main.ts", 4, 3, "add();", false},
                                     {"/p/other.ts", 2, 1, "", false},
                                     {"/p/nl.ts", 3, 1, "x\n", false}}});
    // Only the file and the start are required. The last element has a number as its line text and
    // is still kept, with empty text, and a null symbol name becomes no name.
    QTest::newRow("no symbol name, broken elements skipped")
        << QByteArray(R"({"success":true,"body":{"symbolName":null,"refs":[
               {"file":"/p/a.ts","start":{"line":1}},
               {"start":{"line":1,"offset":1}},
               {"file":"/p/b.ts","start":{"line":6,"offset":2},"lineText":5}]}})")
        << TSServer::ReferencesResult(TSServer::References{std::nullopt, {{"/p/b.ts", 6, 2, "", false}}});
    QTest::newRow("places before the first line or column are skipped")
        << QByteArray(R"({"success":true,"body":{"symbolName":"x","refs":[
               {"file":"/p/zero.ts","start":{"line":0,"offset":4}},
               {"file":"/p/column.ts","start":{"line":2,"offset":0}},
               {"file":"/p/ok.ts","start":{"line":1,"offset":1}}]}})")
        << TSServer::ReferencesResult(TSServer::References{"x", {{"/p/ok.ts", 1, 1, "", false}}});
    QTest::newRow("body that is not an object counts as empty")
        << QByteArray(R"({"success":true,"body":[]})")
        << TSServer::ReferencesResult(TSServer::References{std::nullopt, {}});
    // The name and the list are read separately, so a list that cannot be used does not cost the
    // symbol name.
    QTest::newRow("refs that are not a list count as empty")
        << QByteArray(R"({"success":true,"body":{"symbolName":"x","refs":{}}})")
        << TSServer::ReferencesResult(TSServer::References{"x", {}});
    // The list in the body is not looked at once the reply is a failure. The fixed message differs
    // from that of a definition lookup, so the user can tell which one failed.
    QTest::newRow("failure without message")
        << QByteArray(R"({"success":false,"body":{"refs":[]}})")
        << TSServer::ReferencesResult(TSServerError::failed("Reference lookup failed."));
    QTest::newRow("failure with the service's message")
        << QByteArray(R"({"success":false,"message":"Could not find file"})")
        << TSServer::ReferencesResult(TSServerError::failed("Could not find file"));
}

void TestTSServerProtocol::referencesResult()
{
    QFETCH(QByteArray, reply);
    QFETCH(TSServer::ReferencesResult, expected);

    const TSServer::ReferencesResult actual = TSServer::referencesResult(json(reply.constData()));
    QVERIFY2(actual == expected, qPrintable(describe(actual) + " != " + describe(expected)));
}

// The first two kinds show the message they were made with, while the others have a fixed text.
// These are the exact words shown to the user, so a change of wording has to be made here too.
void TestTSServerProtocol::userMessages()
{
    QCOMPARE(TSServerError::toolchainNotFound("Not here.").userMessage(), QString("Not here."));
    QCOMPARE(TSServerError::failed("Boom.").userMessage(), QString("Boom."));
    QCOMPARE(TSServerError::unsupportedFile().userMessage(),
             QString("Definitions are available for TypeScript/JavaScript files."));
    QCOMPARE(TSServerError::notRunning().userMessage(), QString("TypeScript service stopped — try again."));
    QCOMPARE(TSServerError::timedOut().userMessage(), QString("TypeScript service timed out."));
}

QTEST_GUILESS_MAIN(TestTSServerProtocol)
#include "tst_tsserverprotocol.moc"
