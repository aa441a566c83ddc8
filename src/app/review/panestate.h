#pragma once

#include "codeview/codescrollrequest.h"
#include "codeview/codeselectioncontext.h"
#include "documents/changesetdocument.h"
#include "documents/rowedit.h"
#include "documents/sidebysidedocument.h"
#include "review/commentplacement.h"
#include "review/loadedreview.h"
#include "review/reviewedfiles.h"
#include "review/roundscope.h"
#include "settings/changesetviewstatestore.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <utility>

/// The state of one review pane, and nothing else: what it shows, where the reader is, what is
/// collapsed, selected and focused. Every property has its own change signal, emitted only
/// when the value really changes. The objects that load, navigate and comment write it; the
/// widgets read it. Main thread only.
class PaneState : public QObject {
    Q_OBJECT

public:
    /// What the pane shows in place of (or as) its document.
    struct LoadState {
        enum class Kind { document, message, empty, loading };

        Kind kind = Kind::empty;
        QString message;                                    // Kind::message
        std::shared_ptr<const SideBySideDocument> document; // Kind::document; never changed once shown
        /// Kind::document: when it was made from the document shown just before it by building the
        /// rows of some files again (a collapse or an expansion, or a refresh that changed some
        /// files' patches), the rows in which the two differ; the views replace those rows only.
        std::optional<RowEdit> fromPrevious;
        bool offersBaseChoice = false; // Kind::message: the base picker is the way on

        static LoadState makeDocument(std::shared_ptr<const SideBySideDocument> document,
                                      std::optional<RowEdit> fromPrevious = std::nullopt)
        {
            return {Kind::document, {}, std::move(document), fromPrevious};
        }
        static LoadState makeMessage(QString message, bool offersBaseChoice = false)
        {
            return {Kind::message, std::move(message), {}, {}, offersBaseChoice};
        }
        static LoadState empty() { return {}; }
        static LoadState loading() { return {Kind::loading, {}, {}, {}}; }

        /// The document while one is shown, otherwise null.
        const SideBySideDocument *shownDocument() const
        {
            return kind == Kind::document ? document.get() : nullptr;
        }

        // Documents compare by identity: a rebuilt document is a new one even with equal rows.
        bool operator==(const LoadState &) const = default;
    };

    /// The split starts in the middle.
    static constexpr qreal defaultSplitFraction = 0.5;

    explicit PaneState(QObject *parent = nullptr);

    const LoadState &loadState() const { return m_loadState; }
    /// The shown document, or null.
    const SideBySideDocument *document() const { return m_loadState.shownDocument(); }
    const std::optional<CodeSelectionContext> &selectionContext() const { return m_selectionContext; }
    const std::optional<CodeScrollRequest> &scrollRequest() const { return m_scrollRequest; }
    /// The loaded review the pane shows: its change set, entries and what they were made from, or
    /// null. Held without its document, which travels in loadState() and is rebuilt as files
    /// collapse, and without its reviewed files, which the reader changes (collapsedPaths() and
    /// the fingerprints below).
    const std::shared_ptr<const LoadedReview> &review() const { return m_review; }
    /// The entries of review(), or none.
    const QList<ChangeSetDocument::Entry> &loadedEntries() const;
    /// True while the loaded entries hold their patches only: their file texts are still being read.
    bool entryTextsPending() const { return m_entryTextsPending; }
    /// The document id of review(), or none.
    const std::optional<QString> &loadedDocumentID() const { return m_loadedDocumentID; }
    const QSet<QString> &collapsedPaths() const { return m_collapsedPaths; }
    /// The unchanged lines the reader opened between hunks, or whole files, by path.
    const ContextExpansions::Map &contextExpansions() const { return m_contextExpansions; }
    const std::optional<ChangeSetViewStateStore> &viewStateStore() const { return m_viewStateStore; }
    int topDocumentLine() const { return m_topDocumentLine; }
    const std::optional<QString> &transientStatus() const { return m_transientStatus; }
    const std::optional<RowRange> &focusedDocumentRange() const { return m_focusedDocumentRange; }
    qreal splitFraction() const { return m_splitFraction; }
    const std::optional<CodeSelectionContext> &lastPrimarySelection() const { return m_lastPrimarySelection; }
    /// The fingerprint of every loaded file's patch, by path (of review()).
    const ReviewedFiles::Fingerprints &patchFingerprints() const;
    /// path → the fingerprint of the patch the reader collapsed (reviewed).
    const QMap<QString, QString> &reviewedFingerprints() const { return m_reviewedFingerprints; }
    /// Files reviewed before whose patch has changed since: open, with a "Changed since reviewed"
    /// badge on their header until they are collapsed again.
    const QSet<QString> &changedSinceReviewedPaths() const { return m_changedSinceReviewedPaths; }
    /// Files that started collapsed with a reason a reader skims them (FoldedFiles) and that the
    /// reader opened in this review: they stay open.
    const QSet<QString> &openedFoldedPaths() const { return m_openedFoldedPaths; }
    /// The files that start collapsed without being reviewed and are still collapsed.
    QSet<QString> foldedPaths() const;
    /// What the document shows collapsed: the reviewed files and the folded ones.
    QSet<QString> shownCollapsedPaths() const;
    /// How many files of the review are collapsed with their reviewed patch unchanged.
    ReviewedFiles::Progress reviewProgress() const;
    /// Comments whose lines read differently now than when they were written: placed, but not
    /// unchanged.
    const QSet<QUuid> &commentsWithChangedLines() const { return m_commentsWithChangedLines; }
    /// Where each comment on the review document stands in the files as they are now, by id; a
    /// comment not yet placed has none.
    const QHash<QUuid, CommentPlacement::Placement> &commentPlacements() const { return m_commentPlacements; }
    /// The placement of the comment, or null.
    const CommentPlacement::Placement *placement(const QUuid &id) const;
    /// A round's review: how its files stand since the round (of review()); empty for other scopes.
    const RoundScope::Files &roundFiles() const;

    void setLoadState(const LoadState &state);
    void setSelectionContext(const std::optional<CodeSelectionContext> &selection);
    /// Always publishes: each request has a fresh id.
    void setScrollRequest(const std::optional<CodeScrollRequest> &request);
    /// A new request with a fresh id to bring the row to the top.
    void requestScroll(int row);
    /// A new request with a fresh id to show the row `rowsBelowTop` rows below the first visible
    /// one: where the reader saw what it shows before the document changed.
    void requestScrollKeeping(int row, int rowsBelowTop);
    /// A review of a load or a refresh, or null for none; its document and reviewed files are
    /// dropped (see review()).
    void setReview(const std::optional<LoadedReview> &review, bool textsPending = false);
    /// The loaded entries again, now with texts (of some files while `stillPending`): the same
    /// files with the same patches.
    void setEntryTexts(const QList<ChangeSetDocument::Entry> &entries, bool stillPending = false);
    void setCollapsedPaths(const QSet<QString> &paths);
    void setContextExpansions(const ContextExpansions::Map &expansions);
    void setViewStateStore(const std::optional<ChangeSetViewStateStore> &store);
    void setTopDocumentLine(int row);
    void setTransientStatus(const std::optional<QString> &status);
    void setFocusedDocumentRange(const std::optional<RowRange> &range);
    void setSplitFraction(qreal fraction);
    void setLastPrimarySelection(const std::optional<CodeSelectionContext> &selection);
    void setReviewedFingerprints(const QMap<QString, QString> &fingerprints);
    void setChangedSinceReviewedPaths(const QSet<QString> &paths);
    void setOpenedFoldedPaths(const QSet<QString> &paths);
    void setCommentsWithChangedLines(const QSet<QUuid> &ids);
    void setCommentPlacements(const QHash<QUuid, CommentPlacement::Placement> &placements);

signals:
    void loadStateChanged();
    void selectionContextChanged();
    void scrollRequestChanged();
    /// A new review (or none): its change set, entries or fingerprints differ from the one before.
    void reviewChanged();
    /// The loaded entries got texts they were waiting for.
    void entryTextsChanged();
    void collapsedPathsChanged();
    void contextExpansionsChanged();
    void viewStateStoreChanged();
    void topDocumentLineChanged();
    void transientStatusChanged();
    void focusedDocumentRangeChanged();
    void splitFractionChanged();
    void lastPrimarySelectionChanged();
    void reviewedFingerprintsChanged();
    void changedSinceReviewedPathsChanged();
    void openedFoldedPathsChanged();
    /// Emitted whenever what reviewProgress() depends on has changed.
    void reviewProgressChanged();
    void commentsWithChangedLinesChanged();
    void commentPlacementsChanged();

private:
    template <typename Value> void update(Value &field, const Value &value, void (PaneState::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    LoadState m_loadState;
    std::optional<CodeSelectionContext> m_selectionContext;
    std::optional<CodeScrollRequest> m_scrollRequest;
    std::shared_ptr<const LoadedReview> m_review;
    bool m_entryTextsPending = false;
    std::optional<QString> m_loadedDocumentID;
    QSet<QString> m_collapsedPaths;
    ContextExpansions::Map m_contextExpansions;
    std::optional<ChangeSetViewStateStore> m_viewStateStore;
    int m_topDocumentLine = 1;
    std::optional<QString> m_transientStatus;
    std::optional<RowRange> m_focusedDocumentRange;
    qreal m_splitFraction = defaultSplitFraction;
    std::optional<CodeSelectionContext> m_lastPrimarySelection;
    QMap<QString, QString> m_reviewedFingerprints;
    QSet<QString> m_changedSinceReviewedPaths;
    QSet<QString> m_openedFoldedPaths;
    QSet<QUuid> m_commentsWithChangedLines;
    QHash<QUuid, CommentPlacement::Placement> m_commentPlacements;
};
