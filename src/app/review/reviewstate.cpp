/*
 * Holds the state of one review and announces its changes by signals. Setters pass their member,
 * the new value and the matching signal to update(), except for scroll requests and entries, which
 * are stored and emitted unconditionally. Review progress is not stored: reviewProgress() computes
 * it from the patch fingerprints, the collapsed paths and the reviewed fingerprints, and the
 * constructor chains the signals of these three to reviewProgressChanged.
 */
#include "review/reviewstate.h"

ReviewState::ReviewState(QObject *parent)
    : QObject(parent)
{
    // This list has to match the arguments of reviewProgress(): an input missing here would change
    // the progress without telling its listeners. Changing all three inputs in turn can announce
    // progress three times, the first two with only part of the new values in place.
    for (auto changed : {&ReviewState::collapsedPathsChanged, &ReviewState::patchFingerprintsChanged,
                         &ReviewState::reviewedFingerprintsChanged})
        connect(this, changed, this, &ReviewState::reviewProgressChanged);
}

ReviewedFiles::Progress ReviewState::reviewProgress() const
{
    return ReviewedFiles::progress(m_patchFingerprints, m_collapsedPaths, m_reviewedFingerprints);
}

void ReviewState::setLoadState(const LoadState &state)
{
    update(m_loadState, state, &ReviewState::loadStateChanged);
}

void ReviewState::setSelectionContext(const std::optional<CodeSelectionContext> &selection)
{
    update(m_selectionContext, selection, &ReviewState::selectionContextChanged);
}

void ReviewState::setScrollRequest(const std::optional<CodeScrollRequest> &request)
{
    // A request is an event more than a value: calling requestScroll(40) twice emits twice, so the
    // second call can bring the reader back to row 40 after they scrolled away.
    m_scrollRequest = request;
    emit scrollRequestChanged();
}

void ReviewState::requestScroll(int row)
{
    setScrollRequest(CodeScrollRequest::make(row));
}

void ReviewState::requestScrollKeeping(int row, int rowsBelowTop)
{
    setScrollRequest(CodeScrollRequest::keeping(row, rowsBelowTop));
}

void ReviewState::setLoadedEntries(const QList<ChangeSetDocument::Entry> &entries, bool textsPending)
{
    // Entries of a new load are new even when equal; comparing 600 patches buys nothing.
    m_loadedEntries = entries;
    // The list and its pending flag are both set before the signal, so a directly connected slot
    // reads a matching pair.
    m_entryTextsPending = textsPending;
    emit loadedEntriesChanged();
}

void ReviewState::setEntryTexts(const QList<ChangeSetDocument::Entry> &entries, bool stillPending)
{
    // This replaces the whole list, so the caller passes every entry, not just those whose texts
    // arrived. The separate signal lets listeners tell arriving texts from a new load.
    m_loadedEntries = entries;
    m_entryTextsPending = stillPending;
    emit entryTextsChanged();
}

void ReviewState::setLoadedDocumentID(const std::optional<QString> &id)
{
    update(m_loadedDocumentID, id, &ReviewState::loadedDocumentIDChanged);
}

void ReviewState::setCollapsedPaths(const QSet<QString> &paths)
{
    update(m_collapsedPaths, paths, &ReviewState::collapsedPathsChanged);
}

void ReviewState::setViewStateStore(const std::optional<ChangeSetViewStateStore> &store)
{
    update(m_viewStateStore, store, &ReviewState::viewStateStoreChanged);
}

void ReviewState::setTopDocumentLine(int row)
{
    update(m_topDocumentLine, row, &ReviewState::topDocumentLineChanged);
}

void ReviewState::setTransientStatus(const std::optional<QString> &status)
{
    update(m_transientStatus, status, &ReviewState::transientStatusChanged);
}

void ReviewState::setFocusedDocumentRange(const std::optional<RowRange> &range)
{
    update(m_focusedDocumentRange, range, &ReviewState::focusedDocumentRangeChanged);
}

void ReviewState::setSplitFraction(qreal fraction)
{
    update(m_splitFraction, fraction, &ReviewState::splitFractionChanged);
}

void ReviewState::setLastPrimarySelection(const std::optional<CodeSelectionContext> &selection)
{
    update(m_lastPrimarySelection, selection, &ReviewState::lastPrimarySelectionChanged);
}

void ReviewState::setPatchFingerprints(const ReviewedFiles::Fingerprints &fingerprints)
{
    update(m_patchFingerprints, fingerprints, &ReviewState::patchFingerprintsChanged);
}

void ReviewState::setReviewedFingerprints(const QMap<QString, QString> &fingerprints)
{
    update(m_reviewedFingerprints, fingerprints, &ReviewState::reviewedFingerprintsChanged);
}

void ReviewState::setChangedSinceReviewedPaths(const QSet<QString> &paths)
{
    // These paths are not an input of reviewProgress(), so their signal is not chained to
    // reviewProgressChanged.
    update(m_changedSinceReviewedPaths, paths, &ReviewState::changedSinceReviewedPathsChanged);
}

void ReviewState::setCommentsWithChangedLines(const QSet<QUuid> &ids)
{
    update(m_commentsWithChangedLines, ids, &ReviewState::commentsWithChangedLinesChanged);
}
