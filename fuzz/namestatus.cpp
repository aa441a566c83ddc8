// `git diff --name-status -M -z` output of any shape. Beyond ending without a fault, every name keeps its
// bytes whole: it is made of whole characters (no surrogate half, so no character cut in two)
// and spells back to bytes that are a stretch of the input.
#include "git/gitchangeset.h"
#include "namecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<GitChangeSet::RawGitChange> changes = GitChangeSet::parseNameStatus(output);
    // Each change takes at least a status and a name, so there are at most half as many as pieces.
    FUZZ_CHECK(changes.size() <= output.count('\0') / 2 + 1);
    for (const GitChangeSet::RawGitChange &change : changes) {
        FuzzCheck::checkName(output, change.repositoryPath);
        if (change.oldRepositoryPath)
            FuzzCheck::checkName(output, *change.oldRepositoryPath);
    }
    return 0;
}
