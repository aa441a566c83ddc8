/*
 * Keeps a set of overlay widgets in step with the rows of a scrolling text area. The setters store
 * new models, drop the widgets those models no longer name and run one layout step; `layout` runs
 * every step again when the host is resized or the text scrolls. Each step asks the text area
 * where a row now stands and sets widget geometry from that, so no position is remembered between
 * calls. Header and gap bars that leave the reach of the view are hidden and kept for reuse, while
 * image previews and surplus comment markers are deleted. One event filter serves both the host,
 * for resizes, and the overlays, for wheel turns.
 */
#include "codeview/overlays/codeoverlaylayout.h"

#include "codeview/codetextarea.h"
#include "codeview/overlays/commentmarkerbarview.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "codeview/overlays/imagepreviewview.h"
#include "codeview/overlays/linenumbergutterview.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

namespace {

// Layouts run from scroll-bar changes, which a paint of the text can cause while the host's
// children are being painted: deleting one then leaves the paint with a dangling sibling.
void discard(QWidget *overlay)
{
    // Hidden at once, so that it is neither painted nor clicked while the deletion waits for the
    // event loop.
    overlay->hide();
    overlay->deleteLater();
}

} // namespace

// The gutter lives as long as the layout; the other overlays are made when a model first needs
// them. All of them are children of the host, which therefore deletes them.
CodeOverlayLayout::CodeOverlayLayout(CodeTextArea *textArea, QWidget *host)
    : QObject(host)
    , m_textArea(textArea)
    , m_host(host)
    , m_gutter(new LineNumberGutterView(textArea, host))
{
    m_gutter->raise();
    forwardWheel(m_gutter);
    host->installEventFilter(this);
    // The first bar made and polished costs several milliseconds; one is made while the view
    // waits for its first text rather than in the turn that shows it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // By the time this queued call runs the host may be gone, or a bar may already have
            // been made for real headers; either way there is nothing left to warm up.
            if (!m_host || !m_spareHeaderBars.isEmpty() || !m_headerBars.isEmpty())
                return;
            DiffSectionHeaderBar *bar = makeHeaderBar();
            // A hidden widget is normally polished when first shown; forcing it here moves that
            // cost ahead of the first header.
            bar->ensurePolished();
            if (bar->layout())
                bar->layout()->activate();
            m_spareHeaderBars.append(bar);
        },
        Qt::QueuedConnection);
}

// The event filter takes whatever it watches, other than the host, for an overlay widget, so only
// widgets lying over the text may be passed here.
void CodeOverlayLayout::forwardWheel(QWidget *overlay)
{
    overlay->installEventFilter(this);
}

// A resize lays out the overlays and still reaches the host. A wheel turn over an overlay is
// consumed here and replayed on the text's viewport, so the overlay itself does not see it.
bool CodeOverlayLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        layout();
    if (watched == m_host || event->type() != QEvent::Wheel || !m_textArea)
        return QObject::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    auto *overlay = static_cast<QWidget *>(watched);
    QWidget *viewport = m_textArea->viewport();
    // The event's position is relative to the overlay; going through global coordinates gives the
    // same point relative to the viewport.
    const QPointF position = viewport->mapFromGlobal(overlay->mapToGlobal(wheel->position()));
    QWheelEvent forwarded(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                          wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                          wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    return true;
}

void CodeOverlayLayout::configureGutter(qreal fontSize, const QList<SideBySideDocument::RowKind> &rowKinds,
                                        const QList<std::optional<int>> &primaryLines,
                                        const QList<std::optional<int>> &secondaryLines, int totalRows)
{
    // Configured first, because the thickness read below is that of the gutter with its new
    // contents.
    m_gutter->configure(fontSize, rowKinds, primaryLines, secondaryLines, totalRows);
    if (m_host)
        m_gutter->setGeometry(0, 0, int(m_gutter->thickness()), m_host->height());
    // The viewport starts right of the gutter, so the text column moves with it and the
    // horizontal position within the text is kept.
    if (m_textArea && std::abs(m_textArea->leftInset() - m_gutter->thickness()) > 0.5)
        m_textArea->setContentInsets(int(m_gutter->thickness()), m_textArea->topInset());
}

void CodeOverlayLayout::setSectionHeaders(const QList<DiffSectionHeaderModel> &models)
{
    // Equal models change nothing here; a mere change of scroll position comes in through
    // `layout`.
    if (models == m_headerModels)
        return;
    m_headerModels = models;
    QSet<QString> paths;
    for (const DiffSectionHeaderModel &model : models)
        paths.insert(model.path);
    // Only bars whose path has vanished are retired. A file that stays keeps its widget, which
    // takes its new model in the layout below.
    for (auto it = m_headerBars.begin(); it != m_headerBars.end();) {
        if (!paths.contains(it.key())) {
            retire(it.value());
            it = m_headerBars.erase(it);
        } else {
            ++it;
        }
    }
    layoutSectionHeaders();
}

void CodeOverlayLayout::setCommentMarkerRanges(const QList<RowRange> &ranges)
{
    if (ranges == m_commentMarkerRanges)
        return;
    m_commentMarkerRanges = ranges;
    layoutCommentMarkers();
}

void CodeOverlayLayout::setImagePreviews(const QList<ImagePreviewModel> &models)
{
    if (models == m_imageModels)
        return;
    m_imageModels = models;
    QSet<QString> paths;
    for (const ImagePreviewModel &model : models)
        paths.insert(model.path);
    for (auto it = m_imagePreviews.begin(); it != m_imagePreviews.end();) {
        if (!paths.contains(it.key())) {
            discard(it.value());
            it = m_imagePreviews.erase(it);
        } else {
            ++it;
        }
    }
    layoutImagePreviews();
}

// A preview exists while its rows come within `headerReach` of the host. With a reach of 300, a
// picture with its top at -900 is dropped when it is 500 high (it ends at -400) and kept when it
// is 700 high (it ends at -200).
void CodeOverlayLayout::layoutImagePreviews()
{
    if (!m_textArea || !m_host)
        return;
    const qreal rowHeight = m_textArea->rowHeight();
    const QScrollBar *scroller = m_textArea->verticalScrollBar();
    const int scrollerWidth = scroller->isVisible() ? scroller->width() : 0;
    const int left = m_textArea->leftInset() + 8;
    const int width = std::max(40, m_host->width() - left - 8 - scrollerWidth);
    bool added = false;
    for (const ImagePreviewModel &model : std::as_const(m_imageModels)) {
        const qreal top = m_textArea->rowTop(model.rows.first);
        const qreal height = rowHeight * model.rows.count();
        if (top + height > -headerReach && top < m_host->height() + headerReach) {
            ImagePreviewView *view = m_imagePreviews.value(model.path);
            if (!view) {
                view = new ImagePreviewView(m_host);
                forwardWheel(view);
                m_imagePreviews.insert(model.path, view);
                view->show();
                added = true;
            }
            view->setModel(model);
            view->setGeometry(QRectF(left, top, width, height).toRect());
        } else if (ImagePreviewView *view = m_imagePreviews.take(model.path)) {
            // `take` yields null for a path without a preview, so models that were out of reach
            // all along cost nothing here.
            discard(view);
        }
    }
    // The pictures scroll under the sticky header bars.
    if (added) {
        // A new child widget is stacked above its siblings, so a fresh picture would cover the
        // header bars.
        for (DiffSectionHeaderBar *bar : std::as_const(m_headerBars))
            bar->raise();
        // Spare bars are raised too, since `recruit` hands them out later without restacking them.
        for (DiffSectionHeaderBar *bar : std::as_const(m_spareHeaderBars))
            bar->raise();
    }
}

void CodeOverlayLayout::setGaps(const QList<DiffGapModel> &models)
{
    if (models == m_gapModels)
        return;
    m_gapModels = models;
    layoutGaps();
}

// The binary search relies on the models being in row order. With gaps at rows 10, 40 and 90, row
// 40 is found, while row 41 lands on the gap at 90 and yields nothing.
std::optional<DiffGapModel> CodeOverlayLayout::gapAt(int row) const
{
    const auto found =
        std::lower_bound(m_gapModels.cbegin(), m_gapModels.cend(), row,
                         [](const DiffGapModel &model, int wanted) { return model.row < wanted; });
    if (found == m_gapModels.cend() || found->row != row)
        return std::nullopt;
    return *found;
}

void CodeOverlayLayout::layout()
{
    if (m_host)
        m_gutter->setGeometry(0, 0, int(m_gutter->thickness()), m_host->height());
    layoutImagePreviews();
    layoutGaps();
    layoutSectionHeaders();
    layoutCommentMarkers();
    m_gutter->update();
}

// With `visibleTop` 0 and a bar 34 high, a header row at 100 puts its bar at 103, and one at -50
// pins it at 6. If the next header row is at 30, the bar is pushed to 30 + 3 - 34 - 4 = -5: it
// ends at 29, 4 above the next bar at 33.
qreal CodeOverlayLayout::pinnedHeaderY(qreal headerTop, std::optional<qreal> nextHeaderTop, qreal barHeight,
                                       qreal visibleTop)
{
    qreal pinned = std::max(visibleTop + 6, headerTop + 3);
    if (nextHeaderTop)
        pinned = std::min(pinned, *nextHeaderTop + 3 - barHeight - 4);
    return pinned;
}

// Two header rows of 20 give 40 - 6 = 34, which leaves 3 points free above and below the bar.
qreal CodeOverlayLayout::headerBarHeight(qreal rowHeight)
{
    // A bar covers its file's two header rows, 3 points below the first one's top.
    return rowHeight * SideBySideDocument::headerRowCount - 6;
}

// Passing `visibleTop` as the header's own top makes the pin win, so the result is `visibleTop` +
// 6 plus the bar's height: 40 for a top of 0 and rows of 20.
qreal CodeOverlayLayout::pinnedHeaderBottom(qreal visibleTop, qreal rowHeight)
{
    return pinnedHeaderY(visibleTop, std::nullopt, headerBarHeight(rowHeight), visibleTop)
           + headerBarHeight(rowHeight);
}

void CodeOverlayLayout::layoutSectionHeaders()
{
    if (m_headerModels.isEmpty() || !m_textArea || !m_host) {
        for (DiffSectionHeaderBar *bar : std::as_const(m_headerBars))
            retire(bar);
        m_headerBars.clear();
        return;
    }
    const qreal barHeight = headerBarHeight(m_textArea->rowHeight());
    const qreal visibleTop = m_textArea->topInset();
    // Qt's scroll bars take room beside the text rather than floating over it.
    const QScrollBar *scroller = m_textArea->verticalScrollBar();
    const int scrollerWidth = scroller->isVisible() ? scroller->width() : 0;
    const qreal width = std::max<qreal>(100, m_host->width() - 16 - scrollerWidth);
    for (int i = 0; i < m_headerModels.size(); ++i) {
        const DiffSectionHeaderModel &model = m_headerModels[i];
        // The next model in the list is the one that pushes this bar up, so the models must be in
        // row order.
        const std::optional<qreal> nextTop =
            i + 1 < m_headerModels.size() ? std::optional(m_textArea->rowTop(m_headerModels[i + 1].row))
                                          : std::nullopt;
        const qreal pinned = pinnedHeaderY(m_textArea->rowTop(model.row), nextTop, barHeight, visibleTop);
        // The test uses the pinned position, not the header row's: a long file keeps its bar
        // however far its header has scrolled away, until the next header pushes it out of reach.
        if (-headerReach - barHeight < pinned && pinned < m_host->height() + headerReach) {
            DiffSectionHeaderBar *bar = m_headerBars.value(model.path);
            const bool isNew = !bar;
            if (isNew) {
                bar = recruit();
                m_headerBars.insert(model.path, bar);
            }
            bar->setModel(model);
            bar->setGeometry(QRectF(8, pinned, width, barHeight).toRect());
            // Bars come from `recruit` hidden, and are shown only once they have their model and
            // place, so a reused bar never appears with its former file.
            if (isNew)
                bar->show();
        } else if (DiffSectionHeaderBar *bar = m_headerBars.take(model.path)) {
            retire(bar);
        }
    }
}

// The bar is hidden and may still hold another file's model; the caller sets model and geometry
// before showing it.
DiffSectionHeaderBar *CodeOverlayLayout::recruit()
{
    if (!m_spareHeaderBars.isEmpty())
        return m_spareHeaderBars.takeLast();
    return makeHeaderBar();
}

DiffSectionHeaderBar *CodeOverlayLayout::makeHeaderBar()
{
    auto *bar = new DiffSectionHeaderBar(m_host);
    bar->hide();
    forwardWheel(bar);
    // The path is read from the bar when the signal fires, not captured here, because the same bar
    // serves different files over its life.
    connect(bar, &DiffSectionHeaderBar::toggled, this,
            [this, bar] { emit sectionToggled(bar->model().path); });
    connect(bar, &DiffSectionHeaderBar::reviewToggled, this,
            [this, bar] { emit sectionReviewToggled(bar->model().path); });
    connect(bar, &DiffSectionHeaderBar::openRequested, this,
            [this, bar] { emit sectionOpened(bar->model().path); });
    connect(bar, &DiffSectionHeaderBar::loadRequested, this,
            [this, bar](bool all) { emit sectionLoadRequested(bar->model().path, all); });
    connect(bar, &DiffSectionHeaderBar::wholeFileRequested, this,
            [this, bar](bool wholeFile) { emit sectionWholeFileRequested(bar->model().path, wholeFile); });
    return bar;
}

// The caller must also take the bar out of `m_headerBars`; otherwise one widget could be handed to
// a second file while the first still uses it.
void CodeOverlayLayout::retire(DiffSectionHeaderBar *bar)
{
    // Making a bar costs more than a frame; one that leaves the view waits for the next header.
    bar->hide();
    m_spareHeaderBars.append(bar);
}

void CodeOverlayLayout::layoutCommentMarkers()
{
    while (m_commentMarkers.size() > m_commentMarkerRanges.size())
        discard(m_commentMarkers.takeLast());
    while (m_commentMarkers.size() < m_commentMarkerRanges.size()) {
        auto *bar = new CommentMarkerBarView(m_host);
        forwardWheel(bar);
        // Bars are added and removed only at the end of the list, so the bar made at an index
        // stands for the range at that index for as long as it lives. The range is looked up on
        // the click, so new ranges need no new connection.
        const qsizetype index = m_commentMarkers.size();
        connect(bar, &CommentMarkerBarView::clicked, this, [this, index] {
            if (index < m_commentMarkerRanges.size())
                emit commentMarkerClicked(m_commentMarkerRanges.at(index));
        });
        m_commentMarkers.append(bar);
    }
    if (m_commentMarkerRanges.isEmpty() || !m_textArea || !m_host)
        return;
    const qreal rowHeight = m_textArea->rowHeight();
    const qreal visibleTop = m_textArea->topInset();
    for (int i = 0; i < m_commentMarkerRanges.size(); ++i) {
        const auto [lo, hi] = m_commentMarkerRanges[i];
        CommentMarkerBarView *bar = m_commentMarkers[i];
        // Both ends of a range belong to it: rows 4 to 6 are three rows, 60 high in rows of 20.
        // The bar is then drawn 1 lower and 2 shorter, which keeps the markers of adjoining ranges
        // apart.
        const qreal barHeight = rowHeight * (hi - lo + 1);
        const qreal y = m_textArea->rowTop(lo);
        // Markers out of view are only hidden, since there is one widget per range wherever the
        // text is scrolled.
        const bool hidden = y + barHeight < visibleTop || y > m_host->height();
        bar->setGeometry(QRectF(0, y + 1, 8, std::max<qreal>(2, barHeight - 2)).toRect());
        bar->setVisible(!hidden);
    }
}

void CodeOverlayLayout::layoutGaps()
{
    // Rows given a bar in this pass. It stays empty without gaps or a text area, and the loop at
    // the end then puts every bar away.
    QSet<int> shown;
    if (m_textArea && m_host && !m_gapModels.isEmpty()) {
        const qreal rowHeight = m_textArea->rowHeight();
        const qreal left = m_gutter->thickness();
        const QScrollBar *scroller = m_textArea->verticalScrollBar();
        const int scrollerWidth = scroller->isVisible() ? scroller->width() : 0;
        const qreal width = std::max<qreal>(40, m_host->width() - left - scrollerWidth);
        // The models are in row order: only those near the visible rows are looked at.
        const int reachRows = int(headerReach / std::max<qreal>(rowHeight, 1)) + 1;
        // With rows of 20 the reach of 300 is 16 rows, so a view starting at row 100 looks at gaps
        // from row 84 on.
        const int firstRow = std::max(1, m_textArea->visibleRows().first - reachRows);
        const auto first =
            std::lower_bound(m_gapModels.cbegin(), m_gapModels.cend(), firstRow,
                             [](const DiffGapModel &model, int row) { return model.row < row; });
        for (auto it = first; it != m_gapModels.cend(); ++it) {
            const qreal y = m_textArea->rowTop(it->row);
            // Later gaps lie lower still, so the first one beyond the reach ends the search.
            if (y > m_host->height() + headerReach)
                break;
            DiffGapBar *bar = m_gapBars.value(it->row);
            if (!bar) {
                if (!m_spareGapBars.isEmpty()) {
                    bar = m_spareGapBars.takeLast();
                } else {
                    bar = new DiffGapBar(m_host);
                    forwardWheel(bar);
                    // Connected once per widget; the row comes from the current model, so a reused
                    // bar reports the gap it now covers.
                    connect(bar, &DiffGapBar::openRequested, this,
                            [this, bar](ContextExpansions::Direction direction) {
                                emit gapOpenRequested(bar->model().row, direction);
                            });
                }
                m_gapBars.insert(it->row, bar);
            }
            bar->setModel(*it);
            bar->setGeometry(QRectF(left, y, width, rowHeight).toRect());
            bar->show();
            shown.insert(it->row);
        }
    }
    // Bars not placed in this pass are kept for other rows. Since this runs after the placing, a
    // bar freed now is reused in the next pass at the earliest.
    for (auto it = m_gapBars.begin(); it != m_gapBars.end();) {
        if (!shown.contains(it.key())) {
            it.value()->hide();
            m_spareGapBars.append(it.value());
            it = m_gapBars.erase(it);
        } else {
            ++it;
        }
    }
}
