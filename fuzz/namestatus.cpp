// `git diff --name-status -M -z` output of any shape. The parser's promise checked here is only
// that it ends without a fault: how it decodes names is being reworked, and what it must keep of
// them (no character cut in half) is checked once that lands.
#include "fuzzcheck.h"
#include "git/gitchangeset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<GitChangeSet::RawGitChange> changes = GitChangeSet::parseNameStatus(output);
    // Each change takes at least a status and a name, so there are at most half as many as pieces.
    FUZZ_CHECK(changes.size() <= output.count('\0') / 2 + 1);
    return 0;
}
