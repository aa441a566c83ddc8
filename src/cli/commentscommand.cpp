// cendry-cli comments: the review comments of a folder's current branch, as the prompt the copy
// button produces or as the stored JSON array.
#include "clicommon.h"

#include "comments/commentslocation.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentstore.h"
#include "git/gitchangeset.h"

namespace Cli {

namespace {

QString commentsUsage()
{
    return QStringLiteral("usage: %1 comments [--base REV] [--json] [FOLDER]").arg(programName());
}

} // namespace

int runComments(const QStringList &arguments)
{
    bool json = false;
    std::optional<QString> base;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded && argument == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (!optionsEnded && argument == QLatin1String("--base")) {
            if (base)
                return usageError(QStringLiteral("--base can be given only once"), commentsUsage());
            if (index + 1 >= arguments.size())
                return usageError(QStringLiteral("--base needs a revision"), commentsUsage());
            base = arguments.at(++index);
            continue;
        }
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, commentsUsage()))
            return 2;
    }

    const std::optional<QString> folder = existingFolder(folderArgument.value_or(QStringLiteral(".")));
    if (!folder)
        return 2;
    // Comments belong to the branch, whatever it is compared with: the base only has to name a
    // commit, and the prompt stays the copy button's, so what is compared goes to standard error.
    if (base) {
        int exitCode = 0;
        const std::optional<GitChangeContext> context =
            loadChangeSet(folderArgument, GitDiffScope::branch(*base), exitCode);
        if (!context)
            return exitCode;
        if (!json)
            printErr(QStringLiteral("cendry: comments of %1").arg(GitChangeSet::comparisonText(*context)));
    }

    // The store the review window attaches for the folder on its current branch.
    const ReviewCommentStore store = CommentsLocation::current(*folder).store();

    const ReviewCommentStore::ReadResult result = store.read();
    switch (result.kind) {
    case ReviewCommentStore::ReadResult::Kind::missing:
        return 0;
    case ReviewCommentStore::ReadResult::Kind::unreadable:
        printErr(QStringLiteral("cendry: %1").arg(result.errorMessage));
        return 1;
    case ReviewCommentStore::ReadResult::Kind::loaded:
        break;
    }
    if (result.comments.isEmpty())
        return 0;

    if (json) {
        // The store as stored: keys this version does not know and the spelling of identifiers stay.
        QByteArray bytes = result.bytes;
        if (!bytes.endsWith('\n'))
            bytes += '\n';
        printBytes(bytes);
    } else {
        printOut(ReviewCommentFormatter::format(result.comments));
    }
    return 0;
}

} // namespace Cli
