/*
 * Decides when the inline composer is visible and where it sits. Changes of the draft, its anchor
 * or rows, the font size and the host's size all lead to the same refresh, which reads the current
 * state afresh, so their order does not matter. The composer reports its height back to the
 * binding.
 */
#include "review/comments/composeroverlay.h"

#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "review/comments/commentbinding.h"
#include "review/comments/documentcomments.h"
#include "theme/overlaytransition.h"

#include <QEvent>
#include <QTimer>

ComposerOverlay::ComposerOverlay(CommentBinding &binding, ReviewCommentsController &comments, QWidget *host,
                                 QObject *parent)
    : QObject(parent)
    , m_binding(binding)
    , m_comments(&comments)
    , m_host(host)
    , m_composer(new InlineCommentComposer(&comments, host))
{
    m_composer->setObjectName(QStringLiteral("inline-comment-composer"));
    m_composer->hide();
    m_transition = new OverlayTransition(m_composer, InlineCommentComposer::transitionDuration,
                                         InlineCommentComposer::startScale);
    // The host's resizes are seen only through this filter; without it the composer would keep a
    // placement worked out for the old size.
    host->installEventFilter(this);
    connect(&binding, &CommentBinding::composerAnchorChanged, this, &ComposerOverlay::refresh);
    connect(&binding, &CommentBinding::draftAnchorRowsChanged, this, &ComposerOverlay::refresh);
    connect(&comments, &ReviewCommentsController::draftChanged, this, &ComposerOverlay::refresh);
    // What was typed stays when the lines under it change; the composer says so.
    connect(&binding, &CommentBinding::draftLinesChangedChanged, this, [this] {
        m_composer->setNotice(m_binding.draftLinesChanged() ? DocumentComments::draftLinesChangedNotice()
                                                            : QString());
        refresh();
    });
    // The editor grows with its text; place it again once its layout has settled.
    connect(&comments, &ReviewCommentsController::draftTextChanged, this,
            [this] { QTimer::singleShot(0, this, &ComposerOverlay::refresh); });
    connect(m_composer, &InlineCommentComposer::measuredHeightChanged, this,
            [this](int height) { m_binding.setComposerMeasuredHeight(height); });
}

void ComposerOverlay::setFontSize(qreal fontSize)
{
    m_composer->setFontSize(fontSize);
    refresh();
}

void ComposerOverlay::refresh()
{
    // Drafts on source files share the controller but are not shown here.
    const bool hasDiffDraft =
        m_comments && m_comments->draft() && m_comments->draft()->origin == ReviewComment::Origin::diff;
    const std::optional<QRectF> &anchor = m_binding.composerAnchor();
    if (!hasDiffDraft || !anchor || !m_binding.draftAnchorRows() || !m_host) {
        m_transition->setShown(false);
        return;
    }
    // Placed before the transition shows it, so it does not appear at its previous position.
    m_composer->setGeometry(m_composer->placement(*anchor, m_host->size()));
    m_transition->setShown(true);
}

bool ComposerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        refresh();
    // The resize is only observed; passing it on lets the host handle it as usual.
    return QObject::eventFilter(watched, event);
}
