#pragma once

#include "documents/changesetdocument.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangecontext.h"
#include "review/entryreuse.h"
#include "review/foldedfiles.h"
#include "review/reviewedfiles.h"
#include "review/roundscope.h"

#include <QList>
#include <QString>
#include <memory>

/// One loaded review: the change set, its entries, what they were made from, and the document
/// built of them. Loads and refreshes build one off the main thread and hand it over whole; it is
/// never changed afterwards.
struct LoadedReview {
    GitChangeContext context;
    QList<ChangeSetDocument::Entry> entries;
    EntryReuse::ContentIdentities contentIdentities; // what each entry was made from, for refreshes
    ReviewedFiles::Fingerprints patchFingerprints;
    ReviewedFiles::Reconciled reviewed; // the reviewed files, checked against the patches
    /// Built from `entries` with the files shownCollapsedPaths gives.
    std::shared_ptr<const SideBySideDocument> document;
    /// Files that started collapsed with a reason (FoldedFiles) and that the reader opened.
    QSet<QString> openedFolded{};
    /// A round's review: which files are unchanged since the round and which are shown as in the
    /// branch scope; empty for other scopes.
    RoundScope::Files roundFiles{};

    /// The reviewed files and the folded ones the reader has not opened.
    QSet<QString> shownCollapsedPaths() const
    {
        return FoldedFiles::shownCollapsed(entries, reviewed.collapsedPaths, openedFolded);
    }

    /// "document:{branch}:{base or worktree}:{scope}:{hash of the files}", followed by ":-w" when
    /// the patches ignore whitespace; the hash is stable within one run only and is never stored.
    static QString documentID(const GitChangeContext &context);
    QString documentID() const { return documentID(context); }
};
