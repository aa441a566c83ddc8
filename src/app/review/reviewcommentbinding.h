#pragma once

#include "codeview/codeselectioncontext.h"
#include "comments/reviewcomment.h"
#include "review/reviewcommenting.h"
#include "shell/appstate.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

class ReviewCommentsController;
class ReviewDocumentController;
class ReviewState;

/// Connects the review document to its comments: selections of the main code view become drafts
/// on lines of the new version, marker clicks and comment cards select comments and bring their
/// rows into view, the comment file follows the repository and branch, and the focused rows
/// follow the controller's draft and selection. Main thread only.
class ReviewCommentBinding : public QObject {
    Q_OBJECT

public:
    ReviewCommentBinding(ReviewState &state, ReviewDocumentController &documents,
                         ReviewCommentsController &comments, QObject *parent = nullptr);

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

signals:
    /// The comments pane should be shown or hidden (first comment, last comment gone, marker).
    void commentsPanelRequested(bool shown);

private:
    void commentsDidChange();
    void selectedCommentDidChange();
    void draftDidChange();

    ReviewState &m_state;
    ReviewDocumentController &m_documents;
    QPointer<ReviewCommentsController> m_comments;
    QString m_rootUrl;
    std::optional<QString> m_persistenceID;
    qsizetype m_commentCount = 0;
};
