// `git status --porcelain=v1 -z` output of any shape. The parser's promise checked here is only
// that it ends without a fault: how it decodes names is being reworked, and what it must keep of
// them (no character cut in half) is checked once that lands.
#include "fuzzcheck.h"
#include "git/gitchangeset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<GitChangeSet::RawGitChange> changes = GitChangeSet::parsePorcelainStatus(output);
    // Each change takes at least one piece of its own.
    FUZZ_CHECK(changes.size() <= output.count('\0') + 1);
    return 0;
}
