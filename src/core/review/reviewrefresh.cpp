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
           && context.scope == shown.scope && !context.files.isEmpty();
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
    LoadedEntries loaded;
    loaded.identityBasis = request.identityBasis;
    // Identities first: a file saved while its entry loads then differs at the next refresh.
    loaded.identities = EntryReuse::contentIdentities(context, repositoryStamp, loaded.identityBasis);
    loaded.plan = EntryReuse::plan(request.entries, request.contentIdentities, context, loaded.identities);
    loaded.reloadedFileCount = loaded.plan.toLoad.size();
    // A file edited in the work tree has the old version it had: only its patch and new text
    // are read again.
    loaded.entries =
        EntryReuse::load(context, loaded.plan, loaded.identityBasis.diffBase,
                         EntryReuse::knownOldTexts(request.entries, request.identityBasis.oldSides, context,
                                                   loaded.identityBasis.oldSides));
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
    const bool guessing = request.context && !request.entries.isEmpty() && request.changeSetBasis
                          && request.changeSetBasis->context == *request.context
                          && !known.repositoryStamp.isEmpty()
                          && known.repositoryStamp == request.changeSetBasis->repositoryStamp
                          && known.scope == request.context->scope
                          && known.baseRef == request.context->baseRef && known.revisionIds;
    std::optional<ParallelTask<LoadedEntries>> guess;
    if (guessing)
        guess.emplace([&request] {
            return loadEntries(request, *request.context, request.changeSetBasis->repositoryStamp);
        });
    GitChangeSet::FollowingLoad load =
        GitChangeSet::loadFollowing(request.rootUrl, request.scope, request.changeSetBasis);
    std::optional<LoadedEntries> guessed;
    if (guess)
        guessed = guess->get();
    result.changeTree = std::move(load.result);
    result.changeSetBasis = std::move(load.basis);
    result.workTreeOnly = load.workTreeOnly;
    result.identityBasis = request.identityBasis;
    if (!request.context || request.entries.isEmpty()
        || !continuesReview(*request.context, result.changeTree))
        return result;
    const GitChangeContext &context = *result.changeTree.repository;
    result.continuesReview = true;

    // The guess holds when the stamp it took its revisions under is still the repository's and
    // the status named the same files with the same records.
    if (!(guessed && load.workTreeOnly && context == *request.context))
        guessed = loadEntries(request, context,
                              result.changeSetBasis ? result.changeSetBasis->repositoryStamp : QByteArray());
    result.contentIdentities = std::move(guessed->identities);
    result.identityBasis = std::move(guessed->identityBasis);
    result.reloadedFileCount = int(guessed->reloadedFileCount);
    result.entries = std::move(guessed->entries);
    const EntryReuse::Plan &plan = guessed->plan;
    // A kept entry has the identity it had, so its fingerprint is the one it had (unless a full
    // load had to stand in for the merge and made another entry of the file).
    result.patchFingerprints.reserve(result.entries.size());
    for (const ChangeSetDocument::Entry &entry : result.entries) {
        const QString &path = entry.file.path;
        const auto reused = plan.reused.constFind(path);
        const auto kept = request.patchFingerprints.constFind(path);
        const bool same =
            reused != plan.reused.cend() && kept != request.patchFingerprints.cend() && *reused == entry;
        result.patchFingerprints.insert(
            path,
            same ? *kept : ReviewedFiles::patchFingerprint(entry, result.contentIdentities.value(path)));
    }
    // A binary file's patch stays the same line when its content changes; its fingerprint does not.
    result.changesEntries =
        result.entries != request.entries || result.patchFingerprints != request.patchFingerprints;
    if (!result.changesEntries)
        return result;
    result.changedPaths =
        changedPaths(request.entries, request.patchFingerprints, result.entries, result.patchFingerprints);
    result.reviewed = ReviewedFiles::reconcile(result.patchFingerprints, request.collapsedPaths,
                                               request.reviewedFingerprints);
    std::optional<SectionRebuild::Result> edited;
    if (request.document && request.document->layout == request.layout)
        edited = SectionRebuild::refreshed(*request.document, request.entries, result.entries,
                                           result.reviewed.collapsedPaths);
    if (edited) {
        result.document = std::make_shared<const SideBySideDocument>(std::move(edited->document));
        result.documentEdit = edited->rows;
    } else {
        result.document = std::make_shared<const SideBySideDocument>(
            SideBySideDocument::build(result.entries, result.reviewed.collapsedPaths, request.layout));
    }
    return result;
}

} // namespace ReviewRefresh
