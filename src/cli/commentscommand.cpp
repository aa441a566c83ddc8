// cendry-cli comments: the review comments of a folder's current branch, as the prompt the copy
// button produces or as the stored JSON array.
#include "clicommon.h"

#include "comments/commentslocation.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentstore.h"

namespace Cli {

namespace {

QString commentsUsage()
{
    return QStringLiteral("usage: %1 comments [--json] [FOLDER]").arg(programName());
}

} // namespace

int runComments(const QStringList &arguments)
{
    bool json = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, commentsUsage()))
            return 2;
    }

    const std::optional<QString> folder = existingFolder(folderArgument.value_or(QStringLiteral(".")));
    if (!folder)
        return 2;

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
