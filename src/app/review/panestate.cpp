/*
 * Keeps what one review pane shows and announces each change. Most setters go through update(),
 * which compares, stores and then emits, so a listener reads the new value and setting an equal
 * one stays silent. Scroll requests, reviews and entry texts follow their own rules, because
 * equality is the wrong test for them. Progress, folded files and round files are not stored: they
 * are worked out from the held review and the path sets on each call.
 */
#include "review/panestate.h"

#include "review/foldedfiles.h"

PaneState::PaneState(QObject *parent)
    : QObject(parent)
{
    // Progress is computed from the collapsed paths, the reviewed fingerprints and the review, so
    // a change of any of them is passed on. A caller that sets two of them in a row causes two
    // signals, the first while the second value is still the old one. entryTextsChanged is left
    // out because new texts leave the patch fingerprints and round files as they were.
    for (auto changed : {&PaneState::collapsedPathsChanged, &PaneState::reviewChanged,
                         &PaneState::reviewedFingerprintsChanged})
        connect(this, changed, this, &PaneState::reviewProgressChanged);
}

ReviewedFiles::Progress PaneState::reviewProgress() const
{
    if (roundFiles().unchanged.isEmpty())
        return ReviewedFiles::progress(patchFingerprints(), m_collapsedPaths, m_reviewedFingerprints);
    // Since a round, only the files that changed are there to be reviewed.
    ReviewedFiles::Fingerprints changed = patchFingerprints();
    // Works on a copy, so the review keeps its full map. With five fingerprints and two of those
    // paths unchanged since the round, progress is counted over three files.
    for (const QString &path : roundFiles().unchanged)
        changed.remove(path);
    return ReviewedFiles::progress(changed, m_collapsedPaths, m_reviewedFingerprints);
}

const QList<ChangeSetDocument::Entry> &PaneState::loadedEntries() const
{
    // Static, so that the returned reference stays valid when there is no review. With a review
    // the reference points into it, so don't keep it across setReview() or setEntryTexts(), which
    // replace that object.
    static const QList<ChangeSetDocument::Entry> none;
    return m_review ? m_review->entries : none;
}

const ReviewedFiles::Fingerprints &PaneState::patchFingerprints() const
{
    static const ReviewedFiles::Fingerprints none;
    return m_review ? m_review->patchFingerprints : none;
}

void PaneState::setLoadState(const LoadState &state)
{
    update(m_loadState, state, &PaneState::loadStateChanged);
}

void PaneState::setSelectionContext(const std::optional<CodeSelectionContext> &selection)
{
    update(m_selectionContext, selection, &PaneState::selectionContextChanged);
}

void PaneState::setScrollRequest(const std::optional<CodeScrollRequest> &request)
{
    // Goes around update() on purpose: asking for the same row twice has to scroll twice, as the
    // reader may have moved in between.
    m_scrollRequest = request;
    emit scrollRequestChanged();
}

void PaneState::requestScroll(int row)
{
    setScrollRequest(CodeScrollRequest::make(row));
}

void PaneState::requestScrollKeeping(int row, int rowsBelowTop)
{
    setScrollRequest(CodeScrollRequest::keeping(row, rowsBelowTop));
}

void PaneState::setReview(const std::optional<LoadedReview> &review, bool textsPending)
{
    std::shared_ptr<LoadedReview> held;
    if (review) {
        held = std::make_shared<LoadedReview>(*review);
        held->document.reset();
        held->reviewed = {};
    }
    // Taken while `held` is still owned here, as it is moved into the member further down.
    std::optional<QString> id = held ? std::optional(held->documentID()) : std::nullopt;
    m_entryTextsPending = textsPending;
    // Entries of a new load are new even when equal (comparing 600 patches buys nothing); a refresh
    // that kept them hands back the very same list.
    const bool changed =
        bool(m_review) != bool(held)
        || (held && (id != m_loadedDocumentID || !held->entries.isSharedWith(m_review->entries)));
    // The comparison above needs the old review and id, so both are replaced only after it. They
    // are replaced even when nothing counts as changed, and both are in place before listeners
    // run. No review followed by none is silent; the same id with an equal but separately built
    // list is announced.
    m_review = std::move(held);
    m_loadedDocumentID = std::move(id);
    if (changed)
        emit reviewChanged();
}

void PaneState::setEntryTexts(const QList<ChangeSetDocument::Entry> &entries, bool stillPending)
{
    if (m_review) {
        // The texts go into a copy that then takes the old review's place, so whoever still holds
        // the pointer from review() sees no entries change under them. Fingerprints, document id
        // and round files carry over.
        auto withTexts = std::make_shared<LoadedReview>(*m_review);
        withTexts->entries = entries;
        m_review = std::move(withTexts);
    }
    m_entryTextsPending = stillPending;
    emit entryTextsChanged();
}

void PaneState::setCollapsedPaths(const QSet<QString> &paths)
{
    update(m_collapsedPaths, paths, &PaneState::collapsedPathsChanged);
}

void PaneState::setContextExpansions(const ContextExpansions::Map &expansions)
{
    update(m_contextExpansions, expansions, &PaneState::contextExpansionsChanged);
}

void PaneState::setViewStateStore(const std::optional<ChangeSetViewStateStore> &store)
{
    update(m_viewStateStore, store, &PaneState::viewStateStoreChanged);
}

void PaneState::setTopDocumentLine(int row)
{
    update(m_topDocumentLine, row, &PaneState::topDocumentLineChanged);
}

void PaneState::setTransientStatus(const std::optional<QString> &status)
{
    update(m_transientStatus, status, &PaneState::transientStatusChanged);
}

void PaneState::setFocusedDocumentRange(const std::optional<RowRange> &range)
{
    update(m_focusedDocumentRange, range, &PaneState::focusedDocumentRangeChanged);
}

void PaneState::setSplitFraction(qreal fraction)
{
    update(m_splitFraction, fraction, &PaneState::splitFractionChanged);
}

void PaneState::setLastPrimarySelection(const std::optional<CodeSelectionContext> &selection)
{
    update(m_lastPrimarySelection, selection, &PaneState::lastPrimarySelectionChanged);
}

void PaneState::setReviewedFingerprints(const QMap<QString, QString> &fingerprints)
{
    update(m_reviewedFingerprints, fingerprints, &PaneState::reviewedFingerprintsChanged);
}

void PaneState::setChangedSinceReviewedPaths(const QSet<QString> &paths)
{
    update(m_changedSinceReviewedPaths, paths, &PaneState::changedSinceReviewedPathsChanged);
}

void PaneState::setOpenedFoldedPaths(const QSet<QString> &paths)
{
    update(m_openedFoldedPaths, paths, &PaneState::openedFoldedPathsChanged);
}

QSet<QString> PaneState::foldedPaths() const
{
    // No signal belongs to this result: it can change with the loaded entries, the collapsed paths
    // or the opened folded paths, so a view that shows it has to follow those.
    return FoldedFiles::folded(loadedEntries(), m_collapsedPaths, m_openedFoldedPaths);
}

QSet<QString> PaneState::shownCollapsedPaths() const
{
    return FoldedFiles::shownCollapsed(loadedEntries(), m_collapsedPaths, m_openedFoldedPaths);
}

void PaneState::setCommentsWithChangedLines(const QSet<QUuid> &ids)
{
    update(m_commentsWithChangedLines, ids, &PaneState::commentsWithChangedLinesChanged);
}

void PaneState::setCommentPlacements(const QHash<QUuid, CommentPlacement::Placement> &placements)
{
    update(m_commentPlacements, placements, &PaneState::commentPlacementsChanged);
}

const CommentPlacement::Placement *PaneState::placement(const QUuid &id) const
{
    // The pointer leads into the hash itself, so use it at once: it does not outlive the next
    // change of the placements.
    const auto found = m_commentPlacements.constFind(id);
    return found == m_commentPlacements.cend() ? nullptr : &*found;
}

const RoundScope::Files &PaneState::roundFiles() const
{
    // Without a review this is empty, which makes reviewProgress() take its path without a round.
    static const RoundScope::Files none;
    return m_review ? m_review->roundFiles : none;
}
