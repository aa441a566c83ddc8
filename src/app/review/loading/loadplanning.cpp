/*
 * Decides from the state of the change tree whether to show a message, wait, keep the loaded
 * document or load a new one. Nothing is loaded here: `plan` returns the decision, with the view
 * state store once there is a context to make it from. The messages for an empty change set and
 * the offer of another base read the same base finding, so a change to the cases of one needs a
 * look at the other.
 */
#include "review/loading/loadplanning.h"

#include "foundation/paths.h"
#include "review/loadedreview.h"
#include "review/reviewsnapshot.h"

namespace LoadPlanning {

QString noChangedFilesMessage()
{
    return QStringLiteral("No changed files on this branch.");
}

QString emptyChangeSetMessage(const GitChangeContext &context)
{
    // Only an empty branch comparison has a base to explain; the checks below run from the missing
    // base to the general case, and the last lines rely on `baseRef` being set.
    if (context.scope.kind != GitDiffScope::Kind::branch || !context.files.isEmpty())
        return noChangedFilesMessage();
    const GitBaseFinding &finding = context.baseFinding;
    if (!context.baseRef)
        return QStringLiteral("No base was found for this branch: main, master, trunk and develop are "
                              "not known here.");
    if (!finding.containsHead)
        return noChangedFilesMessage();
    // Reached when the base was not chosen and is origin/HEAD itself; a chosen base gets the
    // general message at the end, even if it equals origin/HEAD.
    if (!finding.chosen && finding.originHead == context.baseRef) {
        if (finding.alternative)
            return QStringLiteral("origin/HEAD points at this branch: it is compared with itself.\n"
                                  "%1 would show its changes.")
                .arg(*finding.alternative);
        if (!finding.otherCandidateKnown)
            return QStringLiteral("main is not known here; origin/HEAD points at this branch.");
        return QStringLiteral("origin/HEAD points at this branch, and every other base found has all "
                              "of its commits too.");
    }
    return QStringLiteral("%1 already has every commit of this branch, so there is nothing to compare.")
        .arg(*context.baseRef);
}

bool offersBaseChoice(const AppState::ChangeTreeState &changeTree)
{
    using Kind = AppState::ChangeTreeState::Kind;
    // Matched by the text of the message, so rewording it where it is made would end the offer.
    if (changeTree.kind == Kind::notRepository)
        return changeTree.message.startsWith(QStringLiteral("Unknown base ref: "));
    if (changeTree.kind != Kind::loaded || !changeTree.context)
        return false;
    const GitChangeContext &context = *changeTree.context;
    // An empty branch whose base lacks some of its commits gets no offer.
    return context.scope.kind == GitDiffScope::Kind::branch && context.files.isEmpty()
           && (!context.baseRef || context.baseFinding.containsHead);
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
    // A loaded tree without a context shares the key of a loading one, just as `plan` shows
    // loading for both.
    return changeTree.context ? LoadedReview::documentID(*changeTree.context) : QStringLiteral("waiting");
}

Plan plan(const QString &rootUrl, const AppState::ChangeTreeState &changeTree,
          const std::optional<QString> &loadedDocumentID, bool hasLoadedEntries)
{
    using Kind = AppState::ChangeTreeState::Kind;
    if (changeTree.kind == Kind::notRepository)
        return {Plan::Kind::showMessage, notRepositoryMessage(rootUrl, changeTree.message), std::nullopt,
                offersBaseChoice(changeTree)};
    if (changeTree.kind == Kind::loading || !changeTree.context)
        return {Plan::Kind::showLoading, {}, std::nullopt};
    const GitChangeContext &context = *changeTree.context;
    const ChangeSetViewStateStore store = ReviewSnapshot::viewStateStoreFor(rootUrl, context);
    // Tested before the loaded document, so an empty change set shows its message even when its ID
    // matches.
    if (context.files.isEmpty())
        return {Plan::Kind::showMessage, emptyChangeSetMessage(context), store, offersBaseChoice(changeTree)};
    // A matching ID is not enough without entries, and an absent ID matches nothing; both lead to
    // a load.
    if (hasLoadedEntries && loadedDocumentID == LoadedReview::documentID(context))
        return {Plan::Kind::keepDocument, {}, store};
    return {Plan::Kind::load, {}, store};
}

} // namespace LoadPlanning
