#pragma once

#include "documents/sidebysidedocument.h"
#include "review/loadedreview.h"
#include "settings/changesetviewstate.h"
#include "settings/changesetviewstatestore.h"
#include "settings/difflayoutmode.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

/// A review as one load brings it: the loaded review with the view state stored for it and where
/// that brings the reader back. Built off the main thread and never changed afterwards.
struct ReviewSnapshot {
    LoadedReview review;
    ChangeSetViewStateStore viewStateStore;
    ChangeSetViewState storedViewState;
    std::optional<int> restoreRow; // where to scroll to bring the reader back; absent: nowhere
    /// The entries hold their patches only; the same entries with their file texts follow.
    bool textsPending = false;

    /// The store of a scope's view state: each scope remembers its own collapsed files and place,
    /// so that one commit's review does not replace the branch's.
    static ChangeSetViewStateStore viewStateStoreFor(const QString &rootUrl, const GitChangeContext &context);
    /// The stored collapsed paths that are still files of the entries.
    static QSet<QString> restoredCollapsedPaths(const QList<ChangeSetDocument::Entry> &entries,
                                                const ChangeSetViewState &stored);
    /// The row that brings the reader back: the stored anchor within its file, else the first file.
    static std::optional<int> rowToRestore(const SideBySideDocument &document,
                                           const ChangeSetViewState &stored);
    /// The snapshot of loaded entries and a stored view state; `identities` are the content
    /// identities the entries were loaded for (none: a refresh loads every file again).
    static ReviewSnapshot build(const GitChangeContext &context, const ChangeSetViewStateStore &store,
                                QList<ChangeSetDocument::Entry> entries, const ChangeSetViewState &stored,
                                DiffLayoutMode layout, const EntryReuse::ContentIdentities &identities = {},
                                const RoundScope::Files &roundFiles = {});
    /// Receives a snapshot whose texts are pending, on the loading thread.
    using DocumentReady = std::function<void(const ReviewSnapshot &)>;
    /// Loads the entries and the stored view state and builds the snapshot. The document needs the
    /// patches only: it is built as soon as they are loaded and, when `documentReady` is given,
    /// handed to it then, before the file texts are read; then once more with the texts of the
    /// files in view, read first. A round's review needs every text for its patches: it is built
    /// once, with them. The caller waits for saves of the view state still queued.
    /// Blocking: never call it on the main thread.
    static ReviewSnapshot load(const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout,
                               const DocumentReady &documentReady = {});
};
