#include "reviewrefresh.h"

#include "documents/sectionrebuild.h"
#include "foundation/paralleljobs.h"

#include <optional>

namespace ReviewRefresh {

bool continuesReview(const GitChangeContext &shown, const GitChangeLoadResult &changeTree)
{
    if (!changeTree.repository)
        return false;
    const GitChangeContext &context = *changeTree.repository;
    return context.repositoryRootURL == shown.repositoryRootURL
           && context.openedRootURL == shown.openedRootURL && context.branchName == shown.branchName
           && context.scope == shown.scope && context.ignoresWhitespace == shown.ignoresWhitespace
           && !context.files.isEmpty();
}

QStringList changedPaths(const QList<ChangeSetDocument::Entry> &before,
                         const ReviewedFiles::Fingerprints &beforeFingerprints,
                         const QList<ChangeSetDocument::Entry> &after,
                         const ReviewedFiles::Fingerprints &afterFingerprints)
{
    QStringList paths;
    for (const ChangeSetDocument::Entry &entry : after) {
        const auto old = beforeFingerprints.constFind(entry.file.path);
        if (old == beforeFingerprints.cend() || *old != afterFingerprints.value(entry.file.path))
            paths.append(entry.file.path);
    }
    for (const ChangeSetDocument::Entry &entry : before) {
        if (!afterFingerprints.contains(entry.file.path))
            paths.append(entry.file.path);
    }
    return paths;
}

namespace {

// The identities of a change set's files and the entries made from them, reusing the request's.
struct LoadedEntries {
    EntryReuse::ContentIdentities identities;
    EntryReuse::IdentityBasis identityBasis;
    qsizetype reloadedFileCount = 0;
    QList<ChangeSetDocument::Entry> entries;
    EntryReuse::Plan plan;
};

LoadedEntries loadEntries(const ReviewRefreshRequest &request, const GitChangeContext &context,
                          const QByteArray &repositoryStamp)
{
    const LoadedReview &shown = *request.shown;
    LoadedEntries loaded;
    loaded.identityBasis = request.identityBasis;
    // Identities first: a file saved while its entry loads then differs at the next refresh.
    loaded.identities = EntryReuse::contentIdentities(context, repositoryStamp, loaded.identityBasis);
    loaded.plan = EntryReuse::plan(shown.entries, shown.contentIdentities, context, loaded.identities);
    loaded.reloadedFileCount = loaded.plan.toLoad.size();
    // A file edited in the work tree has the old version it had: only its patch and new text
    // are read again.
    loaded.entries = EntryReuse::load(context, loaded.plan, loaded.identityBasis.diffBase,
                                      EntryReuse::knownOldTexts(shown.entries, request.identityBasis.oldSides,
                                                                context, loaded.identityBasis.oldSides));
    return loaded;
}

} // namespace

ReviewRefreshResult refresh(const ReviewRefreshRequest &request)
{
    ReviewRefreshResult result;
    // Most refreshes find the files and the repository's stamp as they were, and only some files'
    // contents changed: their entries load while the work tree's status is read, and count when
    // the status gives the same change set. Only when the compared revisions are known for the
    // stamp, so that the guess runs no Git of its own before the stamp is taken again.
    const EntryReuse::IdentityBasis &known = request.identityBasis;
    const std::optional<LoadedReview> &shown = request.shown;
    const bool guessing = shown && !shown->entries.isEmpty() && request.changeSetBasis
                          && request.changeSetBasis->context == shown->context
                          && !known.repositoryStamp.isEmpty()
                          && known.repositoryStamp == request.changeSetBasis->repositoryStamp
                          && known.scope == shown->context.scope && known.baseRef == shown->context.baseRef
                          && known.revisionIds;
    std::optional<ParallelTask<LoadedEntries>> guess;
    if (guessing)
        guess.emplace([&request] {
            return loadEntries(request, request.shown->context, request.changeSetBasis->repositoryStamp);
        });
    GitChangeSet::FollowingLoad load =
        GitChangeSet::loadFollowing(request.rootUrl, request.scope, request.changeSetBasis);
    std::optional<LoadedEntries> guessed;
    if (guess)
        guessed = guess->get();
    result.changeTree = std::move(load.result);
    result.changeSetBasis = std::move(load.basis);
    // Git never says whether whitespace counts: the change set keeps the reader's choice.
    if (result.changeTree.repository)
        result.changeTree.repository->ignoresWhitespace = request.ignoresWhitespace;
    if (result.changeSetBasis)
        result.changeSetBasis->context.ignoresWhitespace = request.ignoresWhitespace;
    result.workTreeOnly = load.workTreeOnly;
    result.identityBasis = request.identityBasis;
    if (!shown || shown->entries.isEmpty() || !continuesReview(shown->context, result.changeTree))
        return result;
    const GitChangeContext &context = *result.changeTree.repository;
    result.continuesReview = true;
    LoadedReview &review = result.review;
    review.context = context;

    // The guess holds when the stamp it took its revisions under is still the repository's and
    // the status named the same files with the same records.
    if (!(guessed && load.workTreeOnly && context == shown->context))
        guessed = loadEntries(request, context,
                              result.changeSetBasis ? result.changeSetBasis->repositoryStamp : QByteArray());
    review.contentIdentities = std::move(guessed->identities);
    result.identityBasis = std::move(guessed->identityBasis);
    result.reloadedFileCount = int(guessed->reloadedFileCount);
    review.entries = std::move(guessed->entries);
    if (context.scope.kind == GitDiffScope::Kind::round) {
        // Kept entries are the round's already and come out alike; the others are made so.
        RoundScope::readMissingTexts(review.entries, context);
        RoundScope::Applied applied =
            RoundScope::apply(std::move(review.entries), context.scope.roundNumber(),
                              RoundScope::load(request.rootUrl, context));
        review.entries = std::move(applied.entries);
        review.roundFiles = std::move(applied.files);
    }
    const EntryReuse::Plan &plan = guessed->plan;
    // A kept entry has the identity it had, so its fingerprint is the one it had (unless a full
    // load had to stand in for the merge and made another entry of the file).
    review.patchFingerprints.reserve(review.entries.size());
    for (const ChangeSetDocument::Entry &entry : review.entries) {
        const QString &path = entry.file.path;
        const auto reused = plan.reused.constFind(path);
        const auto kept = shown->patchFingerprints.constFind(path);
        const bool same =
            reused != plan.reused.cend() && kept != shown->patchFingerprints.cend() && *reused == entry;
        review.patchFingerprints.insert(
            path,
            same ? *kept : ReviewedFiles::patchFingerprint(entry, review.contentIdentities.value(path)));
    }
    // A binary file's patch stays the same line when its content changes; its fingerprint does not.
    result.changesEntries = review.entries != shown->entries
                            || review.patchFingerprints != shown->patchFingerprints
                            || review.roundFiles != shown->roundFiles;
    if (!result.changesEntries)
        return result;
    result.changedPaths =
        changedPaths(shown->entries, shown->patchFingerprints, review.entries, review.patchFingerprints);
    review.reviewed = ReviewedFiles::reconcile(review.patchFingerprints, shown->reviewed.collapsedPaths,
                                               shown->reviewed.reviewedFingerprints);
    // What the reader opened stays open; a file that is new to the review may start collapsed.
    review.openedFolded = shown->openedFolded;
    const QSet<QString> collapsed = review.shownCollapsedPaths();
    std::optional<SectionRebuild::Result> edited;
    if (shown->document && shown->document->layout == request.layout)
        edited = SectionRebuild::refreshed(*shown->document, shown->entries, review.entries, collapsed,
                                           request.expansions);
    if (edited) {
        review.document = std::make_shared<const SideBySideDocument>(std::move(edited->document));
        result.documentEdit = edited->rows;
    } else {
        review.document = std::make_shared<const SideBySideDocument>(
            SideBySideDocument::build(review.entries, collapsed, request.layout, true, request.expansions));
    }
    return result;
}

} // namespace ReviewRefresh
