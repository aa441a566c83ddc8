#include "review/loadedreview.h"

QString LoadedReview::documentID(const GitChangeContext &context)
{
    // An explicit seed keeps the hash the same for equal lists however the process was seeded.
    const size_t filesHash = qHashRange(context.files.cbegin(), context.files.cend(), 0);
    return QStringLiteral("document:%1:%2:%3:%4")
               .arg(context.branchName, context.baseRef.value_or(QStringLiteral("worktree")),
                    context.scope.text())
               .arg(quint64(filesHash))
           + (context.ignoresWhitespace ? QStringLiteral(":-w") : QString());
}
