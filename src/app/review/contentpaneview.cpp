/*
 * Builds the review pane's widgets (file navigator, comments pane, code area, overlays) and wires
 * them to the controllers that hold its state. User actions leave the widgets as signals and go to
 * the document, comment and lookup objects, and what changes there comes back as signals, many of
 * which end in refreshCodeViews. That method puts together the inputs of the two code views from a
 * part cached for the shown document and a part read anew at each call. showLoadState chooses
 * between the placeholder and the code area. Commenting, find and scrolling are tied to the right
 * view, while folding and loading act on the document as a whole.
 */
#include "review/contentpaneview.h"

#include "codeview/codetextarea.h"
#include "codeview/find/codefindbar.h"
#include "codeview/find/codefinder.h"
#include "comments/commentspaneview.h"
#include "foundation/memoryrelease.h"
#include "foundation/text.h"
#include "navigation/referencesdropdownoverlay.h"
#include "review/comments/composeroverlay.h"
#include "review/panepresentation.h"
#include "review/widgets/filenavigatorview.h"
#include "review/widgets/findoverlay.h"
#include "review/widgets/panesplithandle.h"
#include "review/widgets/statuscapsule.h"
#include "theme/palette.h"
#include "theme/placeholderview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFile>
#include <QHBoxLayout>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cstdio>

// The controllers are handed references to m_state and to each other. C++ constructs members in
// the order the class declares them, not in the order of this list, so the declaration order
// decides which of them already exists when a controller's constructor runs.
ContentPaneView::ContentPaneView(QWidget *parent)
    : QWidget(parent)
    , m_documents(m_state)
    , m_changes(m_documents, m_state)
    , m_commenting(m_state, m_documents, m_comments)
    , m_lookups(m_state, m_documents, m_comments, m_commenting, this)
{
    m_documents.setComments(&m_comments);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The file navigator sits outside the comments pane's splitter, whose slide sizes only its two.
    m_navigatorSplitter = new QSplitter(Qt::Horizontal, this);
    m_navigatorSplitter->setObjectName(QStringLiteral("file-navigator-splitter"));
    m_navigatorSplitter->setChildrenCollapsible(false);
    m_navigatorSplitter->setHandleWidth(1);
    layout->addWidget(m_navigatorSplitter);
    m_navigator = new FileNavigatorView(m_navigatorSplitter);
    m_navigator->hide();
    m_navigatorSplitter->addWidget(m_navigator);
    // The wanted width is kept apart from the widget, which has no useful width of its own while
    // hidden. setFileNavigatorWidth applies it once the navigator is shown.
    m_fileNavigatorWidth = FileNavigatorView::defaultWidth;
    m_splitter = new QSplitter(Qt::Horizontal, m_navigatorSplitter);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_navigatorSplitter->addWidget(m_splitter);
    // Stretch 0 against 1 gives width gained or lost in a resize to the review side rather than to
    // the navigator. The inner splitter does the same for the comments pane and the code.
    m_navigatorSplitter->setStretchFactor(0, 0);
    m_navigatorSplitter->setStretchFactor(1, 1);

    m_commentsPane = new CommentsPaneView(&m_comments, m_splitter);
    m_commentsPane->setMinimumWidth(commentsPaneMinimumWidth);
    m_commentsPane->hide();
    m_splitter->addWidget(m_commentsPane);

    m_primary = new QWidget(m_splitter);
    m_primary->setObjectName(QStringLiteral("review-primary-pane"));
    m_primary->setMinimumWidth(primaryPaneMinimumWidth);
    m_primary->setAutoFillBackground(true);
    m_primary->setBackgroundRole(QPalette::Base);
    m_splitter->addWidget(m_primary);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    m_stack = new QStackedLayout(m_primary);
    m_placeholder = new PlaceholderView(m_primary);
    m_codeArea = new CodeArea(m_primary);
    m_stack->addWidget(m_placeholder);
    connect(m_placeholder, &PlaceholderView::actionTriggered, this, &ContentPaneView::baseChoiceRequested);
    m_stack->addWidget(m_codeArea);

    // The overlays are children of m_primary or work on the main view, but they are not pages of
    // m_stack, so switching pages does not switch them. They come after m_codeArea because most of
    // them are handed its main view.
    m_status = new StatusCapsule(m_primary);
    m_find = new FindOverlay(m_primary, m_codeArea->mainView(), this);
    m_codeArea->mainView()->finder()->setObstruction(m_find->findBar());
    m_composer = new ComposerOverlay(m_commenting, m_comments, m_codeArea->mainView(), this);
    m_references = new ReferencesDropdownOverlay(m_codeArea->mainView(), this);

    m_commentsPaneSlide = new QVariantAnimation(this);
    m_commentsPaneSlide->setDuration(commentsPaneSlideDuration);
    m_commentsPaneSlide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_commentsPaneSlide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setCommentsPaneWidth(value.toInt()); });
    // The slide runs with a minimum width of 0, so the normal minimum has to be put back at its
    // end. The pane is hidden only here, after it has slid out, and only if it is still meant to
    // be hidden. Stopping the animation early does not emit finished, so an interrupted slide
    // skips this step.
    connect(m_commentsPaneSlide, &QVariantAnimation::finished, this, [this] {
        m_commentsPane->setMinimumWidth(commentsPaneMinimumWidth);
        if (!m_showCommentsPanel)
            m_commentsPane->hide();
    });

    // Each step is written to m_state and not to the code area, so the reset takes the same path
    // as a drag: the state's splitFractionChanged signal moves the split.
    m_splitReset = new QVariantAnimation(this);
    m_splitReset->setDuration(150);
    m_splitReset->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_splitReset, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_state.setSplitFraction(value.toReal()); });

    // Window-wide keys, as the menu commands they stand for.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_find, &FindOverlay::open);
    auto *comment = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    comment->setContext(Qt::WindowShortcut);
    connect(comment, &QShortcut::activated, &m_commenting, &CommentBinding::beginCommentFromKeyboard);

    connect(m_find, &FindOverlay::closed, this,
            [this] { m_codeArea->mainView()->textArea()->setFocus(Qt::OtherFocusReason); });

    // Needs m_navigator, the document controller and the comments controller, so it is made after
    // the widgets.
    m_fileNavigation =
        std::make_unique<FileNavigatorBinding>(m_state, m_documents, m_comments, m_navigator, this);
    const auto focusReview = [this] { m_codeArea->mainView()->textArea()->setFocus(Qt::OtherFocusReason); };
    connect(m_fileNavigation.get(), &FileNavigatorBinding::reviewFocusRequested, this, focusReview);
    connect(m_navigator, &FileNavigatorView::dismissed, this, focusReview);
    // Remembers what the user dragged to. Moves while the navigator is not visible are ignored, as
    // they would replace the wanted width with one that nobody chose.
    connect(m_navigatorSplitter, &QSplitter::splitterMoved, this, [this] {
        if (m_navigator->isVisible()) {
            m_fileNavigatorWidth = m_navigator->width();
            emit fileNavigatorWidthChanged(m_fileNavigatorWidth);
        }
    });
    // A jump goes to both receivers. Direct connections run in the order they were made, so
    // m_commenting handles it before m_lookups.
    connect(m_commentsPane, &CommentsPaneView::jumpRequested, &m_commenting, &CommentBinding::jumpTo);
    connect(m_commentsPane, &CommentsPaneView::jumpRequested, &m_lookups, &LookupBinding::jumpTo);
    // For changes that start inside the pane. setShowCommentsPanel emits nothing itself, so the
    // signal is sent from here, and the early return keeps a request for the present state from
    // being announced.
    const auto requestCommentsPanel = [this](bool shown) {
        if (shown == m_showCommentsPanel)
            return;
        setShowCommentsPanel(shown);
        emit showCommentsPanelChanged(shown);
    };
    connect(&m_commenting, &CommentBinding::commentsPanelRequested, this, requestCommentsPanel);
    connect(&m_lookups, &LookupBinding::commentsPanelRequested, this, requestCommentsPanel);
    connect(&m_lookups, &LookupBinding::changesReferencesDropdownChanged, this,
            [this] { m_references->setPresentation(m_lookups.changesReferencesDropdown()); });
    // Dismissing clears the dropdown held by m_lookups instead of hiding the overlay here, so that
    // the two do not disagree about what is open.
    connect(m_references, &ReferencesDropdownOverlay::dismissRequested, this,
            [this] { m_lookups.setChangesReferencesDropdown(std::nullopt); });
    connect(m_references, &ReferencesDropdownOverlay::openRequested, &m_lookups,
            &LookupBinding::openChangesReference);

    connect(&m_state, &PaneState::loadStateChanged, this, &ContentPaneView::showLoadState);
    connect(&m_state, &PaneState::transientStatusChanged, this,
            [this] { m_status->setStatus(m_state.transientStatus()); });
    connect(&m_state, &PaneState::splitFractionChanged, this,
            [this] { m_codeArea->setSplitFraction(m_state.splitFraction()); });
    connect(&m_state, &PaneState::commentsWithChangedLinesChanged, this,
            [this] { m_commentsPane->setCommentsWithChangedLines(m_state.commentsWithChangedLines()); });
    // The cards say where each comment stands now, and its marker sits there.
    connect(&m_state, &PaneState::commentPlacementsChanged, this, [this] {
        m_commentsPane->setPlacements(m_state.commentPlacements());
        refreshCodeViews();
    });
    connect(&m_comments, &ReviewCommentsController::filterChanged, this, &ContentPaneView::refreshCodeViews);
    // A copy that could not record its round still copied what it could; the reader is told.
    connect(&m_comments, &ReviewCommentsController::roundStarted, this, [this](int, const QString &failure) {
        if (!failure.isEmpty())
            m_documents.transientStatus().show(QStringLiteral("Couldn’t start the round — %1").arg(failure));
    });
    connect(&m_commenting, &CommentBinding::draftAnchorRowsChanged, this, &ContentPaneView::refreshCodeViews);
    // These signals carry nothing the pane needs: refreshCodeViews reads the current state itself,
    // so one slot serves them all and the order in which they arrive does not matter.
    for (auto changed : {&PaneState::focusedDocumentRangeChanged, &PaneState::scrollRequestChanged,
                         &PaneState::changedSinceReviewedPathsChanged, &PaneState::collapsedPathsChanged,
                         &PaneState::openedFoldedPathsChanged})
        connect(&m_state, changed, this, &ContentPaneView::refreshCodeViews);
    connect(m_find, &FindOverlay::findChanged, this, &ContentPaneView::refreshCodeViews);
    connect(&m_documents, &DocumentController::rebuildingChanged, this, &ContentPaneView::refreshCodeViews);
    if (qEnvironmentVariableIsSet("CENDRY_QUIT_WHEN_ALL_LOADED")) {
        // Queued, so that the check runs from the event loop after the other receivers of the
        // signal are done. It may start another load or end the program, which should not happen
        // in the middle of a state change.
        for (auto changed : {&PaneState::loadStateChanged, &PaneState::entryTextsChanged})
            connect(&m_state, changed, this, &ContentPaneView::reportWhenAllLoaded, Qt::QueuedConnection);
        connect(&m_documents, &DocumentController::loadingDeferredChanged, this,
                &ContentPaneView::reportWhenAllLoaded, Qt::QueuedConnection);
    }
    // The highlighter reads whole file versions: the views style again once the texts are there.
    connect(&m_state, &PaneState::entryTextsChanged, this, [this] {
        // refreshCodeViews rebuilds the cached inputs only when the document pointer differs, and
        // new texts can arrive for the same document. Clearing the cache forces the rebuild, and
        // with no previous document held, no row edit is applied either.
        m_documentInputs = {};
        refreshCodeViews();
    });
    connect(&m_comments, &ReviewCommentsController::commentsChanged, this,
            &ContentPaneView::refreshCodeViews);
    connect(&m_comments, &ReviewCommentsController::draftChanged, this, &ContentPaneView::refreshCodeViews);
    connectCodeArea();
    // No signal has reported the starting state, so it is shown once by hand, after the
    // connections are in place.
    showLoadState();
}

// Defined here because std::unique_ptr needs the complete type of what it deletes, and that type
// is known in this source.
ContentPaneView::~ContentPaneView() = default;

// Connects the code area's signals to the controllers. Handlers for selection, comments, visible
// row and find results drop those of the left side, as comments and the reading place belong to
// the right one. Handlers for headers, sections and gaps ignore the side, because the row or path
// alone names the target.
void ContentPaneView::connectCodeArea()
{
    CodeArea *area = m_codeArea;
    connect(area, &CodeArea::selectionChanged, this,
            [this](Side side, const std::optional<CodeSelectionContext> &context) {
                if (side == Side::right)
                    m_commenting.selectionDidChange(context);
            });
    connect(area, &CodeArea::addCommentRequested, this,
            [this](Side side, const std::optional<CodeSelectionContext> &context) {
                if (side == Side::right)
                    m_commenting.addComment(context);
            });
    // The top row of the right view alone is reported, so the document controller gets a single
    // reading position even when two views are shown.
    connect(area, &CodeArea::firstVisibleLineChanged, this, [this](Side side, int row) {
        if (side == Side::right)
            m_documents.topLineDidChange(row);
    });
    connect(area, &CodeArea::composerAnchorChanged, this,
            [this](Side side, const std::optional<QRectF> &rect) {
                if (side == Side::right)
                    m_commenting.setComposerAnchor(rect);
            });
    connect(area, &CodeArea::findResultsReady, this, [this](Side side, const FindResults &results) {
        if (side == Side::right)
            m_find->setResults(results);
    });
    connect(area, &CodeArea::commentMarkerClicked, this, [this](Side side, RowRange rows) {
        if (side == Side::right)
            m_commenting.selectCommentAtDocumentRows(rows);
    });
    connect(area, &CodeArea::headerLineToggled, &m_documents,
            [this](Side, int row) { m_documents.toggleCollapseAtDocumentLine(row); });
    connect(area, &CodeArea::sectionToggled, &m_documents,
            [this](Side, const QString &path) { m_documents.toggleCollapse(path); });
    connect(area, &CodeArea::sectionReviewToggled, &m_documents,
            [this](Side, const QString &path) { m_documents.toggleReviewed(path); });
    connect(area, &CodeArea::sectionWholeFileRequested, &m_documents,
            [this](Side, const QString &path, bool wholeFile) {
                m_documents.setShowsWholeFile(path, wholeFile);
            });
    connect(area, &CodeArea::gapOpenRequested, &m_documents,
            [this](Side, int row, ContextExpansions::Direction direction) {
                m_documents.openGapAtDocumentLine(row, direction);
            });
    connect(area, &CodeArea::highlighterHeldUpChanged, &m_documents,
            &DocumentController::setHighlighterHeldUp);
    // An empty list asks for all deferred files, as the call without arguments in
    // reportWhenAllLoaded does. The clicked path is passed as the second argument in both cases.
    connect(area, &CodeArea::sectionLoadRequested, &m_documents, [this](const QString &path, bool all) {
        m_documents.loadDeferred(all ? QStringList() : QStringList{path}, path);
    });
    connect(area, &CodeArea::commandClicked, &m_lookups, &LookupBinding::commandClickInChanges);
    connect(area, &CodeArea::sectionOpened, &m_lookups,
            [this](Side, const QString &path) { m_lookups.openSection(path); });
    // A reset still running would overwrite the dragged fraction at its next step, so it is
    // stopped first. The new fraction is worked out from the one in m_state, not from a position
    // kept by the view.
    connect(area, &CodeArea::splitDragged, this, [this](qreal dx, qreal width) {
        m_splitReset->stop();
        m_state.setSplitFraction(PaneSplitHandle::fractionAfterDrag(m_state.splitFraction(), dx, width));
    });
    connect(area, &CodeArea::splitResetRequested, this, &ContentPaneView::animateSplitReset);
}

// The document controller is told last, so that whatever it sets off finds the comments, lookups
// and references already on the new folder.
void ContentPaneView::setChangeTree(const QString &rootUrl, const AppState::ChangeTreeState &changeTree)
{
    m_commenting.setChangeTree(rootUrl, changeTree);
    m_lookups.setRootUrl(rootUrl);
    m_references->setRootFolder(rootUrl);
    m_documents.setChangeTree(rootUrl, changeTree);
}

void ContentPaneView::setFontSize(qreal fontSize)
{
    if (qFuzzyCompare(m_fontSize, fontSize))
        return;
    m_fontSize = fontSize;
    m_commentsPane->setFontSize(fontSize);
    m_composer->setFontSize(fontSize);
    m_find->setFontSize(fontSize);
    m_references->setFontSize(fontSize);
    m_lookups.setFontSize(fontSize);
    // The cached inputs carry the font size they were built with and are not rebuilt for the same
    // document. Without this loop the code would keep the old size until another document came.
    for (CodeTextView::Inputs &inputs : m_documentInputs.views)
        inputs.render.fontSize = fontSize;
    refreshCodeViews();
}

void ContentPaneView::setDiffLayout(DiffLayoutMode layout)
{
    m_documents.setLayout(layout);
}

// Emits no signal: a caller from outside already knows the new value, and changes from inside are
// announced by the code that makes them. The same holds for setShowFileNavigator.
void ContentPaneView::setShowCommentsPanel(bool shown)
{
    if (m_showCommentsPanel == shown)
        return;
    m_showCommentsPanel = shown;
    applyCommentsPanel();
}

void ContentPaneView::setShowFileNavigator(bool shown)
{
    if (m_showFileNavigator == shown)
        return;
    m_showFileNavigator = shown;
    // Focus is moved before the navigator is hidden. Hiding the widget that holds it would leave
    // Qt to pick the next one, and typing could end up somewhere other than the code.
    if (!shown && m_navigator->isAncestorOf(QApplication::focusWidget()))
        m_codeArea->mainView()->textArea()->setFocus(Qt::OtherFocusReason);
    m_navigator->setVisible(shown);
    // A width set while the navigator was hidden was only remembered, so it is applied now.
    if (shown)
        setFileNavigatorWidth(m_fileNavigatorWidth);
}

// Stores the wanted width, then gives the navigator at most half of the splitter. With 1000 pixels
// and a wish of 600 the sizes are 500 and 499, the handle taking 1. The wish itself stays 600, so
// at 1400 pixels, where half is 700, the navigator gets its 600 back.
void ContentPaneView::setFileNavigatorWidth(int width)
{
    m_fileNavigatorWidth = std::max(width, int(FileNavigatorView::minimumWidth));
    if (!m_showFileNavigator)
        return;
    const int total = m_navigatorSplitter->width();
    const int navigator = std::min(m_fileNavigatorWidth, std::max(0, total / 2));
    m_navigatorSplitter->setSizes(
        {navigator, std::max(0, total - navigator - m_navigatorSplitter->handleWidth())});
}

int ContentPaneView::fileNavigatorWidth() const
{
    return m_fileNavigatorWidth;
}

// The navigator is shown first because a hidden widget cannot take the keyboard focus. The signal
// is emitted since this change starts inside the pane.
void ContentPaneView::goToFile()
{
    if (!m_showFileNavigator) {
        setShowFileNavigator(true);
        emit showFileNavigatorChanged(true);
    }
    m_navigator->focusFilter();
}

void ContentPaneView::setChangeJumpRequest(const ChangeJumpRequest &request)
{
    m_changes.handleRequest(request);
}

// A quarter of the width, but never below the pane's minimum: 1600 pixels give 400.
int ContentPaneView::commentsPaneIdealWidth(int width)
{
    return std::max(commentsPaneMinimumWidth, int(0.25 * width));
}

// Two fifths of the width, with a floor of 320 so that a narrow window still leaves the pane
// usable: 1600 pixels give 640, while 700 would give 280 and so get 320.
int ContentPaneView::commentsPaneMaximumWidth(int width)
{
    return std::max(320, int(0.4 * width));
}

// Brings the comments pane to the state in m_showCommentsPanel, by a slide if the view is visible
// and at once if not. It can be called in the middle of a slide, which then turns round from the
// width reached so far.
void ContentPaneView::applyCommentsPanel()
{
    const int total = commentsSplitterWidth();
    m_commentsPane->setMaximumWidth(commentsPaneMaximumWidth(total));
    // isHidden tells whether the pane itself was hidden, whereas isVisible would also be false
    // while a parent is not on screen. A pane that is still sliding out counts as shown, since it
    // is hidden only at the end.
    const bool wasShown = !m_commentsPane->isHidden();
    const int from = wasShown ? m_commentsPane->width() : 0;
    // Stopped after the current width was read and before new limits are set, so that no step of
    // the old slide can interfere.
    m_commentsPaneSlide->stop();
    if (!m_showCommentsPanel && !wasShown)
        return;
    // The pane slides in from (and out to) nothing, below the width it may be dragged to.
    m_commentsPane->setMinimumWidth(0);
    // The width is set to 0 before show, so that the pane does not flash up at an earlier width
    // before the slide begins.
    if (m_showCommentsPanel && !wasShown) {
        setCommentsPaneWidth(0);
        m_commentsPane->show();
    }
    const int to = m_showCommentsPanel ? commentsPaneIdealWidth(total) : 0;
    if (!isVisible()) {
        // Nothing to watch: go straight to the end.
        setCommentsPaneWidth(to);
        // The finished handler does not run on this path, so the minimum width and the visibility
        // it would set are set here.
        m_commentsPane->setMinimumWidth(commentsPaneMinimumWidth);
        m_commentsPane->setVisible(m_showCommentsPanel);
        return;
    }
    m_commentsPaneSlide->setStartValue(from);
    m_commentsPaneSlide->setEndValue(to);
    m_commentsPaneSlide->start();
}

// Gives the code whatever the comments pane and the handle leave: of 1200 pixels, a pane of 300
// leaves 899. The rest is held at 0, as QSplitter should not be given a negative size.
void ContentPaneView::setCommentsPaneWidth(int paneWidth)
{
    const int total = commentsSplitterWidth();
    m_splitter->setSizes({paneWidth, std::max(0, total - paneWidth - m_splitter->handleWidth())});
}

void ContentPaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The upper limit depends on the width, so it is renewed with each resize. The pane's size
    // within it is left to the splitter.
    m_commentsPane->setMaximumWidth(commentsPaneMaximumWidth(commentsSplitterWidth()));
    // The navigator keeps its width as the window grows or shrinks.
    if (m_showFileNavigator)
        setFileNavigatorWidth(m_fileNavigatorWidth);
}

int ContentPaneView::commentsSplitterWidth() const
{
    // The pane's own width while the navigator is hidden: that is known before a first layout.
    if (m_navigator->isHidden())
        return width();
    // Worked out from this widget's width and not read from the inner splitter. A pane of 1400
    // with a navigator of 260 and a handle of 1 leaves 1139.
    return std::max(0, width() - m_navigator->width() - m_navigatorSplitter->handleWidth());
}

// Starts from the present fraction, so a second request during a reset carries on from where the
// split stands instead of jumping back.
void ContentPaneView::animateSplitReset()
{
    m_splitReset->stop();
    m_splitReset->setStartValue(m_state.splitFraction());
    m_splitReset->setEndValue(PaneSplitHandle::evenFraction);
    m_splitReset->start();
}

// Serves a measuring run: it returns until a document is shown with its texts and no deferred load
// is under way, then loads what is left, and at last prints the figures and quits. It counts on
// being called again by the signals connected in the constructor.
void ContentPaneView::reportWhenAllLoaded()
{
    if (m_state.loadState().kind != PaneState::LoadState::Kind::document || m_state.entryTextsPending()
        || m_documents.isLoadingDeferred())
        return;
    // Files still deferred would make the figures too small, so they are requested and this call
    // ends. The signals of that load bring the next call.
    if (m_documents.deferredCount() > 0) {
        m_documents.loadDeferred();
        return;
    }
    // std::exchange returns the old value, so the first call to get here sees false and goes on,
    // and later ones see true and return. Calls already queued can still arrive after the report.
    if (static bool reported = false; std::exchange(reported, true))
        return;
    // Counts the patch bodies as UTF-8 bytes; placeholder entries add nothing.
    qint64 patchBytes = 0;
    for (const ChangeSetDocument::Entry &entry : m_state.loadedEntries())
        patchBytes += entry.isPlaceholder ? 0 : Text::utf8Length(entry.body);
    // Takes the number from the VmRSS line of the Linux process status: "VmRSS:   51200 kB" gives
    // "51200". Where that file cannot be opened the result stays "0".
    const auto resident = [] {
        QByteArray kib = "0";
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    kib = line.mid(6).trimmed().split(' ').first();
            }
        }
        return kib;
    };
    // Has to be read before the release below, or both figures would describe the state after it.
    const QByteArray loaded = resident();
    MemoryRelease::waitForPendingRelease();
    MemoryRelease::releaseNow();
    // The second reading is taken while the arguments are evaluated, hence after releaseNow has
    // returned. The temporary byte array behind its constData lives until fprintf is done.
    std::fprintf(stderr, "all loaded: %lld files, %lld patch bytes, %s KiB resident, %s KiB after release\n",
                 qlonglong(m_state.loadedEntries().size()), qlonglong(patchBytes), loaded.constData(),
                 resident().constData());
    QCoreApplication::exit(0);
}

// Shows the page for the current load state. The document case returns early; the others fill the
// placeholder first and then share the switch to it at the end, so it does not come up with its
// previous content.
void ContentPaneView::showLoadState()
{
    const PaneState::LoadState &load = m_state.loadState();
    switch (load.kind) {
    case PaneState::LoadState::Kind::document:
        m_stack->setCurrentWidget(m_codeArea);
        refreshCodeViews();
        // For the start-up benchmark: the time to the first rows, from outside the process.
        if (static const bool quits = qEnvironmentVariableIsSet("CENDRY_QUIT_ON_FIRST_ROWS"); quits)
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first rows\n", stderr);
                QCoreApplication::exit(0);
            });
        return;
    // With offersBaseChoice the placeholder also gets a button, whose click leaves this pane as
    // baseChoiceRequested.
    case PaneState::LoadState::Kind::message:
        if (load.offersBaseChoice)
            m_placeholder->showMessage(load.message, QStringLiteral("arrow.triangle.pull"),
                                       QStringLiteral("Choose Base\u2026"));
        else
            m_placeholder->showMessage(load.message);
        break;
    case PaneState::LoadState::Kind::empty:
        m_placeholder->showEmpty();
        break;
    case PaneState::LoadState::Kind::loading:
        m_placeholder->showLoading();
        break;
    }
    m_stack->setCurrentWidget(m_placeholder);
}

// Safe to call for any change of state, as it reads everything afresh and does nothing unless a
// document is shown. Inputs that depend on the document alone are rebuilt only when its pointer
// changes; headers, comments, find and scrolling are laid over a copy of them.
void ContentPaneView::refreshCodeViews()
{
    const PaneState::LoadState &load = m_state.loadState();
    const std::shared_ptr<const SideBySideDocument> &document = load.document;
    if (!document || load.kind != PaneState::LoadState::Kind::document)
        return;
    if (m_documentInputs.document != document) {
        // The views follow every document shown, so they hold the one this one was made from.
        const std::optional<RowEdit> edit = m_documentInputs.document ? load.fromPrevious : std::nullopt;
        // Until the first texts come (those of the files in view), styling would only be redone.
        const QList<ChangeSetDocument::Entry> &entries = m_state.loadedEntries();
        // True while texts are pending and no entry has an old or new one yet. A single loaded
        // text is enough to make it false, and styling then starts with what is there.
        const bool textless = m_state.entryTextsPending()
                              && std::none_of(entries.cbegin(), entries.cend(), [](const auto &entry) {
                                     return entry.oldText || entry.newText;
                                 });
        m_documentInputs = CodeArea::documentInputs(document, entries, m_fontSize, textless);
        // The badged headers were made from the previous document's sections, so they cannot be
        // reused even if the path sets compare equal.
        m_badgedHeaders.reset();
        // The views show the document this one was made from: they replace the rebuilt rows only.
        if (edit) {
            for (CodeTextView::Inputs &view : m_documentInputs.views)
                view.rowEdit = *edit;
        }
    }
    // Works on a copy, so that nothing added below sticks to the cache: when a search closes or
    // the last badge goes, the next call starts again from the plain inputs.
    std::array<CodeTextView::Inputs, 2> inputs = m_documentInputs.views;
    // Only the header bars change with the files changed since reviewed and with the collapses
    // still being rebuilt: the views keep their text.
    const QSet<QString> &changed = m_state.changedSinceReviewedPaths();
    // While a rebuild runs, the shown document still has the old collapses. The paths whose
    // collapse differs from the wanted state are marked as pending; with no rebuild the set is
    // empty.
    const QSet<QString> pending =
        m_documents.isRebuilding()
            ? PanePresentation::collapseDifferences(*document, m_state.shownCollapsedPaths())
            : QSet<QString>();
    const QSet<QString> folded = m_state.foldedPaths();
    const RoundScope::Files &round = m_state.roundFiles();
    if (!changed.isEmpty() || !pending.isEmpty() || !folded.isEmpty() || !round.unchanged.isEmpty()
        || !round.notKept.isEmpty()) {
        // This method runs for scrolling and selection too, so the header models are made again
        // only if one of the four sets they depend on has changed.
        if (!m_badgedHeaders || m_badgedHeaders->changedSinceReviewed != changed
            || m_badgedHeaders->togglePending != pending || m_badgedHeaders->folded != folded
            || m_badgedHeaders->roundFiles != round)
            m_badgedHeaders.emplace(BadgedHeaders{
                changed, pending, folded,
                PanePresentation::sectionHeaderModels(*document, changed, pending, folded, round), round});
        for (CodeTextView::Inputs &view : inputs)
            view.sectionHeaders = m_badgedHeaders->models;
    }
    // Focus, comments, composer, scrolling and find are set on the right view alone; the left one
    // keeps the plain inputs and the headers.
    CodeTextView::Inputs &main = inputs[sideIndex(Side::right)];
    main.render.focusedLineRange = m_state.focusedDocumentRange();
    main.render.commentedLineRanges = DocumentComments::rightCommentRanges(
        *document, m_comments.markedComments(), m_state.commentPlacements());
    // A draft can also belong to a source view. Only one begun on the diff has rows here for the
    // composer to be anchored to.
    const std::optional<CommentDraft> &draft = m_comments.draft();
    if (draft && draft->origin == ReviewComment::Origin::diff)
        main.composerAnchorLines = m_commenting.draftAnchorRows();
    main.scrollRequest = m_state.scrollRequest();
    // The query is passed on only while find is active and not empty. Otherwise the copy keeps its
    // default, which removes the highlights of an earlier search.
    const FindState &find = m_find->find();
    if (find.isActive && !find.query.isEmpty())
        main.findQuery = find.query;
    main.findActiveIndex = find.activeIndex;
    // Both inputs are handed over in either layout; the flag, read from the document and not from
    // a setting, tells the area whether to show two sides.
    m_codeArea->setInputs(inputs, document->layout == DiffLayoutMode::split);
}
