// `git log -z` output of the commit picker's format, of any shape. Beyond ending without a fault:
// every commit has a full hash that is a field of the input, no field reaches over a NUL, and its
// texts are made of whole characters.
#include "fuzzcheck.h"
#include "git/gitchangeset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<GitCommitSummary> commits = GitChangeSet::parseCommitLog(output);
    // Each commit takes six fields of its own.
    FUZZ_CHECK(commits.size() <= (output.count('\0') + 1) / 6);
    for (const GitCommitSummary &commit : commits) {
        FUZZ_CHECK(commit.sha.size() == 40 || commit.sha.size() == 64, commit.sha);
        FUZZ_CHECK(output.contains(commit.sha.toLatin1()));
        for (const QString &text : {commit.sha, commit.shortSHA, commit.author, commit.subject}) {
            FUZZ_CHECK(QStringView(text).isValidUtf16());
            FUZZ_CHECK(!text.contains(QChar(0)), text);
        }
    }
    return 0;
}
