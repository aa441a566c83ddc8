#pragma once

#include "documents/changesetdocument.h"
#include "documents/rowedit.h"
#include "documents/sidebysidedocument.h"
#include "entryreuse.h"
#include "git/gitchangecontext.h"
#include "git/gitchangesetbasis.h"
#include "loadedreview.h"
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
    DiffLayoutMode layout = DiffLayoutMode::unified;
    /// The patches ignore whitespace; the change tree of the result says so too.
    bool ignoresWhitespace = false;
    /// The unchanged lines the reader opened: the new document shows them too.
    ContextExpansions::Map expansions{};
    /// The shown review, when its entries have their texts: the refresh keeps what did not change
    /// of it. Its reviewed files are the collapsed and reviewed ones as the reader left them; its
    /// document, when it is the one on screen, was built from its entries for `layout`: when the
    /// new entries hold the same files, only the rows of those that changed are built again from it.
    std::optional<LoadedReview> shown;
    /// What the previous refresh learned of the repository, to read again only what may have changed.
    std::optional<GitChangeSet::LoadBasis> changeSetBasis;
    EntryReuse::IdentityBasis identityBasis;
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
    /// review below replaces the shown one in place. Otherwise the change tree is published and
    /// loaded the usual way (another branch restores its own collapsed files and position).
    bool continuesReview = false;
    /// The entries or their fingerprints differ from the shown review's; when false nothing
    /// visible needs to change.
    bool changesEntries = false;
    /// When it continues the review: its context, entries, identities and fingerprints; when it
    /// changes the entries also the shown review's collapsed and reviewed files checked against
    /// the new patches, and the document built for them and the request's layout.
    LoadedReview review;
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
/// opened folder, branch, scope and whitespace choice, and there are still files.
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
