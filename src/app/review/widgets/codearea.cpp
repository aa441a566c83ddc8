/*
 * Holds two code views and a divider, and switches between showing the right view alone and both
 * side by side. All three widgets are made once and live as long as the area; a layout change only
 * hides, shows and moves them. Data comes in through documentInputs(), which prepares both views'
 * inputs without touching a widget, and setInputs(), which hands them over. Signals of the views
 * go out again through connectView(), mostly with their side added. The area keeps the split
 * fraction but does not change it itself: a drag is only reported.
 */
#include "review/widgets/codearea.h"

#include "codeview/coderenderer.h"
#include "codeview/find/codefinder.h"
#include "codeview/scrollsyncgroup.h"
#include "review/panepresentation.h"
#include "review/widgets/panesplithandle.h"

#include <QResizeEvent>

CodeArea::CodeArea(QWidget *parent)
    : QWidget(parent)
    , m_syncGroup(new ScrollSyncGroup(this))
{
    setObjectName(QStringLiteral("content-view"));
    for (const Side side : bothSides) {
        // Stored before connectView(), which fetches the view from m_views.
        m_views[sideIndex(side)] = new CodeTextView(this);
        connectView(side);
    }
    view(Side::left)->setObjectName(QStringLiteral("diff-left"));
    view(Side::left)->setAccessibleName(QStringLiteral("diff-left"));
    view(Side::right)->setObjectName(QStringLiteral("diff-right"));
    view(Side::right)->setAccessibleName(QStringLiteral("diff-right"));
    m_handle = new PaneSplitHandle(this);
    // The width goes along so that the receiver can turn the distance into a share: 50 points in
    // an area 1000 wide are 0.05. The divider moves once setSplitFraction() is called with the
    // result.
    connect(m_handle, &PaneSplitHandle::dragged, this, [this](qreal dx) { emit splitDragged(dx, width()); });
    connect(m_handle, &PaneSplitHandle::doubleClicked, this, &CodeArea::splitResetRequested);
    // Matches the initial m_split of false. setInputs() changes visibility only when the layout
    // differs from m_split, so the two must start in agreement.
    view(Side::left)->hide();
    m_handle->hide();
}

bool CodeArea::isHighlighterHeldUp() const
{
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const CodeTextView *view) { return view->renderer()->isHighlighterHeldUp(); });
}

// To be called once per view: a second call would connect everything twice and send each signal
// out twice. The lambdas capture the side by value, as they run long after this call.
void CodeArea::connectView(Side side)
{
    CodeTextView *view = this->view(side);
    connect(view, &CodeTextView::selectionChanged, this,
            [this, side](const std::optional<CodeSelectionContext> &context) {
                emit selectionChanged(side, context);
            });
    connect(view, &CodeTextView::addCommentRequested, this,
            [this, side](const std::optional<CodeSelectionContext> &context) {
                emit addCommentRequested(side, context);
            });
    connect(view, &CodeTextView::firstVisibleLineChanged, this,
            [this, side](int row) { emit firstVisibleLineChanged(side, row); });
    connect(view, &CodeTextView::headerLineToggled, this,
            [this, side](int row) { emit headerLineToggled(side, row); });
    connect(view, &CodeTextView::composerAnchorChanged, this,
            [this, side](const std::optional<QRectF> &rect) { emit composerAnchorChanged(side, rect); });
    connect(view, &CodeTextView::sectionToggled, this,
            [this, side](const QString &path) { emit sectionToggled(side, path); });
    connect(view, &CodeTextView::sectionReviewToggled, this,
            [this, side](const QString &path) { emit sectionReviewToggled(side, path); });
    connect(view, &CodeTextView::sectionOpened, this,
            [this, side](const QString &path) { emit sectionOpened(side, path); });
    // Forwarded without a side: a path and the `all` flag are all that the signal carries.
    connect(view, &CodeTextView::sectionLoadRequested, this, &CodeArea::sectionLoadRequested);
    connect(view, &CodeTextView::sectionWholeFileRequested, this,
            [this, side](const QString &path, bool wholeFile) {
                emit sectionWholeFileRequested(side, path, wholeFile);
            });
    connect(view, &CodeTextView::gapOpenRequested, this,
            [this, side](int row, ContextExpansions::Direction direction) {
                emit gapOpenRequested(side, row, direction);
            });
    connect(view, &CodeTextView::findResultsReady, this,
            [this, side](const FindResults &results) { emit findResultsReady(side, results); });
    connect(view, &CodeTextView::commentMarkerClicked, this,
            [this, side](RowRange rows) { emit commentMarkerClicked(side, rows); });
    connect(view, &CodeTextView::styled, this, [this, side] { emit styled(side); });
    // Reports the state of both views together, not the value the renderer sent: if the left one
    // recovers while the right one still waits, true goes out. Receivers may therefore get the
    // same value twice in a row.
    connect(view->renderer(), &CodeRenderer::highlighterHeldUpChanged, this,
            [this] { emit highlighterHeldUpChanged(isHighlighterHeldUp()); });
    // A view consumes Ctrl-clicks only while they are listened to: symbols are looked up in the
    // new version alone.
    if (side == Side::right)
        connect(view, &CodeTextView::commandClicked, this, &CodeArea::commandClicked);
}

CodeArea::DocumentInputs CodeArea::documentInputs(std::shared_ptr<const SideBySideDocument> document,
                                                  const QList<ChangeSetDocument::Entry> &entries,
                                                  qreal fontSize, bool textless)
{
    DocumentInputs result;
    result.document = document;
    // Without a document both views get default inputs, which hold no text.
    if (!document)
        return result;
    const bool split = document->layout == DiffLayoutMode::split;
    for (const Side side : bothSides) {
        CodeTextView::Inputs &inputs = result.views[sideIndex(side)];
        inputs.topInset = topInset;
        inputs.render.fontSize = fontSize;
        // Comments and the vertical scroll bar belong to the right view alone. It is the one that
        // is visible in both layouts, and since the views scroll together one bar is enough.
        inputs.allowsCommenting = side == Side::right;
        inputs.showsVerticalScroller = side == Side::right;
        if (side == Side::left && !split) {
            // In the unified layout the old-version view is hidden and holds no text.
            inputs.render.contentKind = CodeContentKind::diff;
            inputs.sectionHeaders = PanePresentation::sectionHeaderModels(*document);
            continue;
        }
        // Reached by the right view in both layouts and by the left one only when split.
        PanePresentation::showDocument(inputs, *document, entries, side);
        // Styled now, the rows would be styled again, with their files' context, once texts come.
        inputs.render.stylingDeferred = textless;
    }
    return result;
}

// Hands the inputs to the views, then brings visibility and geometry in line with the layout. The
// order matters: the finder learns its views first, and m_split is updated before layoutViews()
// reads it.
void CodeArea::setInputs(const std::array<CodeTextView::Inputs, 2> &inputs, bool split)
{
    // The main view's search covers both columns of a split document: deleted lines are found
    // (and counted) too. Set before the views take their texts, so that it searches the new ones.
    CodeTextView *left = view(Side::left);
    CodeTextView *right = view(Side::right);
    right->finder()->setViews(split ? QList<CodeTextView *>{left, right} : QList<CodeTextView *>{right});
    for (const Side side : bothSides) {
        // A copy, because the inputs are const and come from the static documentInputs(), which
        // has no sync group to put in.
        CodeTextView::Inputs viewInputs = inputs[sideIndex(side)];
        // Both views always join the group: a hidden, empty old-version view follows harmlessly,
        // and a layout switch needs no new views.
        viewInputs.syncGroup = m_syncGroup;
        view(side)->setInputs(viewInputs);
    }
    // Skipped when the layout stays the same, so that new inputs for the same kind of document
    // don't hide or show anything.
    if (m_split != split) {
        m_split = split;
        view(Side::left)->setVisible(split);
        m_handle->setVisible(split);
    }
    layoutViews();
}

void CodeArea::setSplitFraction(qreal fraction)
{
    // The comparison is relative, which suits shares from 0.15 to 0.85 but would not work near 0.
    // The fraction is stored as given; keeping it in range is up to the caller.
    if (qFuzzyCompare(m_splitFraction, fraction))
        return;
    m_splitFraction = fraction;
    layoutViews();
}

void CodeArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The children are placed by hand and not by a QLayout, so each resize has to place them
    // again.
    layoutViews();
}

void CodeArea::layoutViews()
{
    const int w = width();
    const int h = height();
    if (!m_split) {
        // The left view and the divider are hidden now and keep their old geometry until the next
        // split layout.
        view(Side::right)->setGeometry(0, 0, w, h);
        return;
    }
    // Left view, divider and right view fill the width without gap or overlap. For example, with a
    // width of 1000, a left pane of 400 and a divider of 8, the right view starts at 408 and is
    // 592 wide.
    const int left = PaneSplitHandle::leftPaneWidth(w, m_splitFraction);
    view(Side::left)->setGeometry(0, 0, left, h);
    m_handle->setGeometry(left, 0, PaneSplitHandle::handleWidth, h);
    const int rightX = left + PaneSplitHandle::handleWidth;
    // An area narrower than the left pane and the divider gives the right view a width of 0
    // instead of a negative one.
    view(Side::right)->setGeometry(rightX, 0, std::max(0, w - rightX), h);
}
