#include "codeview/scrollsyncgroup.h"

#include <QScopedValueRollback>
#include <QScrollBar>

namespace {

/// True when the view or one of its containers was hidden on purpose (not merely never shown yet).
bool isPutAway(const QWidget *view)
{
    for (const QWidget *widget = view; widget; widget = widget->parentWidget()) {
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
}

} // namespace

void ScrollSyncGroup::registerScrollView(QAbstractScrollArea *scrollView)
{
    m_members.removeIf([scrollView](const Member &member) {
        return member.scrollView.isNull() || member.scrollView == scrollView;
    });
    m_members.append(Member{scrollView});
}

void ScrollSyncGroup::mirror(QAbstractScrollArea *source)
{
    // The scrolls caused by mirroring report back here; they must not mirror again.
    if (m_isSyncing || !source)
        return;
    // A hidden pane (the old version while the layout is unified) holds no text: its position
    // falls to the top whenever it is laid out, and must not take the shown pane with it.
    if (isPutAway(source))
        return;
    QScopedValueRollback guard(m_isSyncing, true);
    // The views scroll by whole rows, so the row offset is the vertical position.
    const int y = source->verticalScrollBar()->value();
    for (const Member &member : std::as_const(m_members)) {
        QAbstractScrollArea *view = member.scrollView;
        if (!view || view == source)
            continue;
        QScrollBar *bar = view->verticalScrollBar();
        if (bar->value() != y)
            bar->setValue(y); // clamped to the member's own range
    }
}
