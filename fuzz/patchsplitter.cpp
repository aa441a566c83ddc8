// `git diff --patch-with-raw -z` output of any shape, fed the way a pipe delivers it. The splitter
// promises the same records and sections however the stream is cut into chunks, sections that
// each begin a file's patch, kept within the limit with their full size counted, and, when it
// accepts the stream, one section per record (two for a type change). Once it says it has all
// records, no other comes; a record's released sections give no bytes but keep their size.
#include "fuzzcheck.h"
#include "git/gitpatchsplitter.h"

#include <optional>

namespace {

struct Split {
    bool accepted = false;
    bool recordsAfterAll = false; // a record came after hasAllRecords()
    QList<GitPatchSplitter::Record> records;
    QList<GitPatchSplitter::Section> sections;
};

Split split(const QList<QByteArrayView> &chunks, qint64 limit)
{
    GitPatchSplitter splitter(limit);
    std::optional<qsizetype> recordsAtAll;
    for (const QByteArrayView chunk : chunks) {
        splitter.feed(chunk.data(), chunk.size());
        if (!recordsAtAll && splitter.hasAllRecords())
            recordsAtAll = splitter.records().size();
    }
    Split result;
    result.accepted = splitter.finish();
    result.recordsAfterAll = recordsAtAll && *recordsAtAll != splitter.records().size();
    result.records = splitter.records();
    result.sections = splitter.sections(); // a copy: releasing below leaves it as it is
    if (result.accepted && !result.records.isEmpty()) {
        const GitPatchSplitter::Record &record = result.records.first();
        QByteArray before;
        qint64 beforeSize = 0;
        splitter.appendPatch(record, before, beforeSize, qint64(1) << 40);
        splitter.releaseSections(record);
        QByteArray after;
        qint64 afterSize = 0;
        splitter.appendPatch(record, after, afterSize, qint64(1) << 40);
        FUZZ_CHECK(after.isEmpty() && afterSize == beforeSize);
    }
    return result;
}

bool sameRecord(const GitPatchSplitter::Record &a, const GitPatchSplitter::Record &b)
{
    return a.sourceMode == b.sourceMode && a.destinationMode == b.destinationMode && a.sourceId == b.sourceId
           && a.destinationId == b.destinationId && a.status == b.status && a.sourcePath == b.sourcePath
           && a.destinationPath == b.destinationPath && a.firstSection == b.firstSection
           && a.sectionCount == b.sectionCount;
}

void checkSame(const Split &whole, const Split &chunked, const char *how)
{
    FUZZ_CHECK(whole.accepted == chunked.accepted, how);
    FUZZ_CHECK(whole.records.size() == chunked.records.size(), how);
    for (qsizetype i = 0; i < whole.records.size(); ++i)
        FUZZ_CHECK(sameRecord(whole.records.at(i), chunked.records.at(i)),
                   QStringLiteral("%1: record %2").arg(how).arg(i));
    FUZZ_CHECK(whole.sections.size() == chunked.sections.size(), how);
    for (qsizetype i = 0; i < whole.sections.size(); ++i) {
        FUZZ_CHECK(whole.sections.at(i).bytes == chunked.sections.at(i).bytes,
                   QStringLiteral("%1: section %2").arg(how).arg(i));
        FUZZ_CHECK(whole.sections.at(i).size == chunked.sections.at(i).size, how);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzCheck::Chunks chunks(input);
    // Small limits cut sections short; the largest keeps every one whole.
    const qint64 limits[] = {qint64(1 + chunks.next() % 64), qint64(1) << 40};
    for (const qint64 limit : limits) {
        const Split whole = split({input}, limit);
        FUZZ_CHECK(!whole.recordsAfterAll);
        checkSame(whole, split(chunks.split(input, 1), limit), "byte by byte");
        checkSame(whole, split(chunks.split(input, 1 + qsizetype(chunks.next() % 97)), limit), "in chunks");

        qint64 total = 0;
        for (const GitPatchSplitter::Section &section : whole.sections) {
            FUZZ_CHECK(section.bytes.size() <= limit);
            FUZZ_CHECK(section.size >= section.bytes.size());
            FUZZ_CHECK(section.size == section.bytes.size() || section.bytes.size() == limit);
            FUZZ_CHECK(QByteArrayView("diff --git ").startsWith(section.bytes.left(11))
                           && (section.bytes.size() >= 11 || section.bytes.size() == limit),
                       QString::fromLatin1(section.bytes.left(40)));
            total += section.size;
        }
        FUZZ_CHECK(total <= input.size());
        if (!whole.accepted)
            continue;
        // Accepted: the sections are the stream's end, one after another, and every record owns
        // its own consecutive sections.
        if (limit > input.size()) {
            QByteArray joined;
            for (const GitPatchSplitter::Section &section : whole.sections)
                joined += section.bytes;
            FUZZ_CHECK(input.endsWith(joined));
        }
        qsizetype next = 0;
        for (const GitPatchSplitter::Record &record : whole.records) {
            FUZZ_CHECK(record.firstSection == next);
            FUZZ_CHECK(record.sectionCount == (record.status == 'T' ? 2 : 1));
            next += record.sectionCount;
        }
        FUZZ_CHECK(next == whole.sections.size());
    }
    return 0;
}
