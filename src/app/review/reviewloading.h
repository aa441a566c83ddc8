#pragma once

#include "documents/changesetdocument.h"
#include "documents/sidebysidedocument.h"
#include "review/entryreuse.h"
#include "review/reviewedfiles.h"
#include "settings/changesetviewstate.h"
#include "settings/changesetviewstatestore.h"
#include "settings/difflayoutmode.h"
#include "shell/appstate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

/// Everything one load of a review hands to the pane at once, built off the main thread and never
/// changed afterwards.
struct ReviewSnapshot {
    QString loadKey;    // the load key of the change tree it was loaded for
    QString documentID; // identity of the change set (equal to the load key of a loaded tree)
    ChangeSetViewStateStore viewStateStore;
    QList<ChangeSetDocument::Entry> entries;
    ChangeSetViewState storedViewState;
    QSet<QString> collapsedPaths; // the stored ones that are still files of the change set, and reviewed
    std::shared_ptr<const SideBySideDocument> document;
    std::optional<int> restoreRow; // where to scroll to bring the reader back; absent: nowhere
    EntryReuse::ContentIdentities contentIdentities; // what each entry was made from, for refreshes
    ReviewedFiles::Fingerprints patchFingerprints;
    ReviewedFiles::Reconciled reviewed; // the stored reviewed files, checked against the patches
    /// The entries hold their patches only; the same entries with their file texts follow.
    bool textsPending = false;
};

/// Deciding what the review pane loads and building what it shows. Pure functions, except the
/// blocking loadSnapshot, which runs Git and reads the stored view state.
namespace ReviewLoading {

/// Shown for a change set without files.
QString noChangedFilesMessage();
/// What the pane says of a folder it cannot review: for a folder in no repository, "No Git
/// repository found in {folder}." with the folder as a person reads it ("~/…"); any other reason
/// (a refusal, an unknown commit) as it is.
QString notRepositoryMessage(const QString &rootUrl, const QString &message);

/// "document:{branch}:{base or worktree}:{scope}:{hash of the files}"; the hash is stable within
/// one run only and is never stored.
QString documentID(const GitChangeContext &context);
/// "no-git", "waiting" or the document id of the loaded change set.
QString loadKey(const AppState::ChangeTreeState &changeTree);

/// What the pane does with a change tree.
struct Plan {
    enum class Kind {
        showMessage,  // show `message` instead of a document
        showLoading,  // show the loading indicator
        keepDocument, // the document on screen already shows this change set
        load          // load the change set in the background
    };

    Kind kind = Kind::showLoading;
    QString message;                                       // Kind::showMessage
    std::optional<ChangeSetViewStateStore> viewStateStore; // every loaded change tree names its store

    bool operator==(const Plan &) const = default;
};

/// The plan for the change tree, given the identity of the entries the pane holds.
Plan plan(const QString &rootUrl, const AppState::ChangeTreeState &changeTree,
          const std::optional<QString> &loadedDocumentID, bool hasLoadedEntries);

/// The stored collapsed paths that are still files of the entries.
QSet<QString> restoredCollapsedPaths(const QList<ChangeSetDocument::Entry> &entries,
                                     const ChangeSetViewState &stored);
/// The row that brings the reader back: the stored anchor within its file, else the first file.
std::optional<int> restoreRow(const SideBySideDocument &document, const ChangeSetViewState &stored);
/// The snapshot of loaded entries and a stored view state; `identities` are the content
/// identities the entries were loaded for (none: a refresh loads every file again).
ReviewSnapshot buildSnapshot(const GitChangeContext &context, const ChangeSetViewStateStore &store,
                             QList<ChangeSetDocument::Entry> entries, const ChangeSetViewState &stored,
                             DiffLayoutMode layout, const EntryReuse::ContentIdentities &identities = {});
/// Receives a snapshot whose texts are pending, on the loading thread.
using DocumentReady = std::function<void(const ReviewSnapshot &)>;
/// Loads the entries and the stored view state and builds the snapshot. The document needs the
/// patches only: it is built as soon as they are loaded and, when `documentReady` is given, handed
/// to it then, before the file texts are read; then once more with the texts of the files in view,
/// read first. Blocking: never call it on the main thread.
ReviewSnapshot loadSnapshot(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout,
                            const DocumentReady &documentReady = {});

} // namespace ReviewLoading
