#include "review/reviewrefresh.h"

#include "documents/sectionrebuild.h"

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

ReviewRefreshResult refresh(const ReviewRefreshRequest &request)
{
    ReviewRefreshResult result;
    GitChangeSet::FollowingLoad load =
        GitChangeSet::loadFollowing(request.rootUrl, request.scope, request.changeSetBasis);
    result.changeTree = std::move(load.result);
    result.changeSetBasis = std::move(load.basis);
    result.workTreeOnly = load.workTreeOnly;
    result.identityBasis = request.identityBasis;
    if (!request.context || request.entries.isEmpty()
        || !continuesReview(*request.context, result.changeTree))
        return result;
    const GitChangeContext &context = *result.changeTree.repository;
    result.continuesReview = true;

    // Identities first: a file saved while its entry loads then differs at the next refresh.
    result.contentIdentities = EntryReuse::contentIdentities(
        context, result.changeSetBasis ? result.changeSetBasis->repositoryStamp : QByteArray(),
        result.identityBasis);
    const EntryReuse::Plan plan =
        EntryReuse::plan(request.entries, request.contentIdentities, context, result.contentIdentities);
    result.reloadedFileCount = int(plan.toLoad.size());
    // A file edited in the work tree has the old version it had: only its patch and new text
    // are read again.
    result.entries =
        EntryReuse::load(context, plan, result.identityBasis.diffBase,
                         EntryReuse::knownOldTexts(request.entries, request.identityBasis.oldSides, context,
                                                   result.identityBasis.oldSides));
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
