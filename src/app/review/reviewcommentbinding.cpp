/*
 * Ties the comments controller to the pane's state in both directions. Selections in the code are
 * mapped to the new version's lines and become drafts, while picking a comment, in the document or
 * from outside, moves the focused rows and may scroll the view. The controller's signals come back
 * into the handlers at the end, which clear focus and draft rows and ask for the comments panel.
 * The focused range is shared by drafts and selected comments, so the order in which selection,
 * draft and rows are set matters throughout.
 */
#include "review/reviewcommentbinding.h"

#include "comments/reviewcommentscontroller.h"
#include "review/reviewdocumentcontroller.h"
#include "review/reviewstate.h"

// The count starts from the comments already there, so a controller that comes with some does not
// make the next change look like the first comment.
ReviewCommentBinding::ReviewCommentBinding(ReviewState &state, ReviewDocumentController &documents,
                                           ReviewCommentsController &comments, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_documents(documents)
    , m_comments(&comments)
    , m_commentCount(comments.comments().size())
{
    connect(&comments, &ReviewCommentsController::commentsChanged, this,
            &ReviewCommentBinding::commentsDidChange);
    connect(&comments, &ReviewCommentsController::selectedCommentIDChanged, this,
            &ReviewCommentBinding::selectedCommentDidChange);
    connect(&comments, &ReviewCommentsController::draftChanged, this, &ReviewCommentBinding::draftDidChange);
    // A failed save is said in the comments column, so the column comes into view to say it.
    connect(&comments, &ReviewCommentsController::saveFailureChanged, this, [this] {
        // The signal also comes when the failure text is cleared, and an empty text must not open
        // the panel.
        if (m_comments && !m_comments->saveFailure().isEmpty())
            emit commentsPanelRequested(true);
    });
}

void ReviewCommentBinding::setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree)
{
    // Stored before the early return, because drafts need the root even when the change tree gives
    // no persistence id. The same id again leaves the configured store alone.
    m_rootUrl = rootUrl;
    const std::optional<QString> id = ReviewCommenting::commentsPersistenceID(rootUrl, changeTree);
    if (!id || id == m_persistenceID || !m_comments)
        return;
    m_persistenceID = id;
    if (const std::optional<ReviewCommentStore> store = ReviewCommenting::commentStore(rootUrl, changeTree))
        m_comments->configurePersistence(*store);
}

void ReviewCommentBinding::selectionDidChange(const std::optional<CodeSelectionContext> &raw)
{
    // The unmapped selection is kept too: beginCommentFromKeyboard() maps it later, against the
    // document shown by then.
    m_state.setLastPrimarySelection(raw);
    const std::optional<CodeSelectionContext> mapped =
        ReviewCommenting::mapRightSelection(m_state.document(), raw, m_state.loadedEntries());
    // Has to be compared before the next line stores the mapped selection, after which the two
    // would be equal.
    const bool isNew = mapped != m_state.selectionContext();
    m_state.setSelectionContext(mapped);
    // A new selection leaves the selected comment; clearing the selection keeps it.
    if (isNew && mapped && m_comments && m_comments->selectedCommentID())
        m_comments->setSelectedCommentID(std::nullopt);
}

void ReviewCommentBinding::addComment(const std::optional<CodeSelectionContext> &raw)
{
    beginComment(ReviewCommenting::mapRightSelection(m_state.document(), raw, m_state.loadedEntries()), raw);
}

void ReviewCommentBinding::beginCommentFromKeyboard()
{
    // An open draft is left as it is, so pressing the key again can't replace what the reader is
    // writing.
    if (!m_comments || m_comments->draft())
        return;
    const std::optional<CodeSelectionContext> &last = m_state.lastPrimarySelection();
    // Without a review document the selection needs no mapping, and there are no document rows to
    // anchor the draft to.
    if (m_state.document())
        beginComment(ReviewCommenting::mapRightSelection(m_state.document(), last, m_state.loadedEntries()),
                     last);
    else
        beginComment(last, std::nullopt);
}

void ReviewCommentBinding::beginComment(const std::optional<CodeSelectionContext> &mapped,
                                        const std::optional<CodeSelectionContext> &documentSelection)
{
    const std::optional<CommentDraft> draft = ReviewCommenting::draftForSelection(m_rootUrl, mapped);
    if (!draft || !m_comments) {
        m_documents.transientStatus().show(ReviewCommenting::selectNewVersionLinesStatus());
        return;
    }
    // The draft begins before its rows are set, since draftDidChange() wipes the anchor rows
    // whenever it finds no draft.
    m_comments->beginDraft(*draft);
    m_state.setDraftLinesChanged(false);
    if (documentSelection) {
        const RowRange rows{documentSelection->startLine,
                            std::max(documentSelection->startLine, documentSelection->endLine)};
        m_state.setDraftAnchorRows(rows);
        m_state.setFocusedDocumentRange(rows);
    }
}

void ReviewCommentBinding::selectCommentAtDocumentRows(RowRange rows)
{
    const SideBySideDocument *document = m_state.document();
    if (!document || !m_comments)
        return;
    const std::optional<QUuid> id =
        ReviewCommenting::commentAtDocumentRows(*document, m_comments->comments(), rows);
    // Rows without a comment change neither the selected comment nor the focus.
    if (!id)
        return;
    m_comments->setSelectedCommentID(id);
    m_state.setFocusedDocumentRange(rows);
    emit commentsPanelRequested(true);
}

void ReviewCommentBinding::jumpTo(const ReviewComment &comment)
{
    if (!m_comments)
        return;
    m_comments->setSelectedCommentID(comment.id);
    // Comments on files opened outside the review document are shown by the explorer panel.
    if (comment.origin != ReviewComment::Origin::diff)
        return;
    // A comment in a collapsed file has to be opened first to have rows to go to. Taking the path
    // out also means the file no longer counts as collapsed in the review progress, and the new
    // state is saved right away.
    QSet<QString> collapsed = m_state.collapsedPaths();
    if (collapsed.remove(comment.filePath)) {
        m_state.setCollapsedPaths(collapsed);
        m_documents.rebuildDocument();
        m_documents.viewStateSaver().saveNow();
    }
    // Fetched only now, because the rebuild above may have put another document in place. If the
    // file or the comment's rows are not in it, the comment stays selected but the view does not
    // move.
    const SideBySideDocument *document = m_state.document();
    if (!document || !document->sectionForPath(comment.filePath))
        return;
    const std::optional<RowRange> rows = ReviewCommenting::commentRows(*document, comment);
    if (!rows)
        return;
    m_state.setFocusedDocumentRange(rows);
    m_state.requestScroll(ReviewCommenting::commentScrollRow(*document, comment, *rows));
}

void ReviewCommentBinding::commentsDidChange()
{
    const qsizetype count = m_comments->comments().size();
    // Only crossing zero matters: 0 to 2 asks for the panel, 2 to 3 does nothing, and 3 to 0 asks
    // to hide it.
    const qsizetype previous = std::exchange(m_commentCount, count);
    if (previous == 0 && count > 0)
        emit commentsPanelRequested(true);
    else if (previous > 0 && count == 0)
        emit commentsPanelRequested(false);
}

void ReviewCommentBinding::selectedCommentDidChange()
{
    // When another comment is selected the focus is left alone; selectCommentAtDocumentRows() and
    // jumpTo() set it themselves after selecting.
    if (!m_comments->selectedCommentID())
        m_state.setFocusedDocumentRange(std::nullopt);
}

void ReviewCommentBinding::draftDidChange()
{
    // Only the end of a draft is handled here; while one exists, its rows must survive.
    if (m_comments->draft())
        return;
    m_state.setDraftLinesChanged(false);
    m_state.setDraftAnchorRows(std::nullopt);
    // A selected comment may own the focused rows, so they outlive the draft in that case.
    if (!m_comments->selectedCommentID())
        m_state.setFocusedDocumentRange(std::nullopt);
}
