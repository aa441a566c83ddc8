/*
 * Ties the pane's selection and focused rows, the comments controller's draft and selected
 * comment, and the shown document together. Selections arrive as document rows and are mapped to
 * new-version lines before they become a draft, while the raw rows are kept to anchor it. The
 * controller's signals come back here to clear focus and anchor rows once a draft or selection
 * ends. When another document is shown, the selection is moved first, then the focus, then the
 * draft, because the later steps overwrite what the earlier ones set.
 */
#include "review/comments/commentbinding.h"

#include "comments/reviewcommentscontroller.h"
#include "review/loading/documentcontroller.h"
#include "review/panestate.h"
#include "review/readingplace.h"

// The count starts from the comments already there, so an existing list is not mistaken for a
// first comment.
CommentBinding::CommentBinding(PaneState &state, DocumentController &documents,
                               ReviewCommentsController &comments, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_documents(documents)
    , m_comments(&comments)
    , m_commentCount(comments.comments().size())
{
    connect(&comments, &ReviewCommentsController::commentsChanged, this, &CommentBinding::commentsDidChange);
    connect(&comments, &ReviewCommentsController::selectedCommentIDChanged, this,
            &CommentBinding::selectedCommentDidChange);
    connect(&comments, &ReviewCommentsController::draftChanged, this, &CommentBinding::draftDidChange);
    connect(&documents, &DocumentController::documentReplaced, this, &CommentBinding::documentReplaced);
    // A failed save is said in the comments column, so the column comes into view to say it.
    connect(&comments, &ReviewCommentsController::saveFailureChanged, this, [this] {
        // An empty failure text means there is nothing to report, so a cleared failure does not
        // open the column.
        if (m_comments && !m_comments->saveFailure().isEmpty())
            emit commentsPanelRequested(true);
    });
}

void CommentBinding::setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree)
{
    // Stored even when the rest is skipped, since drafts take their display path from it while the
    // tree still loads.
    m_rootUrl = rootUrl;
    const std::optional<QString> id = DocumentComments::commentsPersistenceID(rootUrl, changeTree);
    // Without an identity the file attached so far stays attached, and an unchanged identity does
    // not attach it a second time.
    if (!id || id == m_persistenceID || !m_comments)
        return;
    m_persistenceID = id;
    if (const std::optional<ReviewCommentStore> store = DocumentComments::commentStore(rootUrl, changeTree))
        m_comments->configurePersistence(*store);
}

void CommentBinding::selectionDidChange(const std::optional<CodeSelectionContext> &raw)
{
    // The raw rows are kept beside the mapped lines: the keyboard command and a refresh both start
    // again from document rows.
    m_state.setLastPrimarySelection(raw);
    const std::optional<CodeSelectionContext> mapped =
        DocumentComments::mapRightSelection(m_state.document(), raw, m_state.loadedEntries());
    // Compared before the new value is stored; reporting the same selection again must not drop
    // the selected comment.
    const bool isNew = mapped != m_state.selectionContext();
    m_state.setSelectionContext(mapped);
    // A new selection leaves the selected comment; clearing the selection keeps it.
    if (isNew && mapped && m_comments && m_comments->selectedCommentID())
        m_comments->setSelectedCommentID(std::nullopt);
}

void CommentBinding::addComment(const std::optional<CodeSelectionContext> &raw)
{
    beginComment(DocumentComments::mapRightSelection(m_state.document(), raw, m_state.loadedEntries()), raw);
}

void CommentBinding::beginCommentFromKeyboard()
{
    // An open draft is left as it is, so the command cannot replace text being written.
    if (!m_comments || m_comments->draft())
        return;
    const std::optional<CodeSelectionContext> &last = m_state.lastPrimarySelection();
    // With a document shown the last selection holds document rows, which are mapped and also
    // serve as the anchor. Without one it is used as it stands, and there are no document rows to
    // anchor to.
    if (m_state.document())
        beginComment(DocumentComments::mapRightSelection(m_state.document(), last, m_state.loadedEntries()),
                     last);
    else
        beginComment(last, std::nullopt);
}

void CommentBinding::beginComment(const std::optional<CodeSelectionContext> &mapped,
                                  const std::optional<CodeSelectionContext> &documentSelection)
{
    // Empty when the selection has no new-version line or names no file; both end in the status
    // message.
    const std::optional<CommentDraft> draft = DocumentComments::draftForSelection(m_rootUrl, mapped);
    if (!draft || !m_comments) {
        m_documents.transientStatus().show(DocumentComments::selectNewVersionLinesStatus());
        return;
    }
    // The draft is opened before its rows are set. The draftChanged handler leaves rows alone
    // while a draft is open, so what follows is not cleared again.
    m_comments->beginDraft(*draft);
    setDraftLinesChanged(false);
    if (documentSelection) {
        // An end before the start collapses to one row: 12 to 9 becomes 12 to 12.
        const RowRange rows{documentSelection->startLine,
                            std::max(documentSelection->startLine, documentSelection->endLine)};
        setDraftAnchorRows(rows);
        m_state.setFocusedDocumentRange(rows);
    }
}

void CommentBinding::selectCommentAtDocumentRows(RowRange rows)
{
    const SideBySideDocument *document = m_state.document();
    if (!document || !m_comments)
        return;
    const std::optional<QUuid> id = DocumentComments::commentAtDocumentRows(
        *document, m_comments->markedComments(), rows, m_state.commentPlacements());
    if (!id)
        return;
    // The card of a marked comment the list's filter hides (an open one, under "Resolved") is
    // brought into the list first.
    for (const ReviewComment &comment : m_comments->comments()) {
        if (comment.id == *id && !m_comments->isShown(comment))
            m_comments->setFilter(ReviewCommentsController::Filter::open);
    }
    m_comments->setSelectedCommentID(id);
    m_state.setFocusedDocumentRange(rows);
    emit commentsPanelRequested(true);
}

void CommentBinding::jumpTo(const ReviewComment &comment)
{
    if (!m_comments)
        return;
    // Done before the origin check, so a comment on a source file is selected too, although no
    // rows are focused for it.
    m_comments->setSelectedCommentID(comment.id);
    // Comments on files opened outside the review document are shown by the explorer panel.
    if (comment.origin != ReviewComment::Origin::diff)
        return;
    // A comment found in another file since is shown there.
    const QString path = DocumentComments::currentPlace(comment, m_state.commentPlacements()).filePath;
    // Works on a copy; remove() is true only if the file was collapsed, so an expanded file costs
    // no rebuild or save.
    QSet<QString> collapsed = m_state.collapsedPaths();
    if (collapsed.remove(path)) {
        m_state.setCollapsedPaths(collapsed);
        m_documents.rebuildDocument();
        m_documents.viewStateSaver().saveNow();
    }
    // Read after the possible rebuild, because expanding the file can replace the document and
    // move its rows.
    const SideBySideDocument *document = m_state.document();
    if (!document || !document->sectionForPath(path))
        return;
    const std::optional<RowRange> rows =
        DocumentComments::commentRows(*document, comment, m_state.commentPlacements());
    // The comment stays selected even if its lines have no rows here; focus and scroll position
    // are then left alone.
    if (!rows)
        return;
    m_state.setFocusedDocumentRange(rows);
    m_state.requestScroll(
        DocumentComments::commentScrollRow(*document, comment, *rows, m_state.commentPlacements()));
}

void CommentBinding::commentsDidChange()
{
    const qsizetype count = m_comments->comments().size();
    // Only crossing zero matters: 0 to 3 asks for the pane, 3 to 0 hides it, and 3 to 4 does
    // nothing.
    const qsizetype previous = std::exchange(m_commentCount, count);
    if (previous == 0 && count > 0)
        emit commentsPanelRequested(true);
    else if (previous > 0 && count == 0)
        emit commentsPanelRequested(false);
}

void CommentBinding::selectedCommentDidChange()
{
    // Only clearing is handled here. The callers that select a comment set its rows themselves,
    // after selecting it.
    if (!m_comments->selectedCommentID())
        m_state.setFocusedDocumentRange(std::nullopt);
}

void CommentBinding::draftDidChange()
{
    // Acts only when the draft has ended; an open draft's rows are set by the code that began or
    // moved it.
    if (m_comments->draft())
        return;
    setDraftLinesChanged(false);
    setDraftAnchorRows(std::nullopt);
    // Rows focused for a selected comment outlive the draft.
    if (!m_comments->selectedCommentID())
        m_state.setFocusedDocumentRange(std::nullopt);
}

void CommentBinding::setDraftAnchorRows(const std::optional<RowRange> &rows)
{
    if (m_draftAnchorRows == rows)
        return;
    m_draftAnchorRows = rows;
    emit draftAnchorRowsChanged();
}

void CommentBinding::setDraftLinesChanged(bool changed)
{
    if (std::exchange(m_draftLinesChanged, changed) != changed)
        emit draftLinesChangedChanged();
}

void CommentBinding::setComposerAnchor(const std::optional<QRectF> &anchor)
{
    if (m_composerAnchor == anchor)
        return;
    m_composerAnchor = anchor;
    emit composerAnchorChanged();
}

void CommentBinding::setComposerMeasuredHeight(qreal height)
{
    if (m_composerMeasuredHeight == height)
        return;
    m_composerMeasuredHeight = height;
    emit composerMeasuredHeightChanged();
}

// The order matters: replaceCommentFocus overwrites the anchor rows with rows of the new document,
// so the old ones are copied first and handed to placeDraft, which maps them from the old document
// to the new.
void CommentBinding::documentReplaced(const std::shared_ptr<const SideBySideDocument> &old,
                                      const std::shared_ptr<const SideBySideDocument> &now,
                                      DocumentController::Replacement replacement)
{
    if (!now || old == now) // the same document shown again after "loading"
        return;
    // Runs before the check for the controller, since moving the selection needs only the pane
    // state.
    if (old && replacement == DocumentController::Replacement::refreshed)
        followSelection(*old, *now);
    if (!m_comments)
        return;
    // The draft's rows are still those of the document replaced.
    const std::optional<RowRange> draftRows = m_draftAnchorRows;
    // The selected comment's rows in this document (another scope shows other rows, or none):
    // rows of the document replaced would be highlighted, and scrolled to, in this one.
    replaceCommentFocus(*now);
    if (!old)
        return;
    // Built again from the same entries, rows above and inside a toggled file moved and the
    // comments' lines did not; a draft whose lines changed is on lines that no longer read as it
    // quotes: it goes where its rows went, as after the refresh that changed them.
    if (replacement != DocumentController::Replacement::rebuilt || m_draftLinesChanged)
        placeDraft(*old, *now, draftRows);
}

void CommentBinding::followSelection(const SideBySideDocument &from, const SideBySideDocument &to)
{
    // This refers into the pane state, so the moved copy is finished before the stored selection
    // is replaced.
    const std::optional<CodeSelectionContext> &raw = m_state.lastPrimarySelection();
    if (!raw)
        return;
    // The lines the reader selected, where a refresh moved them; gone with them.
    std::optional<CodeSelectionContext> moved;
    // If the rows cannot be mapped, `moved` stays empty and the stored selection is cleared with
    // it.
    if (const auto rows = ReadingPlace::mapRows(from, to, {raw->startLine, raw->endLine})) {
        moved = *raw;
        moved->startLine = rows->first;
        moved->endLine = rows->last;
        moved->text = DocumentComments::rowsText(to, *rows);
    }
    m_state.setLastPrimarySelection(moved);
    // Updated only if a mapped selection was there. Unlike a selection made by the reader, this
    // does not deselect the comment.
    if (m_state.selectionContext())
        m_state.setSelectionContext(DocumentComments::mapRightSelection(&to, moved, m_state.loadedEntries()));
}

void CommentBinding::replaceCommentFocus(const SideBySideDocument &document)
{
    std::optional<RowRange> focus;
    bool focusSet = false;
    if (const std::optional<QUuid> selected = m_comments->selectedCommentID()) {
        for (const ReviewComment &comment : m_comments->comments()) {
            if (comment.id == *selected && comment.origin == ReviewComment::Origin::diff) {
                focus = DocumentComments::commentRows(document, comment, m_state.commentPlacements());
                focusSet = true;
                break;
            }
        }
    }
    const std::optional<CommentDraft> &draft = m_comments->draft();
    // The draft wins over the selected comment. Its unchanged line numbers give rows for now,
    // which placeDraft may correct afterwards.
    if (draft && draft->origin == ReviewComment::Origin::diff) {
        const int start = int(draft->startLine);
        const std::optional<RowRange> rows =
            document.rowRange({start, std::max(start, int(draft->endLine))}, draft->filePath);
        setDraftAnchorRows(rows);
        m_state.setFocusedDocumentRange(rows);
        return;
    }
    // A selected review comment sets the focus even to nothing if its lines are not shown. With
    // neither a draft nor such a comment the focus is cleared; a draft on a source file alone
    // leaves it untouched.
    if (focusSet || !draft)
        m_state.setFocusedDocumentRange(focus);
}

void CommentBinding::placeDraft(const SideBySideDocument &from, const SideBySideDocument &to,
                                const std::optional<RowRange> &anchorRows)
{
    if (!m_comments->draft() || m_comments->draft()->origin != ReviewComment::Origin::diff)
        return;
    // A copy, so the draft compared and passed on does not change while relocateDraft updates the
    // controller.
    const CommentDraft draft = *m_comments->draft();
    const DocumentComments::DraftPlace place =
        DocumentComments::draftAfterRefresh(from, to, m_state.loadedEntries(), draft, anchorRows);
    if (place.draft != draft)
        m_comments->relocateDraft(place.draft);
    // The rows may be absent, which hides the composer but keeps the draft.
    setDraftAnchorRows(place.rows);
    m_state.setFocusedDocumentRange(place.rows);
    setDraftLinesChanged(place.linesChanged);
}
