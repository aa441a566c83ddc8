#pragma once

#include "documents/changesetdocument.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangecontext.h"
#include "review/entryreuse.h"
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
    /// Built from `entries` with the reconciled collapsed files.
    std::shared_ptr<const SideBySideDocument> document;
    /// A round's review: which files are unchanged since the round and which are shown as in the
    /// branch scope; empty for other scopes.
    RoundScope::Files roundFiles{};

    /// "document:{branch}:{base or worktree}:{scope}:{hash of the files}"; the hash is stable
    /// within one run only and is never stored.
    static QString documentID(const GitChangeContext &context);
    QString documentID() const { return documentID(context); }
};
