#include "review/loading/loadplanning.h"

#include "foundation/paths.h"
#include "review/loadedreview.h"
#include "review/reviewsnapshot.h"

namespace LoadPlanning {

QString noChangedFilesMessage()
{
    return QStringLiteral("No changed files on this branch.");
}

QString notRepositoryMessage(const QString &rootUrl, const QString &message)
{
    if (message != GitChangeLoadResult::noRepositoryMessage())
        return message;
    return QStringLiteral("No Git repository found in %1.").arg(Paths::homeAbbreviated(rootUrl));
}

QString loadKey(const AppState::ChangeTreeState &changeTree)
{
    switch (changeTree.kind) {
    case AppState::ChangeTreeState::Kind::notRepository:
        return QStringLiteral("no-git");
    case AppState::ChangeTreeState::Kind::loading:
        return QStringLiteral("waiting");
    case AppState::ChangeTreeState::Kind::loaded:
        break;
    }
    return changeTree.context ? LoadedReview::documentID(*changeTree.context) : QStringLiteral("waiting");
}

Plan plan(const QString &rootUrl, const AppState::ChangeTreeState &changeTree,
          const std::optional<QString> &loadedDocumentID, bool hasLoadedEntries)
{
    using Kind = AppState::ChangeTreeState::Kind;
    if (changeTree.kind == Kind::notRepository)
        return {Plan::Kind::showMessage, notRepositoryMessage(rootUrl, changeTree.message), std::nullopt};
    if (changeTree.kind == Kind::loading || !changeTree.context)
        return {Plan::Kind::showLoading, {}, std::nullopt};
    const GitChangeContext &context = *changeTree.context;
    const ChangeSetViewStateStore store = ReviewSnapshot::viewStateStoreFor(rootUrl, context);
    if (context.files.isEmpty())
        return {Plan::Kind::showMessage, noChangedFilesMessage(), store};
    if (hasLoadedEntries && loadedDocumentID == LoadedReview::documentID(context))
        return {Plan::Kind::keepDocument, {}, store};
    return {Plan::Kind::load, {}, store};
}

} // namespace LoadPlanning
