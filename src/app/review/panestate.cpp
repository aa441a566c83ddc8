#include "review/panestate.h"

PaneState::PaneState(QObject *parent)
    : QObject(parent)
{
    for (auto changed : {&PaneState::collapsedPathsChanged, &PaneState::patchFingerprintsChanged,
                         &PaneState::reviewedFingerprintsChanged, &PaneState::roundFilesChanged})
        connect(this, changed, this, &PaneState::reviewProgressChanged);
}

ReviewedFiles::Progress PaneState::reviewProgress() const
{
    if (m_roundFiles.unchanged.isEmpty())
        return ReviewedFiles::progress(m_patchFingerprints, m_collapsedPaths, m_reviewedFingerprints);
    // Since a round, only the files that changed are there to be reviewed.
    ReviewedFiles::Fingerprints changed = m_patchFingerprints;
    for (const QString &path : m_roundFiles.unchanged)
        changed.remove(path);
    return ReviewedFiles::progress(changed, m_collapsedPaths, m_reviewedFingerprints);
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

void PaneState::setLoadedEntries(const QList<ChangeSetDocument::Entry> &entries, bool textsPending)
{
    // Entries of a new load are new even when equal; comparing 600 patches buys nothing.
    m_loadedEntries = entries;
    m_entryTextsPending = textsPending;
    emit loadedEntriesChanged();
}

void PaneState::setEntryTexts(const QList<ChangeSetDocument::Entry> &entries, bool stillPending)
{
    m_loadedEntries = entries;
    m_entryTextsPending = stillPending;
    emit entryTextsChanged();
}

void PaneState::setLoadedDocumentID(const std::optional<QString> &id)
{
    update(m_loadedDocumentID, id, &PaneState::loadedDocumentIDChanged);
}

void PaneState::setCollapsedPaths(const QSet<QString> &paths)
{
    update(m_collapsedPaths, paths, &PaneState::collapsedPathsChanged);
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

void PaneState::setPatchFingerprints(const ReviewedFiles::Fingerprints &fingerprints)
{
    update(m_patchFingerprints, fingerprints, &PaneState::patchFingerprintsChanged);
}

void PaneState::setReviewedFingerprints(const QMap<QString, QString> &fingerprints)
{
    update(m_reviewedFingerprints, fingerprints, &PaneState::reviewedFingerprintsChanged);
}

void PaneState::setChangedSinceReviewedPaths(const QSet<QString> &paths)
{
    update(m_changedSinceReviewedPaths, paths, &PaneState::changedSinceReviewedPathsChanged);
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
    const auto found = m_commentPlacements.constFind(id);
    return found == m_commentPlacements.cend() ? nullptr : &*found;
}

void PaneState::setRoundFiles(const RoundScope::Files &files)
{
    update(m_roundFiles, files, &PaneState::roundFilesChanged);
}
