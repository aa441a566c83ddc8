#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class InlineCommentComposer;
class OverlayTransition;
class QWidget;
class ReviewCommentsController;
class CommentBinding;

/// Shows the inline composer over the main code view while a draft on the review document is
/// open and its rows are on screen, below the selected rows when it fits, otherwise above.
class ComposerOverlay : public QObject {
    Q_OBJECT

public:
    /// The composer becomes a child of `host`, whose coordinates the anchor is given in.
    ComposerOverlay(CommentBinding &binding, ReviewCommentsController &comments, QWidget *host,
                    QObject *parent = nullptr);

    InlineCommentComposer *composer() const { return m_composer; }
    void setFontSize(qreal fontSize);
    /// Shows, hides and places the composer for the current draft, anchor and host size.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommentBinding &m_binding;
    QPointer<ReviewCommentsController> m_comments;
    QPointer<QWidget> m_host;
    InlineCommentComposer *m_composer = nullptr;
    OverlayTransition *m_transition = nullptr;
};
