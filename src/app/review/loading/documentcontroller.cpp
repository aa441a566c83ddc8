#include "review/loading/documentcontroller.h"

#include "background/backgroundtask.h"
#include "background/viewstatesavequeue.h"
#include "comments/reviewcommentscontroller.h"
#include "documents/documententries.h"
#include "documents/sectionrebuild.h"
#include "review/changes/changejumping.h"
#include "review/comments/documentcomments.h"
#include "review/foldedfiles.h"
#include "review/panestate.h"
#include "review/readingplace.h"
#include "review/reviewprompt.h"
#include "review/reviewround.h"
#include "shell/startupprefetch.h"

#include <QLocale>
#include <algorithm>

namespace {

// The row to ask the code view for so that `row` becomes the first visible one again: the view
// brings a file header to the very top and any other row to the third place, below the sticky
// header bar.
int scrollRowKeepingTop(const SideBySideDocument &document, int row)
{
    const auto isHeader = [&document](int r) {
        return document.column(Side::right).kinds.at(r - 1) == SideBySideDocument::RowKind::fileHeader;
    };
    if (row <= 1 || row > document.rowCount() || isHeader(row))
        return row;
    const int below = row + SideBySideDocument::headerRowCount;
    return below <= document.rowCount() && !isHeader(below) ? below : row;
}

// How many rows below the first visible one the file's header bar is, in the document shown:
// the bar of a file whose header row has scrolled above the top stays pinned at the top.
std::optional<int> headerRowsBelowTop(const SideBySideDocument *shown, const QString &path, int topRow)
{
    const auto section = shown ? shown->sectionForPath(path) : std::nullopt;
    if (!section)
        return std::nullopt;
    return std::max(0, section->headerLine - topRow);
}

// How far below the first visible row the reader reads: a file's header rows at the top are read
// themselves, any other rows there lie under the sticky header bar, and the reader's line is the
// first one below it.
int readerRowsBelowTop(const SideBySideDocument &document, int topRow)
{
    if (topRow < 1 || topRow > document.rowCount())
        return 0;
    const auto section = document.section(topRow);
    if (section && section->headerLine == topRow)
        return 0;
    return std::min(SideBySideDocument::headerRowCount, document.rowCount() - topRow);
}

// The batch's review with the loaded entries in place of the files left out, and its document
// built from the batch's one: the sections of a few files again, of many the whole document.
// Blocking; run off the main thread.
DocumentController::DeferredBatch withLoaded(const DocumentController::DeferredBatch &before,
                                             const QList<ChangeSetDocument::Entry> &loaded,
                                             const QSet<QString> &collapsedPaths,
                                             const ContextExpansions::Map &expansions)
{
    QHash<QString, const ChangeSetDocument::Entry *> byPath;
    for (const ChangeSetDocument::Entry &entry : loaded)
        byPath.insert(entry.file.path, &entry);
    DocumentController::DeferredBatch batch = before;
    batch.rows.reset();
    QList<ChangeSetDocument::Entry> changed;
    for (ChangeSetDocument::Entry &entry : batch.review.entries) {
        if (const ChangeSetDocument::Entry *now = byPath.value(entry.file.path); now && entry.deferred) {
            entry = *now;
            changed.append(entry);
        }
    }
    const ReviewedFiles::Fingerprints fingerprints =
        ReviewedFiles::patchFingerprints(changed, batch.review.contentIdentities);
    for (auto fingerprint = fingerprints.cbegin(); fingerprint != fingerprints.cend(); ++fingerprint)
        batch.review.patchFingerprints.insert(fingerprint.key(), fingerprint.value());
    if (std::optional<SectionRebuild::Result> edited = SectionRebuild::refreshed(
            *before.document, before.review.entries, batch.review.entries, collapsedPaths, expansions)) {
        batch.document = std::make_shared<const SideBySideDocument>(std::move(edited->document));
        batch.rows = std::move(edited->rows);
    } else {
        batch.document = std::make_shared<const SideBySideDocument>(SideBySideDocument::build(
            batch.review.entries, collapsedPaths, before.document->layout, true, expansions));
    }
    batch.changedFiles = int(changed.size());
    batch.loadedFiles += int(loaded.size());
    return batch;
}

/// A document rebuilt for other collapsed files, with the rows in which it differs from the one it
/// was made from; no rows when it was built whole.
struct RebuiltDocument {
    std::shared_ptr<const SideBySideDocument> document;
    std::optional<RowEdit> rows;
};

/// The document that SideBySideDocument::build makes of the entries with `collapsedPaths`, made
/// from `shown`, which was built from the same entries, by building again only the files whose
/// collapse differs where that can be done; none when no file's collapse differs.
RebuiltDocument rebuiltForCollapse(const SideBySideDocument &shown,
                                   const QList<ChangeSetDocument::Entry> &entries,
                                   const QSet<QString> &collapsedPaths,
                                   const ContextExpansions::Map &expansions)
{
    // One file, the usual case; more when the reader toggled another before the first was shown.
    std::optional<SectionRebuild::Result> edited =
        SectionRebuild::rebuilt(shown, entries, collapsedPaths, expansions);
    if (!edited)
        edited = SectionRebuild::refreshed(shown, entries, entries, collapsedPaths, expansions);
    if (edited && edited->rows.removedRows == 0)
        return {};
    if (edited)
        return {std::make_shared<const SideBySideDocument>(std::move(edited->document)), edited->rows};
    return {std::make_shared<const SideBySideDocument>(
                SideBySideDocument::build(entries, collapsedPaths, shown.layout, true, expansions)),
            std::nullopt};
}

// True when a section of the document shows other unchanged lines than the expansions ask for
// (now that its entry has the texts to show them, or no longer does).
bool showsOtherExpansions(const SideBySideDocument &document, const QList<ChangeSetDocument::Entry> &entries,
                          const QSet<QString> &collapsedPaths, const ContextExpansions::Map &expansions)
{
    if (document.sections.size() != entries.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ChangeSetDocument::Entry &entry = entries.at(i);
        if (document.sections.at(i).expansion
            != SectionRebuild::builtExpansion(entry, collapsedPaths.contains(entry.file.path), expansions))
            return true;
    }
    return false;
}

} // namespace

DocumentController::DocumentController(PaneState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_snapshotLoader([](const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout,
                          const ReviewSnapshot::DocumentReady &documentReady) {
        // The window's first review was most likely read while the window was being made.
        if (std::optional<ReviewSnapshot> read =
                StartupPrefetch::takeSnapshot(rootUrl, context, layout, documentReady))
            return std::move(*read);
        return ReviewSnapshot::load(rootUrl, context, layout, documentReady);
    })
    , m_refreshFunction(&ReviewRefresh::refresh)
    , m_deferredLoader([](const GitChangeContext &context, const QList<GitChangedFile> &files) {
        return GitChangeSet::loadDeferredEntries(context, files);
    })
    , m_viewStateSaver(state)
    , m_transientStatus(state)
{
    // A state that cannot be saved is said quietly, in the status line, for as long as it lasts.
    connect(&m_viewStateSaver, &ViewStateSaver::failureChanged, this,
            &DocumentController::showStandingStatus);
}

QString DocumentController::highlighterHeldUpStatus()
{
    return QStringLiteral("Syntax colours unavailable — retrying");
}

void DocumentController::setHighlighterHeldUp(bool isHeldUp)
{
    if (std::exchange(m_highlighterHeldUp, isHeldUp) != isHeldUp)
        showStandingStatus();
}

void DocumentController::showStandingStatus()
{
    // State that cannot be saved matters more than colours that come back by themselves.
    if (const std::optional<QString> &failure = m_viewStateSaver.failure())
        m_transientStatus.setStanding(ViewStateSaver::failureStatus(*failure));
    else if (m_highlighterHeldUp)
        m_transientStatus.setStanding(highlighterHeldUpStatus());
    else
        m_transientStatus.setStanding(std::nullopt);
}

void DocumentController::setComments(ReviewCommentsController *comments)
{
    if (m_comments)
        disconnect(m_comments, nullptr, this, nullptr);
    m_comments = comments;
    if (m_comments)
        connect(m_comments, &ReviewCommentsController::commentsChanged, this,
                &DocumentController::placeNewComments);
    locateComments();
}

void DocumentController::setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree)
{
    m_rootUrl = rootUrl;
    m_changeTree = changeTree;
    const QString key = LoadPlanning::loadKey(changeTree);
    if (m_loadKey == key)
        return;
    m_loadKey = key;
    // The reader's last scroll belongs to the review being left: it is saved to that review's
    // store now, before the store is replaced, and never lands in the next one's.
    if (m_viewStateSaver.isScheduled())
        m_viewStateSaver.saveNow();
    dropRebuild();          // it rebuilds a document that is being replaced
    m_deferredJob.cancel(); // it loads files of the review being replaced
    m_loadsAllDeferred = false;
    m_requestedDeferred.clear();
    m_deferredRestartPending = false;
    m_loadJob.cancel();
    m_refreshJob.cancel(); // it refreshes a review that is being replaced
    load();
}

void DocumentController::load()
{
    // Entries still waiting for their texts, from a load that was given up, are not kept.
    const LoadPlanning::Plan plan =
        LoadPlanning::plan(m_rootUrl, m_changeTree, m_state.loadedDocumentID(),
                           !m_state.loadedEntries().isEmpty() && !m_state.entryTextsPending());
    // The store goes with the entries it remembers: a change set still loading keeps the store of
    // the entries still held (a rebuild meanwhile saves to their store), and gets its own with them.
    if (plan.viewStateStore && plan.kind != LoadPlanning::Plan::Kind::load)
        m_state.setViewStateStore(plan.viewStateStore);
    switch (plan.kind) {
    case LoadPlanning::Plan::Kind::showMessage:
        if (plan.viewStateStore) { // a change set without files forgets the entries it replaces
            m_state.setReview(std::nullopt);
            m_state.setOpenedFoldedPaths({});
            setReviewed({});
            m_identityBasis.oldSides.clear();
            m_document.reset();
            locateComments();
        }
        m_state.setLoadState(PaneState::LoadState::makeMessage(plan.message, plan.offersBaseChoice));
        runPendingRefresh();
        return;
    case LoadPlanning::Plan::Kind::showLoading:
        m_state.setLoadState(PaneState::LoadState::loading());
        return;
    case LoadPlanning::Plan::Kind::keepDocument:
        // The same change set came back (for instance after switching scopes there and back): the
        // document and the reading position stay, and a loading indicator shown meanwhile goes.
        if (!m_state.document()) {
            if (m_document && m_document->layout == m_layout)
                showDocument(m_document, Replacement::loaded);
            else
                rebuildDocument();
        }
        runPendingRefresh();
        return;
    case LoadPlanning::Plan::Kind::load:
        m_state.setLoadState(PaneState::LoadState::loading());
        startLoad();
        return;
    }
}

void DocumentController::startLoad()
{
    m_loadTextsPending = false;
    m_loadJob.start(
        [loader = m_snapshotLoader, rootUrl = m_rootUrl, context = *m_changeTree.context, layout = m_layout,
         this](auto post) {
            // Posted from the job's thread before its result is, so the two arrive in that order;
            // the job, and so this controller, is alive when they do.
            const ReviewSnapshot::DocumentReady documentReady = [post, this](const ReviewSnapshot &snapshot) {
                post([this, snapshot] { receiveLoad(snapshot); });
            };
            // A save of this state may still be queued (the reader came back to the scope right
            // after leaving it): read before it lands, the older state would come back and be
            // saved over it.
            ViewStateSaveQueue::waitForPendingSaves();
            return loader(rootUrl, context, layout, documentReady);
        },
        [this](ReviewSnapshot snapshot) {
            snapshot.textsPending = false;
            receiveLoad(snapshot);
        });
}

void DocumentController::receiveLoad(const ReviewSnapshot &snapshot)
{
    if (snapshot.textsPending) {
        if (std::exchange(m_loadTextsPending, true)) {
            applyTexts(snapshot.review.entries, false);
        } else {
            apply(snapshot);
            emit reviewLoaded();
        }
        return;
    }
    if (std::exchange(m_loadTextsPending, false)) {
        applyTexts(snapshot.review.entries, true);
    } else {
        apply(snapshot);
        emit reviewLoaded();
    }
}

void DocumentController::apply(const ReviewSnapshot &snapshot)
{
    const LoadedReview &review = snapshot.review;
    m_state.setViewStateStore(snapshot.viewStateStore);
    m_state.setReview(review, snapshot.textsPending);
    m_state.setOpenedFoldedPaths(review.openedFolded);
    m_identityBasis.oldSides.clear(); // they were for the entries this load replaces
    setReviewed(review.reviewed);
    // The files' opened lines as the reader left them; they show once the texts are in.
    ContextExpansions::Map expansions;
    for (const ChangeSetDocument::Entry &entry : review.entries) {
        if (const auto found = snapshot.storedViewState.contextExpansions.constFind(entry.file.path);
            found != snapshot.storedViewState.contextExpansions.cend())
            expansions.insert(entry.file.path, *found);
    }
    m_state.setContextExpansions(expansions);
    std::shared_ptr<const SideBySideDocument> document = review.document;
    std::optional<int> restoreRow = snapshot.restoreRow;
    if (!document || document->layout != m_layout) {
        // The layout changed while the entries were loading.
        document = buildDocument();
        restoreRow = ReviewSnapshot::rowToRestore(*document, snapshot.storedViewState);
    }
    m_state.setSelectionContext(std::nullopt);
    // The comments' rows follow the new document (documentReplaced).
    showDocument(document, Replacement::loaded);
    // The stored row was the first visible one; it comes back in the same place.
    if (restoreRow)
        m_state.requestScroll(scrollRowKeepingTop(*document, *restoreRow));
    if (snapshot.textsPending) // the comments' lines are checked and a refresh waits until they come
        return;
    showContextExpansions();
    locateComments();
    runPendingRefresh();
}

void DocumentController::applyTexts(const QList<ChangeSetDocument::Entry> &entries, bool complete)
{
    m_state.setEntryTexts(entries, !complete);
    if (!complete)
        return;
    reloadRequestedDeferred();
    showContextExpansions();
    locateComments();
    runPendingRefresh();
}

void DocumentController::showContextExpansions()
{
    const SideBySideDocument *shown = m_state.document();
    if (!shown || m_state.entryTextsPending() || m_state.loadedEntries().isEmpty())
        return;
    if (showsOtherExpansions(*shown, m_state.loadedEntries(), m_state.shownCollapsedPaths(),
                             m_state.contextExpansions()))
        rebuildDocument();
}

void DocumentController::openGap(const QString &path, int firstOldLine,
                                 ContextExpansions::Direction direction)
{
    setContextExpansions(
        ContextExpansions::opened(m_state.contextExpansions(), path, firstOldLine, direction));
}

void DocumentController::openGapAtDocumentLine(int row, ContextExpansions::Direction direction)
{
    const SideBySideDocument *document = m_state.document();
    if (!document)
        return;
    const std::optional<SideBySideDocument::Gap> gap = document->gapAt(row);
    const std::optional<SideBySideDocument::Section> section = document->section(row);
    if (gap && section)
        openGap(section->file.path, gap->firstOldLine, direction);
}

void DocumentController::setShowsWholeFile(const QString &path, bool wholeFile)
{
    setContextExpansions(ContextExpansions::withWholeFile(m_state.contextExpansions(), path, wholeFile));
}

void DocumentController::setContextExpansions(const ContextExpansions::Map &expansions)
{
    if (expansions == m_state.contextExpansions())
        return;
    // The reader's line stays at its height, whatever opens above it (a whole file's first lines).
    // Held, so that the new document cannot take the old one's place in memory.
    const std::shared_ptr<const SideBySideDocument> old =
        m_state.document() && m_state.document() == m_document.get() ? m_document : nullptr;
    const int top = m_state.topDocumentLine();
    const int readAt = old ? readerRowsBelowTop(*old, top) : 0;
    const std::optional<ReadingPlace> place = old ? ReadingPlace::capture(*old, top + readAt) : std::nullopt;
    m_state.setContextExpansions(expansions);
    showContextExpansions();
    const SideBySideDocument *shown = m_state.document();
    if (shown && old && shown != old.get()) {
        if (const std::optional<int> row = place ? place->row(*shown) : std::nullopt) {
            m_state.setTopDocumentLine(std::max(1, *row - readAt));
            m_state.requestScrollKeeping(*row, readAt);
        }
    }
    m_viewStateSaver.saveNow();
}

void DocumentController::setReviewed(const ReviewedFiles::Reconciled &reviewed)
{
    m_state.setReviewedFingerprints(reviewed.reviewedFingerprints);
    m_state.setChangedSinceReviewedPaths(reviewed.changedSinceReviewed);
    m_state.setCollapsedPaths(reviewed.collapsedPaths);
}

void DocumentController::refresh(const std::optional<GitDiffScope> &scope)
{
    if (scope)
        m_refreshScope = scope;
    if (m_rootUrl.isEmpty())
        return;
    // A running load or refresh may have read the repository before the change: one more follows.
    if (m_loadJob.isRunning() || m_refreshJob.isRunning()
        || m_changeTree.kind == AppState::ChangeTreeState::Kind::loading) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    const std::optional<GitChangeContext> &context = m_changeTree.context;
    ReviewRefreshRequest request{
        .rootUrl = m_rootUrl,
        .scope = m_refreshScope.value_or(context ? context->scope : GitDiffScope::branch()),
        .layout = m_layout,
        .ignoresWhitespace = context && context->ignoresWhitespace,
        .expansions = m_state.contextExpansions(),
        .shown = std::nullopt,
        .changeSetBasis = m_changeSetBasis,
        .identityBasis = {},
    };
    // Entries without their texts (their load was given up) cannot be kept: all load again.
    if (m_state.document() && context && m_state.review() && !m_state.loadedEntries().isEmpty()
        && !m_state.entryTextsPending()) {
        LoadedReview shown = *m_state.review();
        shown.context = *context;
        shown.reviewed = {m_state.collapsedPaths(), m_state.reviewedFingerprints(),
                          m_state.changedSinceReviewedPaths()};
        shown.document = m_state.document() == m_document.get() ? m_document : nullptr;
        shown.openedFolded = m_state.openedFoldedPaths();
        request.shown = std::move(shown);
        request.identityBasis = m_identityBasis;
    }
    m_refreshedFrom = request.shown;
    m_refreshJob.start([function = m_refreshFunction, request](auto) { return function(request); },
                       [this](const ReviewRefreshResult &result) {
                           applyRefresh(result);
                           emit refreshed(result);
                       });
}

void DocumentController::runPendingRefresh()
{
    if (m_refreshPending)
        refresh();
}

void DocumentController::applyRefresh(const ReviewRefreshResult &result)
{
    // What the repository was like is worth keeping even when the review is replaced.
    m_changeSetBasis = result.changeSetBasis;
    m_identityBasis = result.identityBasis;
    const std::shared_ptr<const SideBySideDocument> old = m_state.document() ? m_document : nullptr;
    // What the refresh was asked for; let go at the end, with the document it holds.
    const std::optional<LoadedReview> from = std::exchange(m_refreshedFrom, std::nullopt);
    const bool continues = result.continuesReview && old && from && m_changeTree.context
                           && ReviewRefresh::continuesReview(*m_changeTree.context, result.changeTree);
    if (!continues) {
        m_identityBasis.oldSides.clear(); // they describe entries that are not shown
        emit changeTreeRefreshed(result.changeTree);
        runPendingRefresh();
        return;
    }

    // The new change set is this review's from now on, so that publishing it loads nothing.
    const GitChangeContext &context = *result.changeTree.repository;
    m_changeTree = AppState::ChangeTreeState::loaded(context);
    m_loadKey = LoadPlanning::loadKey(m_changeTree);
    const LoadedReview &review = result.review;
    if (!result.changesEntries) { // the same entries, of a change set that moved on
        LoadedReview same = *m_state.review();
        same.context = context;
        same.contentIdentities = review.contentIdentities;
        m_state.setReview(same);
    } else {
        const std::optional<ReadingPlace> place = ReadingPlace::capture(*old, m_state.topDocumentLine());
        const QMap<QString, QString> reviewedBefore = m_state.reviewedFingerprints();
        const QSet<QString> collapsedBefore = m_state.collapsedPaths();
        const QSet<QString> openedBefore = m_state.openedFoldedPaths();

        m_state.setReview(review);
        std::shared_ptr<const SideBySideDocument> document = review.document;
        const bool sameBasis = from->reviewed.collapsedPaths == collapsedBefore
                               && from->reviewed.reviewedFingerprints == reviewedBefore
                               && from->openedFolded == openedBefore;
        if (sameBasis) {
            setReviewed(review.reviewed);
        } else { // the reader collapsed or expanded a file while the refresh ran
            setReviewed(ReviewedFiles::reconcile(review.patchFingerprints, collapsedBefore, reviewedBefore));
            document.reset();
        }
        if (!document || document->layout != m_layout)
            document = buildDocument();
        // Made from the shown document by building some files' rows again: the views replace
        // those rows only.
        const bool edits = document == review.document && result.documentEdit && from->document == old;
        // The selection, the selected comment and the draft follow it (documentReplaced).
        showDocument(document, Replacement::refreshed, edits ? result.documentEdit : std::nullopt);
        if (place) {
            if (const std::optional<int> row = place->row(*document)) {
                m_state.setTopDocumentLine(*row);
                m_state.requestScroll(scrollRowKeepingTop(*document, *row));
            }
        }
        // The opened lines stay opened, taken from the new texts.
        showContextExpansions();
        locateComments();
        if (m_state.collapsedPaths() != collapsedBefore || m_state.reviewedFingerprints() != reviewedBefore)
            m_viewStateSaver.saveNow();
        reloadRequestedDeferred();
    }
    emit refreshApplied(result.changedPaths);
    emit changeTreeRefreshed(result.changeTree);
    runPendingRefresh();
}

namespace {

// More comments without a placement than this are placed in the background.
constexpr int maxPlacedAtOnce = 8;

// Whether two versions of a comment are placed alike: its status, body and thread do not matter.
bool placesAlike(const ReviewComment &a, const ReviewComment &b)
{
    return a.filePath == b.filePath && a.origin == b.origin && a.startLine == b.startLine
           && a.endLine == b.endLine && a.codeText == b.codeText && a.anchor == b.anchor;
}

} // namespace

void DocumentController::locateComments()
{
    updateCurrentTexts();
    if (!m_comments || m_state.loadedEntries().isEmpty() || m_state.entryTextsPending()) {
        m_locateJob.cancel();
        setPlacements({});
        return;
    }
    // Until the new placements come, comments keep theirs (a marker does not jump back to where it
    // was written and forth again); only new ones are placed now.
    placeNewComments();
    startLocating();
}

void DocumentController::startLocating()
{
    QList<ReviewComment> comments;
    for (const ReviewComment &comment : m_comments->comments()) {
        if (comment.origin == ReviewComment::Origin::diff)
            comments.append(comment);
    }
    const std::optional<GitChangeContext> &context = m_changeTree.context;
    LoadedReview review;
    review.context = context.value_or(GitChangeContext());
    review.entries = m_state.loadedEntries();
    m_locateJob.start(
        [review, comments, store = m_comments->store()](auto) mutable {
            // A file whose changes were undone has no patch, but its comments are still on it.
            if (!review.context.repositoryRootURL.isEmpty())
                RoundScope::readMissingTexts(review.entries, review.context);
            // As a copy and the command line place them: against the review's texts, from the
            // texts they were written on.
            const QList<CommentPlacement::Placement> placed =
                store ? ReviewPrompt::placements(*store, review, comments)
                      : CommentPlacement::locateAll(comments, CommentPlacement::currentTexts(review.entries));
            QList<std::pair<ReviewComment, CommentPlacement::Placement>> results;
            for (qsizetype i = 0; i < comments.size() && i < placed.size(); ++i)
                results.append({comments.at(i), placed.at(i)});
            return results;
        },
        [this](const QList<std::pair<ReviewComment, CommentPlacement::Placement>> &results) {
            QHash<QUuid, CommentPlacement::Placement> placements = m_state.commentPlacements();
            for (const auto &[comment, placement] : results) {
                placements.insert(comment.id, placement);
                m_placedFrom.insert(comment.id, comment);
            }
            setPlacements(std::move(placements));
            // A comment changed or written meanwhile is placed again at once.
            placeNewComments();
        });
}

void DocumentController::placeNewComments()
{
    if (!m_comments || m_state.loadedEntries().isEmpty() || m_state.entryTextsPending()) {
        setPlacements({});
        return;
    }
    QHash<QUuid, CommentPlacement::Placement> placements = m_state.commentPlacements();
    QSet<QUuid> present;
    std::optional<CommentPlacement::CurrentTexts> texts;
    int unplaced = 0;
    for (const ReviewComment &comment : m_comments->comments()) {
        if (comment.origin != ReviewComment::Origin::diff)
            continue;
        present.insert(comment.id);
        const auto from = m_placedFrom.constFind(comment.id);
        if (placements.contains(comment.id) && from != m_placedFrom.cend() && placesAlike(*from, comment))
            continue;
        // One comment is placed quickly (one just written, or added from the command line); many
        // (another branch's) are placed in the background.
        if (++unplaced > maxPlacedAtOnce)
            continue;
        if (!texts)
            texts = CommentPlacement::currentTexts(m_state.loadedEntries());
        placements.insert(comment.id, CommentPlacement::locate(comment, *texts));
        m_placedFrom.insert(comment.id, comment);
    }
    placements.removeIf([&](const auto &entry) { return !present.contains(entry.key()); });
    m_placedFrom.removeIf([&](const auto &entry) { return !present.contains(entry.key()); });
    setPlacements(std::move(placements));
    if (unplaced > maxPlacedAtOnce)
        startLocating();
}

void DocumentController::setPlacements(QHash<QUuid, CommentPlacement::Placement> placements)
{
    if (placements.isEmpty())
        m_placedFrom.clear();
    QSet<QUuid> changed;
    for (auto placement = placements.cbegin(); placement != placements.cend(); ++placement) {
        if (placement->state != CommentPlacement::State::unchanged)
            changed.insert(placement.key());
    }
    m_state.setCommentPlacements(placements);
    m_state.setCommentsWithChangedLines(changed);
}

void DocumentController::updateCurrentTexts()
{
    if (m_comments)
        m_comments->setReview(m_state.loadedEntries(), m_changeTree.context);
}

void DocumentController::showDocument(std::shared_ptr<const SideBySideDocument> document,
                                      Replacement replacement, const std::optional<RowEdit> &edit)
{
    const std::shared_ptr<const SideBySideDocument> old = m_state.document() ? m_document : nullptr;
    // An edit describes the rows changed from the document shown; with none shown there is none.
    const bool edits = edit && m_state.document();
    m_document = document;
    // Built for the collapsed files as they were: a rebuild on its way would show older ones.
    const bool wasRebuilding = m_rebuild.has_value();
    m_rebuild.reset();
    m_state.setLoadState(PaneState::LoadState::makeDocument(document, edits ? edit : std::nullopt));
    if (wasRebuilding)
        emit rebuildingChanged();
    emit documentReplaced(old, document, replacement);
}

void DocumentController::startRebuild(const QString &anchoredTo)
{
    const quint64 generation = ++m_rebuildGeneration;
    const bool wasRebuilding = m_rebuild.has_value();
    m_rebuild = PendingRebuild{generation, m_document.get(), anchoredTo};
    // Each rebuild starts from the shown document, so a later one (another file toggled, or the
    // same one back) replaces an earlier one still running.
    runInBackground(
        this,
        [document = m_document, entries = m_state.loadedEntries(), collapsed = m_state.shownCollapsedPaths(),
         expansions = m_state.contextExpansions()] {
            return rebuiltForCollapse(*document, entries, collapsed, expansions);
        },
        [generation](DocumentController *self, RebuiltDocument rebuilt) {
            self->finishRebuild(generation, std::move(rebuilt.document), rebuilt.rows);
        });
    if (!wasRebuilding)
        emit rebuildingChanged();
}

void DocumentController::finishRebuild(quint64 generation, std::shared_ptr<const SideBySideDocument> document,
                                       const std::optional<RowEdit> &rows)
{
    if (!m_rebuild || m_rebuild->generation != generation)
        return;
    const QString anchoredTo = m_rebuild->anchoredTo;
    if (m_state.document() != m_rebuild->from) { // replaced by other means meanwhile
        dropRebuild();
        return;
    }
    // Where the header is now: the reader may have scrolled while the rows were rebuilt.
    const std::optional<int> headerAt =
        headerRowsBelowTop(m_state.document(), anchoredTo, m_state.topDocumentLine());
    if (document) {
        showDocument(document, Replacement::rebuilt, rows);
    } else { // the files were toggled back: the shown document is the wanted one
        dropRebuild();
    }
    keepHeaderInPlace(anchoredTo, headerAt);
    // A batch of loadDeferred found the collapse under way: the rest loads on what is shown now.
    if (std::exchange(m_deferredRestartPending, false))
        reloadRequestedDeferred();
}

void DocumentController::keepHeaderInPlace(const QString &path, const std::optional<int> &rowsBelowTop)
{
    const auto section = m_state.document() ? m_state.document()->sectionForPath(path) : std::nullopt;
    if (!section)
        return;
    if (rowsBelowTop) {
        m_state.setTopDocumentLine(std::max(1, section->headerLine - *rowsBelowTop));
        m_state.requestScrollKeeping(section->headerLine, *rowsBelowTop);
    } else {
        m_state.requestScroll(section->headerLine);
    }
}

void DocumentController::dropRebuild()
{
    if (!m_rebuild)
        return;
    m_rebuild.reset();
    emit rebuildingChanged();
}

std::shared_ptr<const SideBySideDocument> DocumentController::buildDocument() const
{
    return std::make_shared<const SideBySideDocument>(SideBySideDocument::build(
        m_state.loadedEntries(), m_state.shownCollapsedPaths(), m_layout, true, m_state.contextExpansions()));
}

void DocumentController::rebuildDocument(const std::optional<QString> &anchoredTo)
{
    if (m_state.loadedEntries().isEmpty())
        return;
    // A collapse or an expansion changes one file's rows: only those are built again.
    std::optional<SectionRebuild::Result> edited;
    const SideBySideDocument *shown = m_state.document();
    if (shown && shown == m_document.get() && shown->layout == m_layout) {
        edited = SectionRebuild::rebuilt(*shown, m_state.loadedEntries(), m_state.shownCollapsedPaths(),
                                         m_state.contextExpansions());
        if (!edited)
            edited = SectionRebuild::refreshed(*shown, m_state.loadedEntries(), m_state.loadedEntries(),
                                               m_state.shownCollapsedPaths(), m_state.contextExpansions());
    }
    const std::optional<int> headerAt =
        anchoredTo ? headerRowsBelowTop(shown, *anchoredTo, m_state.topDocumentLine()) : std::nullopt;
    std::shared_ptr<const SideBySideDocument> document;
    if (edited) {
        document = std::make_shared<const SideBySideDocument>(std::move(edited->document));
        showDocument(document, Replacement::rebuilt, edited->rows);
    } else {
        document = buildDocument();
        showDocument(document, Replacement::rebuilt);
    }
    if (anchoredTo)
        keepHeaderInPlace(*anchoredTo, headerAt);
}

void DocumentController::setLayout(DiffLayoutMode layout)
{
    m_layout = layout;
    const SideBySideDocument *old = m_state.document();
    if (!old || m_state.loadedEntries().isEmpty() || old->layout == layout)
        return;
    // The reader's line stays at its height: the same file line, or the nearest one the other
    // layout shows (a deleted line faces fillers in one layout and stands alone in the other).
    const int top = m_state.topDocumentLine();
    const int readAt = readerRowsBelowTop(*old, top);
    const std::optional<ReadingPlace> place = ReadingPlace::capture(*old, top + readAt);
    const std::shared_ptr<const SideBySideDocument> document = buildDocument();
    showDocument(document, Replacement::rebuilt);
    if (const std::optional<int> row = place ? place->row(*document) : std::nullopt) {
        m_state.setTopDocumentLine(std::max(1, *row - readAt));
        m_state.requestScrollKeeping(*row, readAt);
    }
}

void DocumentController::topLineDidChange(int row)
{
    m_state.setTopDocumentLine(row);
    emit topLineReported(row);
    const SideBySideDocument *document = m_state.document();
    if (document && document->section(row))
        m_viewStateSaver.schedule();
}

int DocumentController::deferredCount() const
{
    const QList<ChangeSetDocument::Entry> &entries = m_state.loadedEntries();
    return int(
        std::count_if(entries.cbegin(), entries.cend(), [](const auto &entry) { return entry.deferred; }));
}

QString DocumentController::deferredProgressStatus(int loaded, int total)
{
    const QLocale locale = QLocale::system();
    return QStringLiteral("Loading diffs… %1 of %2 files")
        .arg(locale.toString(loaded), locale.toString(total));
}

void DocumentController::loadDeferred(const QStringList &paths, const QString &firstPath)
{
    if (paths.isEmpty())
        m_loadsAllDeferred = true;
    for (const QString &path : paths)
        m_requestedDeferred.insert(path);
    // Asked for while the texts are still read, the files load once they are in.
    const std::shared_ptr<const LoadedReview> &review = m_state.review();
    if (!review || !m_state.document() || m_state.document() != m_document.get()
        || m_state.entryTextsPending())
        return;
    // A load still running is replaced by this one, which loads its files too.
    QList<GitChangedFile> files;
    for (const ChangeSetDocument::Entry &entry : review->entries) {
        if (entry.deferred
            && (m_loadsAllDeferred || paths.contains(entry.file.path)
                || (m_deferredJob.isRunning() && m_requestedDeferred.contains(entry.file.path))))
            files.append(entry.file);
    }
    if (files.isEmpty())
        return;
    // The shown document is not yet the collapsed files' one: the batches start from that one.
    if (m_rebuild) {
        const bool wasRunning = m_deferredJob.isRunning();
        m_deferredJob.cancel();
        m_deferredRestartPending = true;
        if (wasRunning)
            emit loadingDeferredChanged();
        return;
    }
    if (const auto first =
            std::find_if(files.begin(), files.end(),
                         [&firstPath](const GitChangedFile &file) { return file.path == firstPath; });
        first != files.end())
        std::rotate(files.begin(), first, files.end());
    m_deferredRestartPending = false;
    m_deferredFromReview = review;
    m_deferredFromDocument = m_document.get();
    // The document shows the folded files collapsed too, and the reader's opened gaps.
    m_deferredCollapsed = m_state.shownCollapsedPaths();
    const QString anchoredTo = paths.isEmpty() ? files.first().path : paths.first();
    m_deferredJob.start(
        [this, loader = m_deferredLoader, from = *review, document = m_document,
         collapsed = m_deferredCollapsed, expansions = m_state.contextExpansions(), files,
         firstBatch = qsizetype(m_deferredBatchFiles), anchoredTo](auto post) {
            DeferredBatch batch{.review = from,
                                .document = document,
                                .rows = std::nullopt,
                                .changedFiles = 0,
                                .loadedFiles = 0,
                                .totalFiles = int(files.size())};
            batch.review.document.reset();
            qsizetype size = firstBatch;
            for (qsizetype start = 0;; start += size, size *= 4) {
                const QList<GitChangedFile> part = files.mid(start, size);
                batch = withLoaded(batch, loader(from.context, part), collapsed, expansions);
                if (start + size >= files.size())
                    return batch;
                // Posted before the next batch is built on it, so the two arrive in that order.
                post([this, batch, anchoredTo] { applyDeferred(batch, anchoredTo); });
            }
        },
        [this, anchoredTo](const DeferredBatch &batch) {
            applyDeferred(batch, anchoredTo);
            emit loadingDeferredChanged();
        });
    if (files.size() > 1)
        m_transientStatus.show(deferredProgressStatus(0, int(files.size())), false);
    emit loadingDeferredChanged();
}

void DocumentController::reloadRequestedDeferred()
{
    if (m_loadsAllDeferred) {
        loadDeferred();
        return;
    }
    QStringList paths;
    for (const ChangeSetDocument::Entry &entry : m_state.loadedEntries()) {
        if (entry.deferred && m_requestedDeferred.contains(entry.file.path))
            paths.append(entry.file.path);
    }
    if (!paths.isEmpty())
        loadDeferred(paths);
}

void DocumentController::applyDeferred(const DeferredBatch &batch, const QString &anchoredTo)
{
    const SideBySideDocument *shown = m_state.document();
    if (m_state.review() != m_deferredFromReview || !shown || shown != m_deferredFromDocument
        || m_state.shownCollapsedPaths() != m_deferredCollapsed || shown->layout != batch.document->layout) {
        // Something else was shown meanwhile: a refresh (which asks again for what the reader
        // asked for), a collapse or another layout. The rest loads again from what is shown,
        // once a collapse rebuilt in the background is.
        const bool wasRunning = m_deferredJob.isRunning();
        m_deferredJob.cancel();
        if (m_rebuild)
            m_deferredRestartPending = true;
        else
            reloadRequestedDeferred();
        if (wasRunning && !m_deferredJob.isRunning())
            emit loadingDeferredChanged();
        return;
    }
    const std::optional<int> headerAt = headerRowsBelowTop(shown, anchoredTo, m_state.topDocumentLine());
    const std::optional<ReadingPlace> place = ReadingPlace::capture(*shown, m_state.topDocumentLine());
    m_state.setReview(batch.review);
    showDocument(batch.document, Replacement::refreshed, batch.rows);
    m_deferredFromReview = m_state.review();
    m_deferredFromDocument = m_state.document();
    if (batch.changedFiles == 1 && batch.totalFiles == 1) {
        keepHeaderInPlace(anchoredTo, headerAt);
    } else if (const std::optional<int> row = place ? place->row(*m_state.document()) : std::nullopt) {
        m_state.setTopDocumentLine(*row);
        m_state.requestScroll(scrollRowKeepingTop(*m_state.document(), *row));
    }
    // The loaded files' texts are what comments are placed in.
    locateComments();
    if (batch.totalFiles > 1) {
        if (batch.loadedFiles < batch.totalFiles)
            m_transientStatus.show(deferredProgressStatus(batch.loadedFiles, batch.totalFiles), false);
        else
            m_transientStatus.show(
                QStringLiteral("Loaded %1 files").arg(QLocale::system().toString(batch.totalFiles)));
    }
}

void DocumentController::toggleCollapse(const QString &path)
{
    // A file that started collapsed for the reader to skim opens, and stays open; it was never
    // reviewed, so nothing is saved.
    if (m_state.foldedPaths().contains(path)) {
        QSet<QString> opened = m_state.openedFoldedPaths();
        opened.insert(path);
        m_state.setOpenedFoldedPaths(opened);
        rebuildCollapse(path);
        return;
    }
    toggleReviewed(path);
}

void DocumentController::toggleReviewed(const QString &path)
{
    // Collapsing marks the file reviewed in its present version; expanding forgets that version.
    const bool wasShownCollapsed = m_state.shownCollapsedPaths().contains(path);
    ReviewedFiles::Reconciled reviewed{m_state.collapsedPaths(), m_state.reviewedFingerprints(),
                                       m_state.changedSinceReviewedPaths()};
    reviewed.changedSinceReviewed.remove(path);
    if (reviewed.collapsedPaths.remove(path)) {
        reviewed.reviewedFingerprints.remove(path);
        // Expanded by the reader, a file that would start collapsed stays open too.
        if (FoldedFiles::folded(m_state.loadedEntries(), {}, m_state.openedFoldedPaths()).contains(path)) {
            QSet<QString> opened = m_state.openedFoldedPaths();
            opened.insert(path);
            m_state.setOpenedFoldedPaths(opened);
        }
    } else {
        reviewed.collapsedPaths.insert(path);
        if (const auto fingerprint = m_state.patchFingerprints().constFind(path);
            fingerprint != m_state.patchFingerprints().cend())
            reviewed.reviewedFingerprints.insert(path, *fingerprint);
        else
            reviewed.reviewedFingerprints.remove(path);
    }
    setReviewed(reviewed);
    // A folded file marked reviewed is collapsed already.
    if (m_state.shownCollapsedPaths().contains(path) != wasShownCollapsed)
        rebuildCollapse(path);
    m_viewStateSaver.saveNow();
}

void DocumentController::rebuildCollapse(const QString &path)
{
    const SideBySideDocument *shown = m_state.document();
    if (shown && shown == m_document.get() && shown->layout == m_layout
        && shown->rowCount() >= m_backgroundRebuildRows && !m_state.loadedEntries().isEmpty())
        startRebuild(path);
    else
        rebuildDocument(path);
}

void DocumentController::toggleCollapseAtDocumentLine(int row)
{
    const SideBySideDocument *document = m_state.document();
    if (!document)
        return;
    const auto section = document->section(row);
    if (!section)
        return;
    const auto [firstHeaderRow, lastHeaderRow] = section->headerRowRange();
    if (row >= firstHeaderRow && row <= lastHeaderRow)
        toggleCollapse(section->file.path);
}
