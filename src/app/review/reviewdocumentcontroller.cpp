/*
 * Turns change trees, layout choices and collapse toggles into the one document the review state
 * shows. A change tree goes through setChangeTree and load; when the plan asks for a load, the
 * snapshot comes back from the background loader into apply. Layout and collapse changes skip the
 * loader and rebuild from the entries the state already holds. Each new document passes through
 * showDocument, which keeps m_document and the state in step. Rows are valid for one document
 * only, so anchors are carried across a rebuild as file paths.
 */
#include "review/reviewdocumentcontroller.h"

#include "comments/reviewcommentscontroller.h"
#include "review/changejumping.h"
#include "review/reviewcommenting.h"
#include "review/reviewstate.h"

ReviewDocumentController::ReviewDocumentController(ReviewState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_viewStateSaver(state)
    , m_transientStatus(state)
{
    connect(&m_loader, &ReviewLoader::loaded, this, &ReviewDocumentController::apply);
}

void ReviewDocumentController::setChangeTree(const QString &rootUrl,
                                             const AppState::ChangeTreeState &changeTree)
{
    m_rootUrl = rootUrl;
    m_changeTree = changeTree;
    const QString key = ReviewLoading::loadKey(changeTree);
    // An absent m_loadKey equals no key, so the first call loads even when the key is "waiting".
    if (m_loadKey == key)
        return;
    m_loadKey = key;
    // Three of the four plans start no new load, so without this a late result of the old one
    // would replace the message, indicator or document they show.
    m_loader.cancel();
    load();
}

void ReviewDocumentController::load()
{
    const ReviewLoading::Plan plan = ReviewLoading::plan(m_rootUrl, m_changeTree, m_state.loadedDocumentID(),
                                                         !m_state.loadedEntries().isEmpty());
    if (plan.viewStateStore)
        m_state.setViewStateStore(plan.viewStateStore);
    switch (plan.kind) {
    case ReviewLoading::Plan::Kind::showMessage:
        // Without a repository the plan names no store, and the entries stay.
        if (plan.viewStateStore) { // a change set without files forgets the entries it replaces
            m_state.setLoadedEntries({});
            m_state.setLoadedDocumentID(std::nullopt);
            m_document.reset();
        }
        m_state.setLoadState(ReviewState::LoadState::makeMessage(plan.message));
        return;
    case ReviewLoading::Plan::Kind::showLoading:
        m_state.setLoadState(ReviewState::LoadState::loading());
        return;
    case ReviewLoading::Plan::Kind::keepDocument:
        // The same change set came back (for instance after switching scopes there and back): the
        // document and the reading position stay, and a loading indicator shown meanwhile goes.
        if (!m_state.document()) {
            // setLayout only records the layout while no document is shown, so the kept document
            // may have been built for another one.
            if (m_document && m_document->layout == m_layout)
                showDocument(m_document);
            else
                rebuildDocument();
        }
        return;
    case ReviewLoading::Plan::Kind::load:
        m_state.setLoadState(ReviewState::LoadState::loading());
        // The plan is to load only when the tree has a context, which makes this dereference
        // valid.
        m_loader.start(m_rootUrl, *m_changeTree.context, m_layout);
        return;
    }
}

void ReviewDocumentController::apply(const ReviewSnapshot &snapshot)
{
    // The entries and collapsed paths must be in the state before buildDocument below, which reads
    // them from there.
    m_state.setViewStateStore(snapshot.viewStateStore);
    m_state.setLoadedEntries(snapshot.entries);
    m_state.setLoadedDocumentID(snapshot.documentID);
    m_state.setCollapsedPaths(snapshot.collapsedPaths);
    std::shared_ptr<const SideBySideDocument> document = snapshot.document;
    std::optional<int> restoreRow = snapshot.restoreRow;
    if (!document || document->layout != m_layout) {
        // The layout changed while the entries were loading.
        document = buildDocument();
        // The snapshot's row was counted in the other layout, so it is worked out again from the
        // stored anchor.
        restoreRow = ReviewLoading::restoreRow(*document, snapshot.storedViewState);
    }
    m_state.setSelectionContext(std::nullopt);
    showDocument(document);
    if (restoreRow)
        m_state.requestScroll(*restoreRow);
}

void ReviewDocumentController::showDocument(std::shared_ptr<const SideBySideDocument> document)
{
    // Copied before the move below empties the parameter.
    m_document = document;
    m_state.setLoadState(ReviewState::LoadState::makeDocument(std::move(document)));
}

std::shared_ptr<const SideBySideDocument> ReviewDocumentController::buildDocument() const
{
    return std::make_shared<const SideBySideDocument>(
        SideBySideDocument::build(m_state.loadedEntries(), m_state.collapsedPaths(), m_layout));
}

void ReviewDocumentController::rebuildDocument(const std::optional<QString> &anchoredTo)
{
    if (m_state.loadedEntries().isEmpty())
        return;
    const std::shared_ptr<const SideBySideDocument> document = buildDocument();
    showDocument(document);
    if (!anchoredTo)
        return;
    if (const auto section = document->sectionForPath(*anchoredTo))
        m_state.requestScroll(section->headerLine);
}

void ReviewDocumentController::setLayout(DiffLayoutMode layout)
{
    // Recorded before the early return, so a load or rebuild that comes later uses it even if
    // nothing is shown now.
    m_layout = layout;
    const SideBySideDocument *old = m_state.document();
    if (!old || m_state.loadedEntries().isEmpty() || old->layout == layout)
        return;
    // The top line is a row of the old document, so its file is looked up before showDocument;
    // `old` may be gone after that.
    std::optional<QString> anchorPath;
    if (const auto section = old->section(m_state.topDocumentLine()))
        anchorPath = section->file.path;
    const std::shared_ptr<const SideBySideDocument> document = buildDocument();
    showDocument(document);
    replaceCommentFocus(*document); // row numbers differ between the layouts
    if (anchorPath) {
        if (const auto section = document->sectionForPath(*anchorPath))
            m_state.requestScroll(section->headerLine);
    }
}

void ReviewDocumentController::replaceCommentFocus(const SideBySideDocument &document)
{
    if (!m_comments) {
        m_state.setFocusedDocumentRange(std::nullopt);
        return;
    }
    // An open diff draft wins over the selected comment. `focusSet` is separate from `focus`
    // because a selected comment can be found and still have no rows in this document.
    std::optional<ReviewCommenting::RowRange> focus;
    bool focusSet = false;
    if (const std::optional<QUuid> selected = m_comments->selectedCommentID()) {
        for (const ReviewComment &comment : m_comments->comments()) {
            if (comment.id == *selected && comment.origin == ReviewComment::Origin::diff) {
                focus = ReviewCommenting::commentRows(document, comment);
                focusSet = true;
                break;
            }
        }
    }
    const std::optional<CommentDraft> &draft = m_comments->draft();
    if (draft && draft->origin == ReviewComment::Origin::diff) {
        const int start = int(draft->startLine);
        // The draft holds file lines, which rowRange turns into document rows. An end before the
        // start is raised to it: start 12 with end 0 gives 12 to 12.
        const std::optional<ReviewCommenting::RowRange> rows =
            document.rowRange({start, std::max(start, int(draft->endLine))}, draft->filePath);
        m_state.setDraftAnchorRows(rows);
        m_state.setFocusedDocumentRange(rows);
        return;
    }
    // With no draft, this sets the selected comment's rows or clears the focus. A draft of another
    // origin with no diff comment selected leaves the focus as it is.
    if (focusSet || !draft)
        m_state.setFocusedDocumentRange(focus);
}

void ReviewDocumentController::topLineDidChange(int row)
{
    m_state.setTopDocumentLine(row);
    m_state.setChangeJumpAnchor(ChangeJumping::anchorAfterTopLineChange(m_state.changeJumpAnchor(), row));
    const SideBySideDocument *document = m_state.document();
    // A row outside every file gives no place to come back to, so no save is scheduled.
    if (document && document->section(row))
        m_viewStateSaver.schedule();
}

void ReviewDocumentController::toggleCollapse(const QString &path)
{
    QSet<QString> collapsed = m_state.collapsedPaths();
    // remove() returns false for a path that was not in the set, which means the file was expanded
    // and is now collapsed.
    if (!collapsed.remove(path))
        collapsed.insert(path);
    // Stored first because the rebuild reads the collapsed paths from the state.
    m_state.setCollapsedPaths(collapsed);
    rebuildDocument(path);
    m_viewStateSaver.saveNow();
}

void ReviewDocumentController::toggleCollapseAtDocumentLine(int row)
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

void ReviewDocumentController::jumpToChange(bool forward)
{
    const SideBySideDocument *document = m_state.document();
    if (!document) {
        m_transientStatus.show(ChangeJumping::stillLoadingStatus());
        return;
    }
    const ChangeJumping::Outcome outcome = ChangeJumping::jump(
        document->changeJumpTargets(), m_state.changeJumpAnchor(), m_state.topDocumentLine(), forward);
    // Set before the scroll is requested, so a top line change that follows is judged against the
    // new anchor. An outcome without an anchor keeps the old one.
    if (outcome.anchor)
        m_state.setChangeJumpAnchor(outcome.anchor);
    if (outcome.scrollRow)
        m_state.requestScroll(*outcome.scrollRow);
    m_transientStatus.show(outcome.status);
}

void ReviewDocumentController::handleChangeJumpRequest(const ChangeJumpRequest &request)
{
    // Only the latest id is compared: the same request delivered twice in a row jumps once.
    if (m_lastJumpRequest == request.id)
        return;
    m_lastJumpRequest = request.id;
    jumpToChange(request.forward);
}
