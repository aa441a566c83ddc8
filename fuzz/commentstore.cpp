// Comment files of any content, and comments of any content. The store promises that a file it
// reads saves again and loads back equal, that saving is stable (the saved text of what was loaded
// from a saved text is that text), and that any list of comments it can encode loads back equal.
#include "comments/reviewcommentstore.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

namespace {

QString describe(const QList<ReviewComment> &comments)
{
    return QString::fromUtf8(ReviewCommentStore::encode(comments).value_or("(not encodable)"));
}

void checkRoundTrip(const QList<ReviewComment> &comments)
{
    const std::optional<QByteArray> saved = ReviewCommentStore::encode(comments);
    if (!saved)
        return;
    const std::optional<QList<ReviewComment>> loaded = ReviewCommentStore::decode(*saved);
    FUZZ_CHECK(loaded, QString::fromUtf8(*saved));
    FUZZ_CHECK(*loaded == comments,
               QString::fromUtf8(*saved) + QStringLiteral("\nloaded as\n") + describe(*loaded));
    FUZZ_CHECK(ReviewCommentStore::encode(*loaded) == saved);
}

QString anyText(FuzzedDataProvider &provider)
{
    const std::string bytes = provider.ConsumeRandomLengthString(64);
    return provider.ConsumeBool() ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                  : FuzzCheck::unitsOf(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

ReviewComment anyComment(FuzzedDataProvider &provider)
{
    ReviewComment comment;
    std::array<quint8, 16> id{};
    for (quint8 &byte : id)
        byte = provider.ConsumeIntegral<quint8>();
    comment.id = QUuid::fromRfc4122(QByteArrayView(id.data(), qsizetype(id.size())));
    comment.filePath = anyText(provider);
    comment.origin = provider.ConsumeBool() ? ReviewComment::Origin::diff : ReviewComment::Origin::source;
    comment.startLine = provider.ConsumeIntegral<qint64>();
    comment.endLine = provider.ConsumeIntegral<qint64>();
    comment.codeText = anyText(provider);
    comment.body = anyText(provider);
    double seconds = 0;
    const std::string raw = provider.ConsumeBytesAsString(sizeof seconds);
    std::memcpy(&seconds, raw.data(), std::min(raw.size(), sizeof seconds));
    comment.createdAt = Timestamp(provider.ConsumeBool() ? seconds : provider.ConsumeFloatingPoint<double>());
    if (!provider.ConsumeBool())
        return comment; // a comment as first stored
    // The later fields, within what the store makes of them: numbers and rounds are never negative.
    comment.number = provider.ConsumeIntegralInRange<qint64>(0, std::numeric_limits<qint64>::max());
    comment.author = provider.ConsumeBool() ? ReviewComment::Author::agent : ReviewComment::Author::reviewer;
    comment.status = ReviewComment::Status(provider.ConsumeIntegralInRange<int>(0, 2));
    for (int count = provider.ConsumeIntegralInRange<int>(0, 3); count > 0; --count)
        comment.anchor.linesBefore.append(anyText(provider));
    for (int count = provider.ConsumeIntegralInRange<int>(0, 3); count > 0; --count)
        comment.anchor.linesAfter.append(anyText(provider));
    comment.anchor.contentIdentity = anyText(provider);
    if (provider.ConsumeBool())
        comment.doneProposal =
            ReviewComment::DoneProposal{anyText(provider), Timestamp(provider.ConsumeFloatingPoint<double>()),
                                        provider.ConsumeIntegralInRange<int>(0, 1000)};
    for (int count = provider.ConsumeIntegralInRange<int>(0, 3); count > 0; --count)
        comment.replies.append(
            {provider.ConsumeBool() ? ReviewComment::Author::agent : ReviewComment::Author::reviewer,
             anyText(provider), Timestamp(provider.ConsumeFloatingPoint<double>()),
             provider.ConsumeIntegralInRange<int>(0, 1000)});
    return comment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input as a file.
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QList<ReviewComment>> loaded = ReviewCommentStore::decode(file)) {
        FUZZ_CHECK(ReviewCommentStore::encode(*loaded), QStringLiteral("a loaded list cannot be saved"));
        checkRoundTrip(*loaded);
    }

    // The input as comments.
    FuzzedDataProvider provider(data, size);
    QList<ReviewComment> comments;
    while (provider.remaining_bytes() > 0 && comments.size() < 8)
        comments.append(anyComment(provider));
    checkRoundTrip(comments);
    return 0;
}
