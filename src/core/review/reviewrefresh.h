#pragma once

#include "documents/changesetdocument.h"
#include "documents/rowedit.h"
#include "documents/sidebysidedocument.h"
#include "entryreuse.h"
#include "git/gitchangecontext.h"
#include "git/gitchangesetbasis.h"
#include "reviewedfiles.h"
#include "settings/difflayoutmode.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

/// The review as loaded when a refresh starts: what it may keep, and what the result is built for.
struct ReviewRefreshRequest {
    QString rootUrl;
    GitDiffScope scope;
    std::optional<GitChangeContext> context; // the change set the shown document was loaded from
    QList<ChangeSetDocument::Entry> entries;
    EntryReuse::ContentIdentities contentIdentities;
    /// What the previous refresh learned of the repository, to read again only what may have changed.
    std::optional<GitChangeSet::LoadBasis> changeSetBasis;
    EntryReuse::IdentityBasis identityBasis;
    ReviewedFiles::Fingerprints patchFingerprints;
    QSet<QString> collapsedPaths;
    QMap<QString, QString> reviewedFingerprints;
    DiffLayoutMode layout = DiffLayoutMode::unified;
    /// The shown document, built from `entries` for `layout`: when the new entries hold the same
    /// files, only the rows of those that changed are built again from it.
    std::shared_ptr<const SideBySideDocument> document;
};

/// What a refresh found. The change tree always; the rest only when it continues the shown review.
struct ReviewRefreshResult {
    GitChangeLoadResult changeTree;
    /// For the next refresh, whether or not this one continues the review.
    std::optional<GitChangeSet::LoadBasis> changeSetBasis;
    EntryReuse::IdentityBasis identityBasis;
    /// Only the work tree's status was read again (HEAD, refs and configuration were unchanged).
    bool workTreeOnly = false;
    /// The same repository, branch and scope, still with files, and a document was shown: the
    /// entries below replace the shown ones in place. Otherwise the change tree is published and
    /// loaded the usual way (another branch restores its own collapsed files and position).
    bool continuesReview = false;
    /// The entries or their fingerprints differ from the request's; when false nothing visible
    /// needs to change.
    bool changesEntries = false;
    QList<ChangeSetDocument::Entry> entries;
    EntryReuse::ContentIdentities contentIdentities;
    ReviewedFiles::Fingerprints patchFingerprints;
    /// The request's collapsed and reviewed files checked against the new patches.
    ReviewedFiles::Reconciled reviewed;
    /// Built for the request's layout and the reconciled collapsed files.
    std::shared_ptr<const SideBySideDocument> document;
    /// When the document was made from the request's by building some files' rows again: the rows
    /// in which the two differ.
    std::optional<RowEdit> documentEdit;
    /// Files whose patch is new, changed or gone, in the new change set's order, gone ones last.
    QStringList changedPaths;
    /// How many files were diffed again (the others kept their entries).
    int reloadedFileCount = 0;
};

/// Bringing a shown review up to date with the repository. Pure functions, except the blocking
/// refresh, which runs Git and reads the work tree.
namespace ReviewRefresh {

/// True when the change tree is the same review as the one the context shows: same repository,
/// opened folder, branch and scope, and there are still files.
bool continuesReview(const GitChangeContext &shown, const GitChangeLoadResult &changeTree);
/// The files whose patch differs, appeared or went: the new entries' order, then the gone ones in
/// the old order.
QStringList changedPaths(const QList<ChangeSetDocument::Entry> &before,
                         const ReviewedFiles::Fingerprints &beforeFingerprints,
                         const QList<ChangeSetDocument::Entry> &after,
                         const ReviewedFiles::Fingerprints &afterFingerprints);
/// Loads the change set again and, when it continues the review, the entries of the files that
/// changed, reusing the others. Blocking: never call it on the main thread.
ReviewRefreshResult refresh(const ReviewRefreshRequest &request);

} // namespace ReviewRefresh
