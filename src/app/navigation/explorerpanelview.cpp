/*
 * Keeps a stack of child widgets in step with two controllers. Signals from the explorer and the
 * comments lead to refresh methods that read the controllers' current state afresh and hand it to
 * the widgets, so nothing has to be patched piece by piece. User actions go the other way, either
 * as a call on the explorer or as a signal to the outside, and what they change comes back through
 * a refresh. The search, the selection and the composer's anchor are held here; the first two are
 * dropped when another history entry is shown.
 */
#include "navigation/explorerpanelview.h"

#include "codeview/codetextarea.h"
#include "codeview/find/codefindbar.h"
#include "codeview/find/codefinder.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "navigation/explorercontroller.h"
#include "navigation/referencesdropdownoverlay.h"
#include "navigation/referencesdropdownview.h"
#include "theme/elidedlabel.h"
#include "theme/glass.h"
#include "theme/icons.h"
#include "theme/overlaytransition.h"
#include "theme/palette.h"
#include "theme/placeholderview.h"
#include "theme/shortcuttext.h"
#include "theme/widgetstyle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int headerSideInset = 10;
constexpr int headerTopInset = 8;
constexpr int findTrailingMargin = 12;

// The floating bar at the top: glass in a rounded rectangle as high as a capsule.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At the header's fixed height of 42 the radius is 21, so the ends are round. The half
        // pixel taken off at the edges leaves room for a one-pixel outline centred on the shape's
        // border.
        Glass::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                     Palette::appearance(palette()));
    }
};

// "src/app/main.cpp" gives "main.cpp"; a path without a slash comes back whole, and one ending in
// a slash gives an empty string.
QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

// Builds the pieces, then connects them, then fills them once by hand, because the controllers may
// already hold a file, a draft or a dropdown whose signals were sent before this view existed.
// Both controllers are kept as QPointers that turn null when the object is destroyed, hence the
// checks before their use.
ExplorerPanelView::ExplorerPanelView(ExplorerController &explorer, ReviewCommentsController &comments,
                                     QWidget *parent)
    : QWidget(parent)
    , m_explorer(&explorer)
    , m_comments(&comments)
{
    setObjectName(QStringLiteral("explorer-panel-view"));
    // The same numbers as ExplorerPanelController::minimumSize, but written out separately: change
    // both together.
    setMinimumSize(480, 320);

    m_code = new CodeTextView(this);
    m_code->setObjectName(QStringLiteral("explorer-view"));
    m_code->setAccessibleName(QStringLiteral("explorer-view"));
    m_placeholder = new PlaceholderView(this);

    m_header = new HeaderBar(this);
    m_header->setObjectName(QStringLiteral("explorer-header"));
    m_header->setFixedHeight(headerHeight);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(8);
    m_back = new QToolButton(m_header);
    m_back->setObjectName(QStringLiteral("explorer-back"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, for instance in the text.
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_explorer)
            m_explorer->goBack();
    });
    m_icon = new QLabel(m_header);
    auto *texts = new QWidget(m_header);
    auto *textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    textsLayout->setSpacing(1);
    m_title = new ElidedLabel(Qt::ElideMiddle, texts);
    m_title->setObjectName(QStringLiteral("explorer-title"));
    m_subtitle = new ElidedLabel(Qt::ElideMiddle, texts);
    m_subtitle->setObjectName(QStringLiteral("explorer-subtitle"));
    // The stretches above and below centre the two labels as a block; with the subtitle hidden,
    // the title alone sits in the middle.
    textsLayout->addStretch(1);
    textsLayout->addWidget(m_title);
    textsLayout->addWidget(m_subtitle);
    textsLayout->addStretch(1);
    m_status = new QLabel(m_header);
    m_status->setObjectName(QStringLiteral("explorer-status"));
    // Without this QLabel guesses the format, and a status that looks like markup would lose its
    // angle brackets.
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    m_statusTransition = new OverlayTransition(m_status, statusFadeDuration);
    headerLayout->addWidget(m_back);
    headerLayout->addWidget(m_icon);
    headerLayout->addWidget(texts, 1);
    headerLayout->addWidget(m_status);
    Glass::addShadow(m_header, 0.12, 16, 3);

    m_findBar = new CodeFindBar(this);
    m_findBar->setObjectName(QStringLiteral("explorer-find-bar"));
    m_code->finder()->setObstruction(m_findBar);
    m_findBar->hide();
    m_findTransition = new OverlayTransition(m_findBar, CodeFindBar::fadeDuration);
    connect(m_findBar, &CodeFindBar::stateChanged, this, [this](const FindState &find) {
        // Has to be worked out before `setFind`, which overwrites `m_find`. The focus moves to the
        // text when the bar goes from open to closed, not on other changes of the search.
        const bool closes = m_find.isActive && !find.isActive;
        setFind(find);
        if (closes)
            m_code->textArea()->setFocus(Qt::OtherFocusReason);
    });

    m_composer = new InlineCommentComposer(&comments, this);
    m_composer->setObjectName(QStringLiteral("explorer-comment-composer"));
    m_composer->hide();
    m_composerTransition = new OverlayTransition(m_composer, InlineCommentComposer::transitionDuration,
                                                 InlineCommentComposer::startScale);
    // A different height can change where the editor belongs, so its place is computed again from
    // the stored anchor.
    connect(m_composer, &InlineCommentComposer::measuredHeightChanged, this, [this] { refreshComposer(); });

    m_references = new ReferencesDropdownOverlay(this, this);
    // The overlay is not hidden here: clearing the explorer's dropdown sends
    // `referencesDropdownChanged`, and the handler below updates the overlay. The controller thus
    // stays the one source of what is open.
    connect(m_references, &ReferencesDropdownOverlay::dismissRequested, this, [this] {
        if (m_explorer)
            m_explorer->setReferencesDropdown(std::nullopt);
    });
    // The dropdown is cleared before the choice is reported, so that a receiver that sets a new
    // one in reply does not have it wiped by this handler.
    connect(m_references, &ReferencesDropdownOverlay::openRequested, this,
            [this](const TSReference &reference) {
                if (m_explorer)
                    m_explorer->setReferencesDropdown(std::nullopt);
                emit openReferenceRequested(reference);
            });

    // Remembered for Ctrl+K, which has to know the selection at the moment the key is pressed.
    connect(m_code, &CodeTextView::selectionChanged, this,
            [this](const std::optional<CodeSelectionContext> &selection) { m_currentSelection = selection; });
    // Passed on as it is: unlike the Ctrl+K path, a request from the code view is not checked here
    // for a draft already open.
    connect(m_code, &CodeTextView::addCommentRequested, this, &ExplorerPanelView::addCommentRequested);
    connect(m_code, &CodeTextView::firstVisibleLineChanged, this, [this](int row) {
        if (m_explorer)
            m_explorer->setCurrentTopLine(row);
    });
    // A click without a current file has no URL to report and is dropped. The rectangle arrives in
    // the code view's coordinates and is moved into this view's; both agree while the code view
    // sits at (0, 0), but the shift keeps the signal right if the layout changes.
    connect(m_code, &CodeTextView::commandClicked, this, [this](int row, int column, const QRectF &rect) {
        const std::optional<ExplorerController::FileEntry> entry =
            m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
        if (!entry)
            return;
        emit commandClicked(entry->url, row, column, rect.translated(m_code->pos()));
    });
    // The anchor is stored in this view's coordinates because `refreshComposer` places the
    // composer, a child of this view, by it. No anchor means the composer has nowhere to go and is
    // hidden.
    connect(m_code, &CodeTextView::composerAnchorChanged, this, [this](const std::optional<QRectF> &rect) {
        m_composerAnchor = rect ? std::optional<QRectF>(rect->translated(m_code->pos())) : std::nullopt;
        refreshComposer();
    });
    connect(m_code, &CodeTextView::findResultsReady, this,
            [this](const FindResults &results) { setFind(m_find.withResults(results)); });
    connect(m_code, &CodeTextView::commentMarkerClicked, this, &ExplorerPanelView::selectCommentAt);

    // The panel is a window of its own: its keys work wherever the focus is inside it.
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, &ExplorerPanelView::openFind);
    // Qt maps Qt::CTRL to the Command key on macOS.
    auto *commentKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    commentKey->setContext(Qt::WindowShortcut);
    connect(commentKey, &QShortcut::activated, this, &ExplorerPanelView::beginCommentFromKeyboard);

    // A change of stack or state can bring another file and so refreshes everything; a scroll
    // request concerns the code alone, and a status the header alone.
    connect(&explorer, &ExplorerController::stackChanged, this, &ExplorerPanelView::refresh);
    connect(&explorer, &ExplorerController::stateChanged, this, &ExplorerPanelView::refresh);
    connect(&explorer, &ExplorerController::scrollRequestChanged, this, &ExplorerPanelView::refreshCode);
    connect(&explorer, &ExplorerController::statusChanged, this, &ExplorerPanelView::refreshHeader);
    connect(&explorer, &ExplorerController::referencesDropdownChanged, this, [this] {
        // `m_explorer` needs no check here, as it is the sender of the signal being handled.
        m_references->setPresentation(m_explorer->referencesDropdown());
        if (!m_explorer->referencesDropdown())
            takeFocusBackFrom(m_references->dropdown());
    });
    connect(&comments, &ReviewCommentsController::commentsChanged, this, &ExplorerPanelView::refreshCode);
    connect(&comments, &ReviewCommentsController::draftChanged, this, [this] {
        // The code goes first: it receives the draft's lines, and the code view reports where they
        // are through `composerAnchorChanged`. The composer is then placed by that anchor, or
        // hidden if the draft is gone.
        refreshCode();
        refreshComposer();
    });
    // The editor grows with its text; place it again once its layout has settled.
    connect(&comments, &ReviewCommentsController::draftTextChanged, this,
            [this] { QTimer::singleShot(0, this, &ExplorerPanelView::refreshComposer); });

    applyAppearance();
    refresh();
    // `refresh` does not cover the dropdown, so one that is already open is presented separately.
    m_references->setPresentation(explorer.referencesDropdown());
}

// Affects the code and the overlays; the header's fonts follow the widget's own font instead. The
// pieces are laid out again because the find bar is asked for its width and height there.
void ExplorerPanelView::setFontSize(qreal fontSize)
{
    if (qFuzzyCompare(fontSize, m_fontSize))
        return;
    m_fontSize = fontSize;
    m_findBar->setFontSize(fontSize);
    m_composer->setFontSize(fontSize);
    m_references->setFontSize(fontSize);
    refreshCode();
    layoutPieces();
}

void ExplorerPanelView::setRootFolder(const QString &rootFolder)
{
    m_references->setRootFolder(rootFolder);
}

QString ExplorerPanelView::emptyHint()
{
    return ShortcutText::click(Qt::ControlModifier)
           + QStringLiteral(" a symbol in the changes to explore it");
}

QString ExplorerPanelView::headerTitle() const
{
    const std::optional<ExplorerController::FileEntry> entry =
        m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
    return entry ? lastComponent(entry->displayPath) : QStringLiteral("Explorer");
}

std::optional<QString> ExplorerPanelView::headerSubtitle() const
{
    const std::optional<ExplorerController::FileEntry> entry =
        m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
    if (!entry)
        return std::nullopt;
    const qsizetype slash = entry->displayPath.lastIndexOf(QLatin1Char('/'));
    // "src/app/main.cpp" has its last slash at 7 and gives "src/app". A slash at 0, as in
    // "/main.cpp", would leave an empty folder and counts as none, like no slash at all (-1).
    if (slash <= 0)
        return std::nullopt;
    return entry->displayPath.left(slash);
}

// Comments are matched to the file by display path, not by URL. The end is never less than the
// start: a comment with start 12 and end 0 becomes the range 12 to 12.
QList<RowRange> ExplorerPanelView::commentRanges() const
{
    QList<RowRange> ranges;
    const std::optional<ExplorerController::FileEntry> entry =
        m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
    if (!entry || !m_comments)
        return ranges;
    for (const ReviewComment &comment : m_comments->comments()) {
        if (comment.origin == ReviewComment::Origin::source && comment.filePath == entry->displayPath)
            ranges.append({int(comment.startLine), int(std::max(comment.startLine, comment.endLine))});
    }
    return ranges;
}

// Does nothing while a draft exists, so the key cannot replace a comment being written. The draft
// itself is started by whoever receives the signal.
void ExplorerPanelView::beginCommentFromKeyboard()
{
    if (!m_comments || m_comments->draft() || !m_explorer)
        return;
    if (!m_currentSelection) {
        m_explorer->showStatus(QStringLiteral("Select lines to comment on."), true);
        return;
    }
    emit addCommentRequested(m_currentSelection);
}

// Starts from the current state, so an earlier query still held is offered again. If the bar is
// already open `setFind` returns early, and the key still brings the focus back to the field.
void ExplorerPanelView::openFind()
{
    FindState find = m_find;
    find.isActive = true;
    setFind(find);
    m_findBar->field()->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, typing replaces it.
    m_findBar->field()->selectAll();
}

void ExplorerPanelView::setFind(const FindState &find)
{
    // The bar's visibility is compared as well as the state, so a bar out of step with an
    // unchanged state is still corrected. Returning early also ends the round trip in which
    // `refreshCode` hands over a query and the code view answers with the same results again.
    if (find == m_find && m_findTransition->isShown() == find.isActive)
        return;
    // Stored before the calls below, since `refreshCode` reads the query and the active index from
    // it. The bar is laid out before it is shown, so it appears in its final place.
    m_find = find;
    m_findBar->setState(find);
    layoutPieces();
    m_findTransition->setShown(find.isActive);
    refreshCode();
}

// The marker is matched by its first row alone. Where several comments start on the same line, the
// first in list order is reported, whatever their ends.
void ExplorerPanelView::selectCommentAt(RowRange rows)
{
    const std::optional<ExplorerController::FileEntry> entry =
        m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
    if (!entry || !m_comments)
        return;
    for (const ReviewComment &comment : m_comments->comments()) {
        if (comment.origin == ReviewComment::Origin::source && comment.filePath == entry->displayPath
            && comment.startLine == rows.first) {
            emit commentSelected(comment);
            return;
        }
    }
}

void ExplorerPanelView::entryDidChange()
{
    const std::optional<ExplorerController::FileEntry> entry =
        m_explorer ? m_explorer->currentFileEntry() : std::nullopt;
    const std::optional<QUuid> id = entry ? std::optional<QUuid>(entry->id) : std::nullopt;
    // Ids are compared rather than paths: a file reloaded under the same entry keeps its search
    // and selection, while the same file under a new entry loses them.
    if (id == m_shownEntry)
        return;
    // Set before `setFind`, which may already render the new entry's code through `refreshCode`.
    m_shownEntry = id;
    // Another file, a refocus or going back starts without a search or a selection.
    m_currentSelection.reset();
    setFind(FindState::closed());
}

// `entryDidChange` comes first, so that the header and the code are not refreshed with the
// previous entry's search still active.
void ExplorerPanelView::refresh()
{
    entryDidChange();
    refreshHeader();
    refreshCode();
    refreshComposer();
}

void ExplorerPanelView::refreshHeader()
{
    if (!m_explorer)
        return;
    // Going back takes an entry beneath the one shown, so at least two.
    m_back->setEnabled(m_explorer->stack().size() >= 2);
    m_title->setText(headerTitle());
    const std::optional<QString> subtitle = headerSubtitle();
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
    // The text stays while it fades out.
    const std::optional<QString> &status = m_explorer->status();
    if (status)
        m_status->setText(*status);
    m_statusTransition->setShown(status.has_value());
}

// Shows either the placeholder or the code view, and for text gathers everything the code view
// needs into one `Inputs`. It is called for changes of any of them, so it must give the same
// result when nothing has changed.
void ExplorerPanelView::refreshCode()
{
    if (!m_explorer)
        return;
    const ExplorerController::State &state = m_explorer->state();
    switch (state.kind) {
    case ExplorerController::State::Kind::empty:
        m_placeholder->showMessage(emptyHint(), QStringLiteral("arrow.triangle.turn.up.right.circle"));
        break;
    case ExplorerController::State::Kind::loading:
        m_placeholder->showLoading();
        break;
    case ExplorerController::State::Kind::message:
        m_placeholder->showMessage(state.text);
        break;
    case ExplorerController::State::Kind::text:
        break;
    }
    const bool showsText = state.kind == ExplorerController::State::Kind::text;
    m_placeholder->setVisible(!showsText);
    m_code->setVisible(showsText);
    // What was last rendered is left alone here. If an entry goes from text to loading and back to
    // a different text, the new text is still compared with the old one and counts as a reload.
    if (!showsText)
        return;

    const std::optional<ExplorerController::FileEntry> entry = m_explorer->currentFileEntry();
    CodeTextView::Inputs inputs;
    inputs.render.text = state.text;
    if (entry)
        inputs.fileURL = entry->url;
    inputs.render.contentKind = CodeContentKind::source;
    // The code runs beneath the floating header, which ends at 8 + 42 = 50; an inset of 58 leaves
    // 8 pixels between it and the first row.
    inputs.topInset = codeTopInset;
    inputs.render.fontSize = m_fontSize;
    inputs.allowsCommenting = true;
    if (entry && entry->focusLineRange)
        inputs.render.focusedLineRange = RowRange{entry->focusLineRange->first, entry->focusLineRange->last};
    inputs.render.commentedLineRanges = commentRanges();
    inputs.showsVerticalScroller = true;
    const std::optional<CommentDraft> draft = m_comments ? m_comments->draft() : std::nullopt;
    // Drafts of another origin do not belong to the file shown here and open no gap in its text.
    if (draft && draft->origin == ReviewComment::Origin::source)
        inputs.composerAnchorLines = RowRange{int(draft->startLine), int(draft->endLine)};
    inputs.scrollRequest = m_explorer->scrollRequest();
    // A closed bar keeps its query in `m_find`, but its matches are not to be shown.
    if (m_find.isActive && !m_find.query.isEmpty())
        inputs.findQuery = m_find.query;
    inputs.findActiveIndex = m_find.activeIndex;

    // The file shown changed on disk: the rows that changed are replaced, and the reader stays
    // on the same line at the same height (the view scrolls by whole rows).
    const bool reloaded = entry && m_renderedEntry == entry->id
                          && state.text.constData() != m_renderedText.constData()
                          && state.text != m_renderedText;
    // The edit is asked for on a reload alone; on any other refresh it could describe a change
    // that the shown text already contains.
    const std::optional<RowEdit> edit = reloaded ? m_explorer->textEdit() : std::nullopt;
    QScrollBar *vertical = m_code->textArea()->verticalScrollBar();
    QScrollBar *horizontal = m_code->textArea()->horizontalScrollBar();
    // Both positions are read before `setInputs`, which may move the scroll bars when it replaces
    // the text.
    int top = vertical->value();
    const int left = horizontal->value();
    inputs.rowEdit = edit;
    m_code->setInputs(inputs);
    // The copy shares its buffer with the explorer's string. On the next refresh equal pointers
    // settle that the text is the same, without comparing a long file character by character.
    m_renderedText = state.text;
    m_renderedEntry = entry ? std::optional<QUuid>(entry->id) : std::nullopt;
    // For another entry, or an unchanged text, scrolling is left to the scroll request passed in
    // the inputs.
    if (!reloaded)
        return;
    // Where the line that was on top went; where it cannot be followed the view stays put.
    if (const std::optional<int> &followed = m_explorer->followedTopLine())
        top = *followed - 1;
    vertical->setValue(top);
    horizontal->setValue(left);
}

// Needs a `source` draft, an anchor and a visible code view; if one is missing the composer goes.
// It is moved to its place before being shown, and may be called at any time, as it works from
// stored state.
void ExplorerPanelView::refreshComposer()
{
    const std::optional<CommentDraft> draft = m_comments ? m_comments->draft() : std::nullopt;
    if (!draft || draft->origin != ReviewComment::Origin::source || !m_composerAnchor
        || !m_code->isVisible()) {
        m_composerTransition->setShown(false);
        takeFocusBackFrom(m_composer);
        return;
    }
    m_composer->setGeometry(m_composer->placement(*m_composerAnchor, size()));
    m_composerTransition->setShown(true);
}

// Leaves the focus alone unless it is on the overlay or inside it, so a refresh without a draft
// does not pull the user out of the find field. `isAncestorOf` does not count the widget itself,
// hence the second test.
void ExplorerPanelView::takeFocusBackFrom(QWidget *overlay)
{
    // What was written in or chosen from goes away: the keys go back to the text, not to whatever
    // comes next in the focus chain once the overlay has faded out.
    if (overlay->isAncestorOf(QApplication::focusWidget()) || overlay->hasFocus())
        m_code->textArea()->setFocus(Qt::OtherFocusReason);
}

void ExplorerPanelView::layoutPieces()
{
    m_code->setGeometry(rect());
    m_placeholder->setGeometry(rect());
    // At a width of 720 the header starts at 10 and is 700 wide. The lower bound of 0 keeps a very
    // narrow view from giving a negative width.
    m_header->setGeometry(headerSideInset, headerTopInset, std::max(0, width() - 2 * headerSideInset),
                          headerHeight);
    m_header->raise();
    const int findWidth = m_findBar->widthFor(std::max(0, width() - 2 * findTrailingMargin));
    // Aligned to the right: in a view 720 wide, a bar of 400 starts at 720 - 12 - 400 = 308.
    m_findBar->setGeometry(width() - findTrailingMargin - findWidth, findBarTop, findWidth,
                           m_findBar->sizeHint().height());
    m_findBar->raise();
}

void ExplorerPanelView::keyPressEvent(QKeyEvent *event)
{
    // Escape is for what is open over the file before it is for the panel around it (the find
    // bar takes it on its own): the references list closes, and a comment being written gets the
    // focus rather than being lost with the panel.
    if (event->matches(QKeySequence::Cancel)) {
        if (m_explorer && m_explorer->referencesDropdown()) {
            // Returning without calling the base class leaves the event accepted, so this Escape
            // does not travel on to the window around the view.
            m_explorer->setReferencesDropdown(std::nullopt);
            return;
        }
        if (m_composerTransition->isShown()) {
            if (auto *editor = m_composer->findChild<QTextEdit *>())
                editor->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // QWidget ignores a key it has no use for, which passes it to the parent; that is how an
    // Escape not needed here gets to the panel.
    QWidget::keyPressEvent(event);
}

void ExplorerPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPieces();
    // The composer's placement depends on the view's size, so it follows the new layout.
    refreshComposer();
}

// ActivationChange comes when the window loses activation as well as when it gains it; the
// `isActiveWindow` test keeps the recheck to the second case.
void ExplorerPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_header)
        applyAppearance();
    // Back from another window (an editor, say): a change the system did not report shows too.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_explorer)
        m_explorer->recheck();
}

void ExplorerPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, Palette::appearance(palette())));
}

// Icons and text colours are made from the palette as it is now, so this has to run again when the
// palette changes.
void ExplorerPanelView::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    const QColor label = Palette::color(Palette::Color::label, appearance);
    m_back->setIcon(Icons::icon(QStringLiteral("chevron.left"), label, 16));
    WidgetStyle::setSymbol(m_icon, QStringLiteral("doc.text.magnifyingglass"), secondary, 16);
    m_title->setFont(WidgetStyle::pointFont(font(), font().pointSizeF(), QFont::Medium));
    WidgetStyle::setTextColor(m_title, label);
    // Two points below the widget's font but not under 9: a font of 13 gives 11, one of 10 gives
    // 9.
    const qreal caption = std::max<qreal>(font().pointSizeF() - 2, 9);
    m_subtitle->setFont(WidgetStyle::pointFont(font(), caption));
    WidgetStyle::setTextColor(m_subtitle, secondary);
    m_status->setFont(WidgetStyle::pointFont(font(), caption));
    WidgetStyle::setTextColor(m_status, secondary);
}
