/*
 * Holds one find state for the document and mirrors it onto a bar laid over the host. A state from
 * the bar, a search result or a call to open() goes through setFind(), which stores it, updates
 * and places the bar, and then emits findChanged(). An event filter on the host places the bar
 * again when the host is resized.
 */
#include "review/widgets/findoverlay.h"

#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/find/codefindbar.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "review/widgets/codearea.h"
#include "theme/overlaytransition.h"

#include <QEvent>
#include <QLineEdit>
#include <cmath>

FindOverlay::FindOverlay(QWidget *host, CodeTextView *mainView, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_view(mainView)
    , m_bar(new CodeFindBar(host))
{
    m_bar->setObjectName(QStringLiteral("diff-find-bar"));
    m_bar->hide();
    m_transition = new OverlayTransition(m_bar, CodeFindBar::fadeDuration);
    host->installEventFilter(this);
    connect(m_bar, &CodeFindBar::stateChanged, this, [this](const FindState &find) {
        // Read before setFind() overwrites m_find; afterwards the step from active to inactive
        // could no longer be seen.
        const bool wasActive = m_find.isActive;
        setFind(find);
        if (wasActive && !find.isActive)
            emit closed();
    });
}

void FindOverlay::setFind(const FindState &find)
{
    // Ends the round trip: a state the bar reports back unchanged causes no second refresh or
    // signal.
    if (m_find == find)
        return;
    m_find = find;
    refresh();
    emit findChanged();
}

void FindOverlay::open()
{
    FindState find = m_find;
    find.isActive = true;
    setFind(find);
    m_bar->field()->setFocus(Qt::ShortcutFocusReason);
    m_bar->field()->selectAll();
}

void FindOverlay::setResults(const FindResults &results)
{
    setFind(m_find.withResults(results));
}

void FindOverlay::setFontSize(qreal fontSize)
{
    m_fontSize = fontSize;
    m_bar->setFontSize(fontSize);
    place();
}

void FindOverlay::refresh()
{
    m_bar->setState(m_find);
    place();
    m_transition->setShown(m_find.isActive);
}

void FindOverlay::place()
{
    if (!m_host)
        return;
    // A host 600 wide offers the bar 600 - 24 = 576; a bar that takes 300 starts at 600 - 12 - 300
    // = 288.
    const int width = m_bar->widthFor(std::max(0, m_host->width() - 2 * trailingMargin));
    const int height = m_bar->sizeHint().height();
    m_bar->setGeometry(m_host->width() - trailingMargin - width, top(), width, height);
}

int FindOverlay::top() const
{
    if (!m_view)
        return headerGap;
    // The font size may be newer than the view's: the bar moves with the font it is told of.
    const qreal rowHeight = CodeTextArea::rowHeight(CodeTextArea::viewFont(m_fontSize));
    const qreal headerBottom = CodeOverlayLayout::pinnedHeaderBottom(CodeArea::topInset, rowHeight);
    return m_view->mapTo(m_host, QPoint(0, 0)).y() + int(std::ceil(headerBottom)) + headerGap;
}

bool FindOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
