/*
 * Keeps a dropdown and a click-catching backdrop as children of a host widget, and shows, places
 * and hides them together. setPresentation() drives this: it fills the dropdown, places it by its
 * measured height, then stacks it above the backdrop. Host resizes and changes of font or root
 * folder place it again while a presentation is set. Choices and dismissals are only passed on as
 * signals; hiding waits until the owner sets an empty presentation.
 */
#include "navigation/referencesdropdownoverlay.h"

#include "comments/inlinecommentcomposer.h"
#include "navigation/referencesdropdownview.h"
#include "theme/overlaytransition.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace {

// Takes the clicks beside the dropdown; it paints nothing.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;
};

constexpr qreal gap = 6;
constexpr qreal edgeMargin = 8;
constexpr qreal sideMargin = 12;

} // namespace

ReferencesDropdownOverlay::ReferencesDropdownOverlay(QWidget *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_backdrop(new Backdrop(host))
    , m_dropdown(new ReferencesDropdownView(host))
{
    m_backdrop->setObjectName(QStringLiteral("references-backdrop"));
    m_backdrop->setAttribute(Qt::WA_NoSystemBackground);
    m_backdrop->installEventFilter(this);
    m_backdrop->hide();
    m_dropdown->hide();
    // It comes and goes as the composer does; the backdrop goes at once, so clicks reach the
    // text again while the dropdown fades.
    m_transition = new OverlayTransition(m_dropdown, InlineCommentComposer::transitionDuration,
                                         InlineCommentComposer::startScale);
    host->installEventFilter(this);
    connect(m_dropdown, &ReferencesDropdownView::openRequested, this,
            &ReferencesDropdownOverlay::openRequested);
    connect(m_dropdown, &ReferencesDropdownView::dismissRequested, this,
            &ReferencesDropdownOverlay::dismissRequested);
}

// With a host of 800 by 600, a measured height of 400 counts as 320. An anchor from y 280 to 300
// would put the dropdown at 306, but 626 exceeds 592, so it goes above: 280 - 320 - 6 is negative
// and y becomes 8. An anchor at x 500 is pulled back to 800 - 460 - 12 = 328.
QPointF ReferencesDropdownOverlay::placement(const QRectF &anchor, const QSizeF &available,
                                             qreal measuredHeight)
{
    const qreal height = std::min(measuredHeight, maximumPlacementHeight);
    qreal y = anchor.bottom() + gap;
    if (available.height() - edgeMargin < height + y)
        y = std::max(anchor.top() - height - gap, edgeMargin);
    const qreal x =
        std::min(std::max(available.width() - ReferencesDropdownView::panelWidth - sideMargin, sideMargin),
                 std::max(anchor.left(), sideMargin));
    return {x, y};
}

void ReferencesDropdownOverlay::setPresentation(
    const std::optional<SymbolReferencesPresentation> &presentation)
{
    // The transition's state is compared too, so an equal presentation is still applied when the
    // dropdown is not in the matching state.
    if (presentation == m_presentation && m_transition->isShown() == bool(presentation))
        return;
    m_presentation = presentation;
    // The dropdown keeps its old rows while it fades. m_presentation is already empty, so place()
    // leaves it where it is.
    if (!presentation) {
        m_backdrop->hide();
        m_transition->setShown(false);
        return;
    }
    m_dropdown->setPresentation(*presentation);
    // Placing needs the new content's height, so it follows the fill. The dropdown is raised after
    // the backdrop, which would otherwise cover it and take its clicks.
    place();
    m_backdrop->show();
    m_backdrop->raise();
    m_transition->setShown(true);
    m_dropdown->raise();
}

void ReferencesDropdownOverlay::setFontSize(qreal fontSize)
{
    m_dropdown->setFontSize(fontSize);
    place();
}

void ReferencesDropdownOverlay::setRootFolder(const QString &rootFolder)
{
    m_dropdown->setRootFolder(rootFolder);
    place();
}

// Does nothing without a presentation, as there is no anchor then. adjustSize() has to run before
// the height is read.
void ReferencesDropdownOverlay::place()
{
    if (!m_host || !m_presentation)
        return;
    m_backdrop->setGeometry(m_host->rect());
    m_dropdown->adjustSize();
    const QPointF corner = placement(m_presentation->anchor, QSizeF(m_host->size()), m_dropdown->height());
    m_dropdown->move(corner.toPoint());
}

// The press on the backdrop is consumed, so it closes the dropdown without also reaching the host
// below.
bool ReferencesDropdownOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    else if (watched == m_backdrop && event->type() == QEvent::MouseButtonPress) {
        emit dismissRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
