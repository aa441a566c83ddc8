#pragma once

#include "codeview/codeselectioncontext.h"
#include "comments/reviewcomment.h"
#include "review/comments/documentcomments.h"
#include "review/loading/documentcontroller.h"
#include "shell/appstate.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>

class ReviewCommentsController;
class PaneState;
class SideBySideDocument;

/// Connects the review document to its comments: selections of the main code view become drafts
/// on lines of the new version, marker clicks and comment cards select comments and bring their
/// rows into view, the comment file follows the repository and branch, the focused rows follow
/// the controller's draft and selection, and the draft's rows follow every document that
/// replaces the shown one. Main thread only.
class CommentBinding : public QObject {
    Q_OBJECT

public:
    CommentBinding(PaneState &state, DocumentController &documents, ReviewCommentsController &comments,
                   QObject *parent = nullptr);

    /// The project folder and its change tree: the comment file of the branch is attached once
    /// the tree is loaded (nothing changes while it loads; "no-git" outside a repository).
    void setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree);
    /// The identity of the attached comment file; absent before the first one.
    const std::optional<QString> &persistenceID() const { return m_persistenceID; }

    /// A new raw selection of the main code view.
    void selectionDidChange(const std::optional<CodeSelectionContext> &raw);
    /// The comment button of the main code view was pressed on the raw selection.
    void addComment(const std::optional<CodeSelectionContext> &raw);
    /// The keyboard command: starts a draft on the last selection unless one is open.
    void beginCommentFromKeyboard();
    /// A draft on the mapped selection, anchored to the raw rows when given; a selection without
    /// new-version lines shows a status instead.
    void beginComment(const std::optional<CodeSelectionContext> &mapped,
                      const std::optional<CodeSelectionContext> &documentSelection);
    /// A comment marker was clicked: selects the comment with exactly these rows.
    void selectCommentAtDocumentRows(RowRange rows);
    /// A comment card was clicked: selects it and brings its rows into view, expanding its file.
    void jumpTo(const ReviewComment &comment);

    /// What the composer of the review document's draft is assumed to measure before it has been
    /// laid out.
    static constexpr qreal defaultComposerHeight = 110;
    /// The rows of the shown document the review document's draft is anchored to.
    const std::optional<RowRange> &draftAnchorRows() const { return m_draftAnchorRows; }
    void setDraftAnchorRows(const std::optional<RowRange> &rows);
    /// The review document's draft names lines that no longer read as it quotes: the branch
    /// changed under them while it was being written.
    bool draftLinesChanged() const { return m_draftLinesChanged; }
    /// Where the main code view shows the draft's rows, in the composer's host; absent off screen.
    const std::optional<QRectF> &composerAnchor() const { return m_composerAnchor; }
    void setComposerAnchor(const std::optional<QRectF> &anchor);
    qreal composerMeasuredHeight() const { return m_composerMeasuredHeight; }
    void setComposerMeasuredHeight(qreal height);

signals:
    /// The comments pane should be shown or hidden (first comment, last comment gone, marker).
    void commentsPanelRequested(bool shown);
    void draftAnchorRowsChanged();
    void draftLinesChangedChanged();
    void composerAnchorChanged();
    void composerMeasuredHeightChanged();

private:
    void commentsDidChange();
    void selectedCommentDidChange();
    void draftDidChange();
    void setDraftLinesChanged(bool changed);
    /// The selected comment's and the draft's rows in the document that replaced `old`.
    void documentReplaced(const std::shared_ptr<const SideBySideDocument> &old,
                          const std::shared_ptr<const SideBySideDocument> &now,
                          DocumentController::Replacement replacement);
    void followSelection(const SideBySideDocument &from, const SideBySideDocument &to);
    void replaceCommentFocus(const SideBySideDocument &document);
    /// Moves the review document's draft from the document it was anchored in to its lines in the
    /// one shown now, or says that they changed; `anchorRows` are its rows in `from`.
    void placeDraft(const SideBySideDocument &from, const SideBySideDocument &to,
                    const std::optional<RowRange> &anchorRows);

    PaneState &m_state;
    DocumentController &m_documents;
    QPointer<ReviewCommentsController> m_comments;
    QString m_rootUrl;
    std::optional<QString> m_persistenceID;
    qsizetype m_commentCount = 0;
    std::optional<RowRange> m_draftAnchorRows;
    bool m_draftLinesChanged = false;
    std::optional<QRectF> m_composerAnchor;
    qreal m_composerMeasuredHeight = defaultComposerHeight;
};
