// The highlighter worker's output of any shape, for a text of any content. Input: the text the
// request was for, a zero byte, then the output. The replies promise the same messages however
// the output is cut into chunks, styled text only where the runs fit the text (formats sorted,
// apart and inside their rows, one row per row of the text), and runs that the cache packs and
// unpacks unchanged.
#include "foundation/text.h"
#include "fuzzcheck.h"
#include "highlighting/highlighterreply.h"

namespace {

QList<HighlighterReply::Message> messagesOf(const QList<QByteArrayView> &chunks)
{
    QList<HighlighterReply::Message> messages;
    QByteArray buffer;
    qsizetype offset = 0;
    for (const QByteArrayView chunk : chunks) {
        buffer.append(chunk);
        while (std::optional<HighlighterReply::Message> message = HighlighterReply::take(buffer, offset)) {
            FUZZ_CHECK(offset <= buffer.size());
            messages.append(std::move(*message));
        }
    }
    return messages;
}

void checkStyled(const QString &text, const StyledText &styled)
{
    const QList<LineEnds::Row> rows = LineEnds::rows(text);
    FUZZ_CHECK(styled.text == text);
    FUZZ_CHECK(styled.rows.size() == rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        int end = 0;
        for (const QTextLayout::FormatRange &format : styled.rows.at(row).formats) {
            FUZZ_CHECK(format.start >= end && format.length > 0
                           && format.start + format.length <= rows.at(row).length,
                       QStringLiteral("row %1: [%2, +%3) in %4")
                           .arg(row)
                           .arg(format.start)
                           .arg(format.length)
                           .arg(rows.at(row).length));
            end = format.start + format.length;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    const QString text = Text::decode(input.first(zero < 0 ? 0 : zero));
    const QByteArrayView output = input.sliced(zero < 0 ? 0 : zero + 1);

    FuzzCheck::Chunks chunks(input);
    const QList<HighlighterReply::Message> messages = messagesOf({output});
    for (const qsizetype piece : {qsizetype(1), qsizetype(1 + chunks.next() % 113)}) {
        const QList<HighlighterReply::Message> chunked = messagesOf(chunks.split(output, piece));
        FUZZ_CHECK(chunked.size() == messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i)
            FUZZ_CHECK(chunked.at(i).header == messages.at(i).header
                       && chunked.at(i).data == messages.at(i).data);
    }

    static const std::optional<HighlightTheme> themes[] = {
        HighlightTheme::named(QStringLiteral("github")),
        HighlightTheme::named(QStringLiteral("github-dark"))};
    for (const HighlighterReply::Message &message : messages) {
        FUZZ_CHECK(message.data.size() % 12 == 0);
        const QJsonArray keys = message.header.value("keys").toArray();
        for (const std::optional<HighlightTheme> &theme : themes) {
            const std::optional<StyledText> styled =
                HighlighterReply::styledText(text, keys, message.data, *theme);
            if (!styled)
                continue;
            checkStyled(text, *styled);
            // What the cache keeps gives back the answer.
            const QByteArray unpacked =
                HighlighterReply::unpackedRuns(HighlighterReply::packedRuns(message.data));
            FUZZ_CHECK(unpacked == message.data);
            FUZZ_CHECK(HighlighterReply::styledText(text, keys, unpacked, *theme) == styled);
        }
    }
    return 0;
}
