// The patch written for an untracked file from its bytes, for files of any content. Input: a byte
// choosing the kind (file, executable, link), the name up to the first line feed, then the content.
// The writer promises what git prints: the header lines, a binary notice for content with a zero
// byte, else one hunk of added lines whose count its header gives and which give back the content
// exactly; a patch the splitter matches to its record, and rows numbered from 1 in the document.
#include "documents/sidebysidedocument.h"
#include "foundation/text.h"
#include "fuzzcheck.h"
#include "git/gitpatchsplitter.h"
#include "git/gituntrackedpatches.h"

#include <algorithm>

namespace {

using GitChangeSet::WorkTreeEntry;

// The writer is used for names git prints unquoted only.
QByteArray plainName(QByteArrayView line)
{
    QByteArray name;
    for (const char c : line.first(std::min<qsizetype>(line.size(), 60))) {
        if (c >= ' ' && c <= '~' && c != '"' && c != '\\')
            name += c;
    }
    while (name.endsWith('/'))
        name.chop(1);
    return name.isEmpty() ? QByteArray("file") : name;
}

// The content the added lines of the patch hold.
QByteArray addedContent(const QList<QByteArray> &lines, bool &wellFormed)
{
    QByteArray content;
    for (const QByteArray &line : lines) {
        if (line == "\\ No newline at end of file") {
            wellFormed = wellFormed && content.endsWith('\n');
            content.chop(1);
            continue;
        }
        wellFormed = wellFormed && line.startsWith('+');
        content += line.mid(1) + '\n';
    }
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.isEmpty())
        return 0;
    static const WorkTreeEntry::Kind kinds[] = {
        WorkTreeEntry::Kind::file, WorkTreeEntry::Kind::executableFile, WorkTreeEntry::Kind::symbolicLink};
    const QByteArrayView afterKind = input.sliced(1);
    const qsizetype newline = afterKind.indexOf('\n');
    const QByteArrayView nameLine = newline < 0 ? afterKind : afterKind.first(newline);
    WorkTreeEntry entry{kinds[quint8(input[0]) % 3],
                        newline < 0 ? QByteArray() : afterKind.sliced(newline + 1).toByteArray()};
    const QByteArray path = plainName(nameLine);
    const QByteArray nullId("0000000");
    const QByteArray id("e69de29");
    const QByteArray patch = GitUntrackedPatches::newFilePatch(path, entry, nullId, id);

    const char *mode = entry.kind == WorkTreeEntry::Kind::symbolicLink     ? "120000"
                       : entry.kind == WorkTreeEntry::Kind::executableFile ? "100755"
                                                                           : "100644";
    const QByteArray header = "diff --git a/" + path + " b/" + path + "\nnew file mode " + mode + "\nindex "
                              + nullId + ".." + id + "\n";
    FUZZ_CHECK(patch.startsWith(header));
    const QByteArray rest = patch.mid(header.size());
    const bool binary = entry.bytes.left(8000).contains('\0');
    qsizetype lineCount = 0;
    if (entry.bytes.isEmpty()) {
        FUZZ_CHECK(rest.isEmpty());
    } else if (binary) {
        FUZZ_CHECK(rest == "Binary files /dev/null and b/" + path + " differ\n");
    } else {
        const QByteArray labels = "--- /dev/null\n+++ b/" + path + (path.contains(' ') ? "\t\n" : "\n");
        FUZZ_CHECK(rest.startsWith(labels));
        QList<QByteArray> lines = rest.mid(labels.size()).split('\n');
        FUZZ_CHECK(lines.size() >= 3 && lines.takeLast().isEmpty());
        const QByteArray hunk = lines.takeFirst();
        lineCount = entry.bytes.count('\n') + (entry.bytes.endsWith('\n') ? 0 : 1);
        FUZZ_CHECK(hunk
                       == "@@ -0,0 +1" + (lineCount == 1 ? QByteArray() : "," + QByteArray::number(lineCount))
                              + " @@",
                   QString::fromLatin1(hunk));
        bool wellFormed = true;
        FUZZ_CHECK(addedContent(lines, wellFormed) == entry.bytes);
        FUZZ_CHECK(wellFormed);
    }

    // The splitter takes the patch as the section of its record.
    const QByteArray stream = ":000000 " + QByteArray(mode) + " " + QByteArray(40, '0') + " "
                              + QByteArray(40, 'e') + " A" + '\0' + path + '\0' + '\0' + patch;
    GitPatchSplitter splitter(qint64(1) << 40);
    splitter.feed(stream.constData(), stream.size());
    FUZZ_CHECK(splitter.finish());
    FUZZ_CHECK(splitter.records().size() == 1 && splitter.sections().size() == 1);
    FUZZ_CHECK(splitter.records().first().destinationPath == path);
    FUZZ_CHECK(splitter.sections().first().bytes == patch);

    // The document numbers the added lines 1 … n and nothing else.
    ChangeSetDocument::Entry documentEntry;
    documentEntry.file.path = QString::fromLatin1(path);
    documentEntry.file.repositoryPath = documentEntry.file.path;
    documentEntry.file.url = QStringLiteral("/repo/") + documentEntry.file.path;
    documentEntry.file.status = GitFileStatus::untracked();
    documentEntry.body = Text::decode(patch);
    for (const DiffLayoutMode layout : {DiffLayoutMode::unified, DiffLayoutMode::split}) {
        const SideBySideDocument document = SideBySideDocument::build({documentEntry}, {}, layout);
        FUZZ_CHECK(document.rowCount() == SideBySideDocument::headerRowCount + lineCount);
        FUZZ_CHECK(document.sections.size() == 1 && document.sections.first().additions == lineCount);
        FUZZ_CHECK(document.sections.first().deletions == 0);
        for (int row = SideBySideDocument::headerRowCount; row < document.rowCount(); ++row) {
            FUZZ_CHECK(document.column(Side::right).kinds.at(row) == SideBySideDocument::RowKind::addition);
            FUZZ_CHECK(document.column(Side::right).fileLines.at(row)
                       == row - SideBySideDocument::headerRowCount + 1);
            FUZZ_CHECK(!document.column(Side::left).fileLines.at(row));
        }
    }
    return 0;
}
