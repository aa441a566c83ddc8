/*
 * Turns one input record into calls on a text area and its helper parts, and passes what those
 * parts report on to the owner as signals. The constructor builds and wires the parts; each record
 * then runs through configuration, rendering, the scroll request, the search and finally the
 * report of visible rows. The outcome the renderer returns decides whether the scroll position is
 * kept or set anew. Mouse presses are seen first by an event filter, which either consumes them as
 * commands or lets them go on to the text area.
 */
#include "codeview/codetextview.h"

#include "codeview/coderenderer.h"
#include "codeview/codeselectiontracker.h"
#include "codeview/codetextarea.h"
#include "codeview/codeviewporttracker.h"
#include "codeview/find/codefinder.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/scrollsyncgroup.h"
#include "foundation/lineends.h"
#include "theme/palette.h"

#include <QApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Where rows shown before an edit are after it; none for rows the edit replaced.
std::optional<RowRange> movedByEdit(const std::optional<RowRange> &rows, const RowEdit &edit)
{
    // Rows wholly above the edit keep their numbers, and no rows stay no rows.
    if (!rows || rows->last < edit.firstRow)
        return rows;
    // Reaching here means the range ends at or below the edit's first row, so starting before the
    // end of the removed rows means it overlaps them or spans the insertion point. With firstRow
    // 10 and removedRows 5, rows 8 to 10 give none.
    if (rows->first < edit.firstRow + edit.removedRows)
        return std::nullopt;
    // Rows wholly below move by the difference: 5 rows replaced by 2 shift by -3, so rows 20 to 22
    // become 17 to 19.
    const int shift = edit.insertedRows - edit.removedRows;
    return RowRange{rows->first + shift, rows->last + shift};
}

} // namespace

// The text area comes first because the renderer, overlays, selection and viewport parts are all
// constructed with it.
CodeTextView::CodeTextView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("code-view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new QWidget(this);
    layout->addWidget(m_canvas);
    auto *canvasLayout = new QVBoxLayout(m_canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    m_textArea = new CodeTextArea(m_canvas);
    canvasLayout->addWidget(m_textArea);

    m_renderer = new CodeRenderer(m_textArea, this);
    m_overlays = new CodeOverlayLayout(m_textArea, m_canvas);
    m_selection = new CodeSelectionTracker(m_textArea, m_canvas);
    m_viewport = new CodeViewportTracker(m_textArea, this);
    m_finder = new CodeFinder(this);

    connect(m_selection, &CodeSelectionTracker::selectionChanged, this, &CodeTextView::selectionChanged);
    connect(m_selection, &CodeSelectionTracker::addCommentRequested, this,
            &CodeTextView::addCommentRequested);
    connect(m_viewport, &CodeViewportTracker::firstVisibleLineChanged, this,
            &CodeTextView::firstVisibleLineChanged);
    connect(m_viewport, &CodeViewportTracker::composerAnchorChanged, this,
            &CodeTextView::composerAnchorChanged);
    connect(m_overlays, &CodeOverlayLayout::sectionToggled, this, &CodeTextView::sectionToggled);
    connect(m_overlays, &CodeOverlayLayout::sectionReviewToggled, this, &CodeTextView::sectionReviewToggled);
    connect(m_overlays, &CodeOverlayLayout::sectionOpened, this, &CodeTextView::sectionOpened);
    connect(m_overlays, &CodeOverlayLayout::sectionLoadRequested, this, &CodeTextView::sectionLoadRequested);
    connect(m_overlays, &CodeOverlayLayout::sectionWholeFileRequested, this,
            &CodeTextView::sectionWholeFileRequested);
    connect(m_overlays, &CodeOverlayLayout::gapOpenRequested, this, &CodeTextView::gapOpenRequested);
    // Keys reach a gap as rows: with the caret on its break row, Return shows all its lines.
    m_textArea->setReturnHandler([this](int row) {
        // Returning false leaves the key to the text area's caller, both for a row without a gap
        // and for a gap that cannot open. Emitting only asks the owner; nothing is opened here.
        const std::optional<DiffGapModel> gap = m_overlays->gapAt(row);
        if (!gap || !gap->canOpen)
            return false;
        emit gapOpenRequested(row, ContextExpansions::Direction::whole);
        return true;
    });
    connect(m_overlays, &CodeOverlayLayout::commentMarkerClicked, this, &CodeTextView::commentMarkerClicked);
    connect(m_finder, &CodeFinder::resultsReady, this, &CodeTextView::findResultsReady);
    connect(m_renderer, &CodeRenderer::styled, this, &CodeTextView::styled);

    // Everything that follows the scroll position.
    connect(m_viewport, &CodeViewportTracker::scrolled, this, [this] {
        m_overlays->layout();
        m_selection->updateCommentButton();
        m_renderer->setVisibleRows(m_textArea->visibleRows());
    });
    // The filter sits on the viewport because a scroll area receives its mouse events there, not
    // on its frame.
    m_textArea->viewport()->installEventFilter(this);
    // Runs last, since it uses the canvas, the renderer and the finder.
    followAppearance();
}

CodeTextView::~CodeTextView() = default;

void CodeTextView::setInputs(const Inputs &inputs)
{
    // One-time setup: later records change neither the sync group nor the font set here.
    if (!m_isMade) {
        m_isMade = true;
        m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_textArea->setFont(CodeTextArea::viewFont(inputs.render.fontSize));
        m_viewport->joinSyncGroup(inputs.syncGroup);
    }
    applyConfiguration(inputs);
    render(inputs);
    // Comes after the render so that the requested row is looked up in the new text, and so that
    // it has the last word over any scrolling the render did.
    m_viewport->handleScrollRequest(inputs.scrollRequest);
    m_finder->apply(inputs.findQuery, inputs.findActiveIndex);
    // Reported explicitly because a record can change the rows in view without any scrolling.
    m_renderer->setVisibleRows(m_textArea->visibleRows());
}

void CodeTextView::applyConfiguration(const Inputs &inputs)
{
    m_textArea->setVerticalScrollBarPolicy(inputs.showsVerticalScroller ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    // Both insets are set in one call, so the current left one is passed back unchanged. The top
    // one loses its fraction: 38.7 becomes 38.
    m_textArea->setContentInsets(m_textArea->leftInset(), int(inputs.topInset));
    m_selection->configure(inputs.fileURL, inputs.render.contentKind, inputs.allowsCommenting);
    m_viewport->setComposerAnchorLines(inputs.composerAnchorLines);
    m_overlays->setImagePreviews(inputs.imagePreviews);
    m_overlays->setSectionHeaders(inputs.sectionHeaders);
    m_overlays->setGaps(inputs.gaps);
    m_overlays->setCommentMarkerRanges(inputs.render.commentedLineRanges);
    m_selection->updateCommentButton();
}

void CodeTextView::render(const Inputs &inputs)
{
    RenderRequest request = inputs.render;
    request.language = RenderRequest::languageFor(request.contentKind, inputs.fileURL);
    request.appearance = Palette::appearance(palette());
    // Copied before the renderer is given the next request. After an edit it is compared in its
    // moved form: if the focus was rows 20 to 22 and three fewer rows now stand above it, a new
    // focus of 17 to 19 counts as the same. A focus whose rows were replaced has no moved form, so
    // any focus then counts as new.
    const std::optional<RowRange> previousFocus =
        m_renderer->currentRequest() ? m_renderer->currentRequest()->focusedLineRange : std::nullopt;
    const CodeRenderer::Outcome outcome = m_renderer->render(request, inputs.rowEdit);
    // Without acceptance the gutter, row kinds and scroll position stay as they were.
    if (!outcome.accepted)
        return;
    // The focused range is brought into view when it is new. A redraw with the same one (another
    // font size, other comments, the styling catching up, rows above it rebuilt) leaves the reader
    // where they are, however far from it they have scrolled.
    const bool focusIsNew =
        inputs.render.focusedLineRange
        && inputs.render.focusedLineRange
               != (outcome.textEdited ? movedByEdit(previousFocus, *inputs.rowEdit) : previousFocus);
    // The row count is read after the render, so the gutter matches the text now shown.
    m_overlays->configureGutter(inputs.render.fontSize, inputs.render.rowKinds, inputs.render.primaryLineMap,
                                inputs.render.secondaryLineMap, m_textArea->rowCount());
    m_selection->setRowKinds(inputs.render.rowKinds);
    m_viewport->setRowKinds(inputs.render.rowKinds);
    if (outcome.textEdited) {
        // The rows around the edit stay where they are; what the selection stands for may not.
        emit selectionChanged(m_selection->currentSelectionContext());
        m_selection->updateCommentButton();
        m_overlays->layout();
        if (focusIsNew)
            m_viewport->scrollToLine(inputs.render.focusedLineRange->first);
        m_viewport->schedulePass();
    } else if (outcome.textChanged) {
        m_viewport->textReplaced();
        // Scrolls even to an unchanged focus, because a position in the old text means nothing in
        // the new one.
        if (inputs.render.focusedLineRange)
            m_viewport->scrollToLine(inputs.render.focusedLineRange->first);
        else
            m_viewport->scrollToTopLeft();
        // A new text reports its (usually empty) selection.
        emit selectionChanged(m_selection->currentSelectionContext());
        m_selection->updateCommentButton();
        m_viewport->schedulePass();
    } else {
        // Decorations may have changed although no scrolling follows that would lay out the
        // overlays.
        m_overlays->layout();
        if (focusIsNew)
            m_viewport->scrollToLine(inputs.render.focusedLineRange->first);
    }
}

void CodeTextView::followAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    // The palette is set on the canvas, not on this widget, so this does not trigger another
    // palette change here.
    m_canvas->setPalette(Palette::widgetPalette(palette(), appearance));
    m_renderer->followAppearance(appearance);
    m_finder->repaint();
}

void CodeTextView::changeEvent(QEvent *event)
{
    // The canvas is null until the constructor has made it, hence the check below.
    QWidget::changeEvent(event);
    // A system switch reaches the view as a new palette, with or without new inputs.
    if (event->type() == QEvent::PaletteChange && m_canvas)
        followAppearance();
}

// Returning true keeps the press from the text area, so its caret and selection stay put.
bool CodeTextView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textArea->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            return routeClick(static_cast<QMouseEvent *>(event), false);
        if (event->type() == QEvent::MouseButtonDblClick)
            return routeClick(static_cast<QMouseEvent *>(event), true);
    }
    return QWidget::eventFilter(watched, event);
}

bool CodeTextView::routeClick(QMouseEvent *event, bool isDoubleClick)
{
    // Started before the button check and for both outcomes below, so that the next press can be
    // timed against it.
    if (isDoubleClick)
        m_lastDoubleClick.start();
    if (event->button() != Qt::LeftButton)
        return false;
    const qsizetype offset = m_textArea->offsetAt(event->position().toPoint());
    // By default Qt reports the Command key as this modifier on macOS. Every path in this block
    // returns, so such a click never toggles a header.
    if (event->modifiers() & Qt::ControlModifier) {
        if (!isSignalConnected(QMetaMethod::fromSignal(&CodeTextView::commandClicked)))
            return false;
        const auto click = m_selection->commandClick(offset);
        if (!click)
            return false;
        emit commandClicked(click->row, click->column, click->rect);
        return true;
    }
    // Double clicks select words; Qt reports the third click of a triple click as a press again.
    const bool isTripleClick =
        m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval();
    if (isDoubleClick || isTripleClick
        || !isSignalConnected(QMetaMethod::fromSignal(&CodeTextView::headerLineToggled)))
        return false;
    // Only a single plain press gets here. With an interval of 400 ms, a press 250 ms after a
    // double click was already passed on as a triple click, while one after 600 ms is looked up as
    // a header row.
    const std::optional<int> row = m_selection->headerRowAt(offset);
    if (!row)
        return false;
    emit headerLineToggled(*row);
    return true;
}
