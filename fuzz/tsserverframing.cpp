// The language service's output of any shape, as the pipe delivers it, and its reply bodies.
// The framing buffer promises the same bodies however the output is cut into chunks, keeps no
// frame it could already deliver, keeps nothing of the output before a header, and delivers frames
// made of any bodies exactly. The replies promise places that are 1-based, as every consumer
// counts them.
#include "fuzzcheck.h"
#include "navigation/tsserver.h"
#include "navigation/tsservermessagebuffer.h"

namespace {

QList<QByteArray> appendAll(const QList<QByteArrayView> &chunks, TSServerMessageBuffer &buffer)
{
    QList<QByteArray> bodies;
    for (const QByteArrayView chunk : chunks) {
        bodies += buffer.append(chunk.toByteArray());
        // Whatever could be delivered was: the same bytes again give nothing.
        FUZZ_CHECK(buffer.append({}).isEmpty());
        // Output before a header never makes a body; it need not be kept.
        const QByteArray &kept = buffer.data();
        FUZZ_CHECK(
            kept.startsWith("Content-Length: ")
                || (!kept.contains("Content-Length: ") && kept.size() < qsizetype(sizeof "Content-Length: ")),
            QString::number(kept.size()));
    }
    return bodies;
}

void checkSpan(int line, int offset)
{
    FUZZ_CHECK(line >= 1, QString::number(line));
    FUZZ_CHECK(offset >= 1, QString::number(offset));
}

void checkReply(const QByteArray &body)
{
    const std::optional<std::pair<qint64, QJsonObject>> reply = TSServer::parseReply(body);
    if (!reply)
        return;
    const TSServer::DefinitionResult definition = TSServer::definitionResult(reply->second);
    if (const auto *spans = std::get_if<QList<TSFileSpan>>(&definition)) {
        for (const TSFileSpan &span : *spans) {
            checkSpan(span.line, span.offset);
            FUZZ_CHECK(span.endLine >= span.line, QStringLiteral("%1 < %2").arg(span.endLine).arg(span.line));
        }
    }
    const TSServer::ReferencesResult references = TSServer::referencesResult(reply->second);
    if (const auto *found = std::get_if<TSServer::References>(&references)) {
        for (const TSReference &reference : found->references) {
            checkSpan(reference.line, reference.offset);
            const QString &text = reference.lineText;
            FUZZ_CHECK(!text.startsWith(u' ') && !text.startsWith(u'\t') && !text.endsWith(u' ')
                       && !text.endsWith(u'\t'));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzCheck::Chunks chunks(input);

    // The input as output of the service.
    TSServerMessageBuffer whole;
    const QList<QByteArray> bodies = appendAll({input}, whole);
    for (const qsizetype piece : {qsizetype(1), qsizetype(1 + chunks.next() % 61)}) {
        TSServerMessageBuffer chunked;
        FUZZ_CHECK(appendAll(chunks.split(input, piece), chunked) == bodies);
        FUZZ_CHECK(chunked.data() == whole.data());
    }
    for (const QByteArray &body : bodies)
        checkReply(body);
    checkReply(input.toByteArray());

    // The input's lines as bodies, framed the way the service frames them.
    const QList<QByteArray> lines = input.toByteArray().split('\n');
    QByteArray framed;
    for (const QByteArray &line : lines)
        framed += "Content-Length: " + QByteArray::number(line.size()) + "\r\n\r\n" + line;
    TSServerMessageBuffer buffer;
    FUZZ_CHECK(appendAll(chunks.split(framed, 1 + qsizetype(chunks.next() % 200)), buffer) == lines);
    FUZZ_CHECK(buffer.data().isEmpty());
    return 0;
}
