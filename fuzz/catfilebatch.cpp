// `git cat-file --batch` output of any shape, fed the way a pipe delivers it. The reader promises
// the same objects however the stream is cut into pieces, each one the stream's next bytes: its
// header line, then for an object that is not missing exactly its size in content (kept only
// within the cap) and one byte more; nothing past the stream's end.
#include "fuzzcheck.h"
#include "git/catfilebatchreader.h"

namespace {

QList<CatFileBatchReader::Object> read(const QList<QByteArrayView> &pieces, qint64 cap)
{
    QList<CatFileBatchReader::Object> objects;
    CatFileBatchReader reader([&](CatFileBatchReader::Object &&object) { objects.append(std::move(object)); },
                              cap);
    for (const QByteArrayView piece : pieces)
        reader.feed(piece.data(), piece.size());
    return objects;
}

bool sameObject(const CatFileBatchReader::Object &a, const CatFileBatchReader::Object &b)
{
    return a.header == b.header && a.type == b.type && a.size == b.size && a.content == b.content;
}

void checkSame(const QList<CatFileBatchReader::Object> &whole, const QList<CatFileBatchReader::Object> &cut,
               const char *how)
{
    FUZZ_CHECK(whole.size() == cut.size(), how);
    for (qsizetype i = 0; i < whole.size(); ++i)
        FUZZ_CHECK(sameObject(whole.at(i), cut.at(i)), QStringLiteral("%1: object %2").arg(how).arg(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzCheck::Chunks chunks(input);
    // A small cap skips most contents; the largest keeps every one.
    const qint64 caps[] = {qint64(chunks.next() % 64), qint64(1) << 40};
    for (const qint64 cap : caps) {
        const QList<CatFileBatchReader::Object> whole = read({input}, cap);
        checkSame(whole, read(chunks.split(input, 1), cap), "byte by byte");
        checkSame(whole, read(chunks.split(input, 1 + qsizetype(chunks.next() % 97)), cap), "in chunks");

        qint64 offset = 0;
        for (const CatFileBatchReader::Object &object : whole) {
            FUZZ_CHECK(input.sliced(offset).startsWith(object.header + '\n'),
                       QString::fromLatin1(object.header.left(40)));
            FUZZ_CHECK(!object.header.contains('\n'));
            offset += object.header.size() + 1;
            if (object.isMissing()) {
                FUZZ_CHECK(object.type.isEmpty() && !object.content);
                continue;
            }
            const QList<QByteArray> fields = object.header.split(' ');
            FUZZ_CHECK(fields.size() >= 2 && fields.at(fields.size() - 2) == object.type && object.size >= 0,
                       QString::fromLatin1(object.header.left(40)));
            FUZZ_CHECK(bool(object.content) == (object.size <= cap));
            FUZZ_CHECK(object.size < input.size() - offset);
            if (object.content)
                FUZZ_CHECK(input.sliced(offset, object.size) == *object.content);
            offset += object.size + 1;
        }
        FUZZ_CHECK(offset <= input.size());
    }
    return 0;
}
