#include "codeview/overlays/codeoverlaylayout.h"

#include "codeview/codetextarea.h"
#include "codeview/overlays/commentmarkerbarview.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "codeview/overlays/linenumbergutterview.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QGraphicsDropShadowEffect>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

SelectionAskContainerView::SelectionAskContainerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("code-view"));
    m_scrollViewSlot = new QWidget(this);
    auto *slotLayout = new QVBoxLayout(m_scrollViewSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollViewSlot);

    m_gutterView = new LineNumberGutterView(this);
    m_gutterView->raise();

    m_commentButton = new QToolButton(this);
    m_commentButton->hide();
    m_commentButton->setAutoRaise(true);
    m_commentButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_commentButton->setIconSize(QSize(14, 14));
    m_commentButton->setToolTip(QStringLiteral("Add comment on selection"));
    m_commentButton->setAccessibleDescription(QStringLiteral("Add comment on selection"));
    m_commentButton->setObjectName(QStringLiteral("add-comment-button"));
    m_commentButton->setAccessibleName(QStringLiteral("add-comment-button"));
    m_commentButton->setCursor(Qt::ArrowCursor);
    styleCommentButton();
    auto *shadow = new QGraphicsDropShadowEffect(m_commentButton);
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    m_commentButton->setGraphicsEffect(shadow);
    m_commentButton->resize(int(buttonSize), int(buttonSize));
    m_commentButton->raise();
}

void SelectionAskContainerView::styleCommentButton()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    m_commentButton->setIcon(Icons::icon(QStringLiteral("plus.bubble"),
                                         Palette::color(Palette::Color::accent, appearance), 14, 2.5));
    m_commentButton->setText(m_commentButton->icon().isNull() ? QStringLiteral("+") : QString());
    const QColor background = Palette::color(Palette::Color::controlBackground, appearance, 0.92);
    m_commentButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 15px; background: rgba(%1,%2,%3,%4); }")
            .arg(background.red())
            .arg(background.green())
            .arg(background.blue())
            .arg(background.alphaF()));
}

void SelectionAskContainerView::install(ClickRoutingTextView *scrollView, std::function<void()> action)
{
    m_installedScrollView = scrollView;
    m_gutterView->setScrollView(scrollView);
    QLayout *slotLayout = m_scrollViewSlot->layout();
    while (QLayoutItem *item = slotLayout->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != scrollView)
            widget->deleteLater();
        delete item;
    }
    slotLayout->addWidget(scrollView);
    disconnect(m_commentButton, nullptr, nullptr, nullptr);
    connect(m_commentButton, &QToolButton::clicked, this, [action] {
        if (action)
            action();
    });
}

void SelectionAskContainerView::setCommentButtonVisible(bool visible)
{
    m_commentButtonShown = visible;
    m_commentButton->setVisible(visible);
    if (visible)
        m_commentButton->raise();
}

QRectF SelectionAskContainerView::commentButtonFrame(const QRectF &bounds, const QRectF &selection)
{
    const qreal x = std::min(std::max(buttonMargin, bounds.right() - buttonSize - buttonMargin),
                             std::max(buttonMargin, selection.right() + 8));
    const qreal y = std::min(std::max(buttonMargin, bounds.bottom() - buttonSize - buttonMargin),
                             std::max(buttonMargin, selection.center().y() - buttonSize / 2));
    return QRectF(x, y, buttonSize, buttonSize);
}

void SelectionAskContainerView::positionCommentButton()
{
    if (!m_selectionRect || !m_commentButtonShown)
        return;
    m_commentButton->setGeometry(commentButtonFrame(QRectF(rect()), *m_selectionRect).toRect());
}

void SelectionAskContainerView::setSectionHeaders(const QList<DiffSectionHeaderModel> &models,
                                                  qreal rowHeight, int headerRowCount, qreal contentTopInset,
                                                  std::function<void(const QString &)> onToggle,
                                                  std::function<void(const QString &)> onOpen)
{
    m_headerToggle = std::move(onToggle);
    m_headerOpen = std::move(onOpen);
    m_headerRowHeight = std::max<qreal>(1, rowHeight);
    m_headerRowCount = headerRowCount;
    m_headerTopInset = contentTopInset;
    if (models == m_headerModels)
        return;
    m_headerModels = models;
    QSet<QString> paths;
    for (const DiffSectionHeaderModel &model : models)
        paths.insert(model.path);
    for (auto it = m_headerViews.begin(); it != m_headerViews.end();) {
        if (!paths.contains(it.key())) {
            delete it.value();
            it = m_headerViews.erase(it);
        } else {
            ++it;
        }
    }
    layoutSectionHeaders();
}

qreal SelectionAskContainerView::pinnedHeaderY(int row, std::optional<int> nextRow, qreal rowHeight,
                                               int headerRowCount, qreal topInset, qreal s)
{
    const qreal barHeight = rowHeight * headerRowCount - 6;
    const qreal y = topInset + rowHeight * (row - 1) - s + 3;
    qreal pinned = std::max<qreal>(6, y);
    if (nextRow)
        pinned = std::min(pinned, topInset + rowHeight * (*nextRow - 1) - s + 3 - barHeight - 4);
    return pinned;
}

void SelectionAskContainerView::layoutSectionHeaders()
{
    if (m_headerModels.isEmpty() || !m_installedScrollView) {
        qDeleteAll(m_headerViews);
        m_headerViews.clear();
        return;
    }
    const qreal s = m_installedScrollView->clipOriginY();
    const qreal barHeight = m_headerRowHeight * m_headerRowCount - 6;
    // Pinning is measured from the top of the visible text, below the owner's top inset.
    const qreal visibleTop = m_installedScrollView->topInset();
    QPointer<SelectionAskContainerView> weak(this);
    for (int i = 0; i < m_headerModels.size(); ++i) {
        const DiffSectionHeaderModel &model = m_headerModels[i];
        const std::optional<int> nextRow =
            i + 1 < m_headerModels.size() ? std::optional<int>(m_headerModels[i + 1].row) : std::nullopt;
        const qreal pinned = visibleTop
                             + pinnedHeaderY(model.row, nextRow, m_headerRowHeight, m_headerRowCount,
                                             m_headerTopInset, s + visibleTop);
        if (-headerReach - barHeight < pinned && pinned < height() + headerReach) {
            DiffSectionHeaderBar *bar = m_headerViews.value(model.path);
            if (!bar) {
                bar = new DiffSectionHeaderBar(this);
                m_headerViews.insert(model.path, bar);
                bar->stackUnder(m_commentButton);
                bar->show();
            }
            bar->setModel(model);
            const QString path = model.path;
            bar->onToggle = [weak, path] {
                if (weak && weak->m_headerToggle)
                    weak->m_headerToggle(path);
            };
            bar->onOpen = [weak, path] {
                if (weak && weak->m_headerOpen)
                    weak->m_headerOpen(path);
            };
            // Qt's scroll bars take room beside the text rather than floating over it.
            const int scroller = m_installedScrollView->verticalScrollBar()->isVisible()
                                     ? m_installedScrollView->verticalScrollBar()->width()
                                     : 0;
            bar->setGeometry(
                QRectF(8, pinned, std::max<qreal>(100, width() - 16 - scroller), barHeight).toRect());
        } else if (DiffSectionHeaderBar *bar = m_headerViews.take(model.path)) {
            delete bar;
        }
    }
}

void SelectionAskContainerView::setCommentMarkerGeometry(qreal rowHeight, qreal topInset,
                                                         std::function<void(LineRange)> onTap)
{
    m_commentMarkerRowHeight = rowHeight;
    m_commentMarkerTopInset = topInset;
    m_commentMarkerTap = std::move(onTap);
}

bool SelectionAskContainerView::setCommentMarkerRanges(const QList<LineRange> &ranges)
{
    if (ranges == m_commentMarkerRanges)
        return false;
    m_commentMarkerRanges = ranges;
    layoutCommentMarkers();
    return true;
}

void SelectionAskContainerView::layoutCommentMarkers()
{
    while (m_commentMarkerViews.size() > m_commentMarkerRanges.size())
        delete m_commentMarkerViews.takeLast();
    while (m_commentMarkerViews.size() < m_commentMarkerRanges.size()) {
        auto *bar = new CommentMarkerBarView(this);
        bar->stackUnder(m_commentButton);
        m_commentMarkerViews.append(bar);
    }
    if (m_commentMarkerRanges.isEmpty() || !m_installedScrollView)
        return;
    const qreal s = m_installedScrollView->clipOriginY();
    const qreal visibleTop = m_installedScrollView->topInset();
    QPointer<SelectionAskContainerView> weak(this);
    for (int i = 0; i < m_commentMarkerRanges.size(); ++i) {
        const auto [lo, hi] = m_commentMarkerRanges[i];
        CommentMarkerBarView *bar = m_commentMarkerViews[i];
        const qreal barHeight = m_commentMarkerRowHeight * (hi - lo + 1);
        const qreal y = m_commentMarkerTopInset + m_commentMarkerRowHeight * (lo - 1) - s;
        const bool hidden = y + barHeight < visibleTop || y > height();
        bar->setGeometry(QRectF(0, y + 1, 8, std::max<qreal>(2, barHeight - 2)).toRect());
        bar->setVisible(!hidden);
        const LineRange range{lo, hi};
        bar->onClick = [weak, range] {
            if (weak && weak->m_commentMarkerTap)
                weak->m_commentMarkerTap(range);
        };
    }
}

void SelectionAskContainerView::layoutOverlays()
{
    layoutSectionHeaders();
    layoutCommentMarkers();
    m_gutterView->update();
}

void SelectionAskContainerView::layoutAll()
{
    m_gutterView->setGeometry(QRectF(0, 0, m_gutterView->thickness(), height()).toRect());
    positionCommentButton();
    layoutSectionHeaders();
    layoutCommentMarkers();
}

void SelectionAskContainerView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The button is coloured for one appearance; a switch to the other recolours it.
    if (event->type() == QEvent::PaletteChange && m_commentButton)
        styleCommentButton();
}

void SelectionAskContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutAll();
}
