/*
 * Shows the branch changes of one folder in a window of one or two code views and answers their
 * signals and a handful of shortcuts. Data takes three steps: load() reads the entries on a worker
 * thread, rebuild() makes m_document and the pane inputs from m_entries, m_collapsed and m_layout,
 * and refresh() sends those inputs and the find state to the views. A change to the set of rows
 * has to go through rebuild(); font size, find, scroll requests and comment marks need only
 * refresh(). The find state lives here in m_find, and the find bar gets it back through
 * setState().
 */
#include "codeview/codeviewdevwindow.h"

#include "codeview/codetextarea.h"
#include "codeview/find/codefindbar.h"
#include "codeview/scrollsyncgroup.h"
#include "documents/documententries.h"
#include "git/gitchangeset.h"
#include "review/reviewpresentation.h"
#include "theme/palette.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// What the worker hands to the window's thread. A message that is not empty means there is no
// document, and title and entries are then left empty.
struct LoadResult {
    QString message;
    QString title;
    QList<ChangeSetDocument::Entry> entries;
};

} // namespace

CodeViewDevWindow::CodeViewDevWindow(const QString &folder, QWidget *parent)
    : QWidget(parent)
    , m_folder(folder)
{
    setWindowTitle(QStringLiteral("Cendry — code view — %1").arg(QDir(folder).dirName()));
    resize(1100, 760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_inputs.contentKind = CodeContentKind::diff;
    m_inputs.text = QStringLiteral("Loading…");
    // One group in both inputs ties the vertical scroll positions of the two panes together. The
    // window owns it as a QObject child.
    m_inputs.syncGroup = m_oldInputs.syncGroup = new ScrollSyncGroup(this);
    m_oldInputs.allowsCommenting = false;
    m_oldInputs.showsVerticalScroller = false;
    auto *panes = new QHBoxLayout;
    panes->setSpacing(1);
    m_oldView = new CodeTextView(this);
    // Hidden because m_layout starts as unified; Ctrl+L shows this pane together with the change
    // of layout.
    m_oldView->hide();
    panes->addWidget(m_oldView, 1);
    m_view = new CodeTextView(this);
    connect(m_view, &CodeTextView::sectionToggled, this, [this](const QString &path) { toggle(path); });
    connect(m_view, &CodeTextView::sectionOpened, this,
            [this](const QString &path) { setStatus(QStringLiteral("Open %1").arg(path)); });
    connect(m_view, &CodeTextView::headerLineToggled, this, [this](int row) {
        if (const auto section = m_document.section(row))
            toggle(section->file.path);
    });
    connect(m_view, &CodeTextView::selectionChanged, this,
            [this](const std::optional<CodeSelectionContext> &context) {
                if (context)
                    setStatus(
                        QStringLiteral("Selected rows %1–%2").arg(context->startLine).arg(context->endLine));
            });
    connect(m_view, &CodeTextView::addCommentRequested, this,
            [this](const std::optional<CodeSelectionContext> &context) {
                if (!context)
                    return;
                // The range is kept in m_inputs, so marks add up over several comments until the
                // next rebuild() clears them.
                m_inputs.commentedLineRanges.append({context->startLine, context->endLine});
                setStatus(
                    QStringLiteral("Comment on rows %1–%2").arg(context->startLine).arg(context->endLine));
                refresh();
            });
    connect(m_view, &CodeTextView::commentMarkerClicked, this, [this](CodeTextView::LineRange rows) {
        setStatus(QStringLiteral("Comment marker of rows %1–%2").arg(rows.first).arg(rows.second));
    });
    connect(m_view, &CodeTextView::commandClicked, this, [this](int row, int column, const QRectF &rect) {
        setStatus(QStringLiteral("Ctrl-click at row %1, column %2 (%3, %4)")
                      .arg(row)
                      .arg(column)
                      .arg(rect.x())
                      .arg(rect.y()));
    });
    connect(m_view, &CodeTextView::firstVisibleLineChanged, this, [this](int row) {
        // toggle() compares a file's header row with this value to decide whether it has to
        // scroll.
        m_firstVisibleRow = row;
        setWindowTitle(
            QStringLiteral("Cendry — code view — %1 — row %2").arg(QDir(m_folder).dirName()).arg(row));
    });
    connect(m_view, &CodeTextView::findResultsReady, this, [this](int count) {
        // The count travels from the view to the bar here. setState() emits no stateChanged, so
        // this does not lead back into refresh() and another search.
        m_find.matchCount = count;
        m_findBar->setState(m_find);
    });
    m_view->setInputs(m_inputs);
    m_oldView->setInputs(m_oldInputs);
    panes->addWidget(m_view, 1);
    layout->addLayout(panes, 1);
    m_status = new QLabel(this);
    m_status->setContentsMargins(8, 3, 8, 3);
    m_status->setObjectName(QStringLiteral("dev-status"));
    layout->addWidget(m_status);

    // As a child of the view the bar floats over the text, outside every layout, and takes the
    // view as its key scope. layoutFindBar() has to place it by hand.
    m_findBar = new CodeFindBar(m_view);
    m_findBar->hide();
    connect(m_findBar, &CodeFindBar::stateChanged, this, [this](const FindState &state) {
        m_find = state;
        if (!state.isActive) {
            // The hidden bar can't keep the keyboard focus, so it goes back to the text. The
            // refresh() below then clears the query in the view, because isActive is false.
            m_findBar->hide();
            m_view->textArea()->setFocus();
        }
        refresh();
    });

    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_find.isActive = true;
        m_findBar->setState(m_find);
        m_findBar->show();
        m_findBar->raise();
        layoutFindBar();
        m_findBar->field()->setFocus();
    });
    auto *bigger = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
    connect(bigger, &QShortcut::activated, this, [this] {
        // The size moves in steps of one and stays between 9 and 28 over both shortcuts: 27.5
        // becomes 28, not 28.5.
        m_inputs.fontSize = std::min<qreal>(m_inputs.fontSize + 1, 28);
        refresh();
    });
    auto *smaller = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), this);
    connect(smaller, &QShortcut::activated, this, [this] {
        m_inputs.fontSize = std::max<qreal>(m_inputs.fontSize - 1, 9);
        refresh();
    });
    // Ctrl+J: bring the next change to the top, the way the review pane jumps between changes.
    auto *jump = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    connect(jump, &QShortcut::activated, this, [this] {
        const QList<int> targets = m_document.changeJumpTargets();
        if (targets.isEmpty())
            return;
        // Starts at -1, so the first press gives target 0. The modulo wraps at the end and also
        // brings an old index back into range when a collapse left fewer targets: index 5 with 3
        // targets gives 6 % 3 = 0.
        m_jumpIndex = (m_jumpIndex + 1) % int(targets.size());
        // The request stays in m_inputs during later refreshes; CodeViewportTracker acts on an id
        // once, so resending it does not scroll again.
        m_inputs.scrollRequest = CodeScrollRequest::make(targets[m_jumpIndex]);
        setStatus(QStringLiteral("Change %1 of %2 (row %3)")
                      .arg(m_jumpIndex + 1)
                      .arg(targets.size())
                      .arg(targets[m_jumpIndex]));
        refresh();
    });
    // Ctrl+L: switch between the unified and the split layout.
    auto *switchLayout = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(switchLayout, &QShortcut::activated, this, [this] {
        m_layout = m_layout == DiffLayoutMode::split ? DiffLayoutMode::unified : DiffLayoutMode::split;
        m_oldView->setVisible(m_layout == DiffLayoutMode::split);
        // Without entries a rebuild would replace the loading text or the load's message with an
        // empty document. The new layout is still remembered, and the rebuild after loading uses
        // it.
        if (!m_entries.isEmpty())
            rebuild();
    });
    // Ctrl+D: toggle the dark palette, which restyles with the other theme.
    auto *dark = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(dark, &QShortcut::activated, this, [this] {
        const bool isDark = Palette::appearance(m_view->palette()) == Palette::Appearance::dark;
        // Starting from the application's palette leaves the roles not set below as they are.
        QPalette palette = QApplication::palette();
        const Palette::Appearance next = isDark ? Palette::Appearance::light : Palette::Appearance::dark;
        palette.setColor(QPalette::Window, Palette::color(Palette::Color::textBackground, next));
        palette.setColor(QPalette::Base, Palette::color(Palette::Color::textBackground, next));
        palette.setColor(QPalette::Text, Palette::color(Palette::Color::text, next));
        palette.setColor(QPalette::WindowText, Palette::color(Palette::Color::label, next));
        QApplication::setPalette(palette);
        refresh();
    });
    // Comes last: setStatus() writes to m_status at once, and the finished handler reaches
    // m_findBar through refresh().
    load();
}

void CodeViewDevWindow::load()
{
    setStatus(QStringLiteral("Loading %1…").arg(m_folder));
    auto *watcher = new QFutureWatcher<LoadResult>(this);
    connect(watcher, &QFutureWatcher<LoadResult>::finished, this, [this, watcher] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        LoadResult result = watcher->result();
        if (!result.message.isEmpty()) {
            // m_entries stays empty on this path, which keeps Ctrl+L from rebuilding over the
            // message.
            m_inputs.text = result.message;
            m_inputs.contentKind = CodeContentKind::source;
            setStatus(result.message);
            refresh();
            return;
        }
        m_entries = std::move(result.entries);
        setStatus(result.title);
        rebuild();
    });
    // The worker gets its own copy of the path and never touches the window, which may be closed
    // while git is still being read.
    const QString folder = m_folder;
    watcher->setFuture(QtConcurrent::run([folder] {
        LoadResult result;
        const GitChangeLoadResult load = GitChangeSet::load(folder, GitDiffScope::branch());
        if (!load.isRepository()) {
            result.message = load.notRepositoryMessage;
            return result;
        }
        const GitChangeContext &context = *load.repository;
        result.entries = GitChangeSet::loadDocumentEntries(context);
        // Reads like "feature — main — 12 files"; without a base ref the middle part is "working
        // tree".
        result.title = QStringLiteral("%1 — %2 — %3 files")
                           .arg(context.branchName, context.baseRef.value_or(QStringLiteral("working tree")))
                           .arg(result.entries.size());
        return result;
    }));
}

void CodeViewDevWindow::rebuild()
{
    using ReviewPresentation::DiffPane;
    // Built before the inputs are filled, since both panes of a split layout show the same
    // document and so share its row numbers.
    m_document = SideBySideDocument::build(m_entries, m_collapsed, m_layout);
    const bool split = m_layout == DiffLayoutMode::split;
    ReviewPresentation::showDocument(m_inputs, m_document, m_entries,
                                     split ? DiffPane::newVersion : DiffPane::unified);
    if (split)
        ReviewPresentation::showDocument(m_oldInputs, m_document, m_entries, DiffPane::oldVersion);
    // The ranges are row numbers of the previous document. After a file above rows 40–42 is
    // collapsed, those numbers would mark other lines.
    m_inputs.commentedLineRanges.clear();
    refresh();
}

// Sends m_inputs as a whole, so callers change the fields they need first and then call this once.
// The old pane is left alone while hidden; switching to split updates it through rebuild().
void CodeViewDevWindow::refresh()
{
    // An open bar with an empty field counts as no search, the same as a closed bar.
    m_inputs.findQuery =
        m_find.isActive && !m_find.query.isEmpty() ? std::optional<QString>(m_find.query) : std::nullopt;
    m_inputs.findActiveIndex = m_find.activeIndex;
    m_findBar->setFontSize(m_inputs.fontSize);
    m_view->setInputs(m_inputs);
    if (m_layout == DiffLayoutMode::split) {
        // Equal font sizes keep the rows of the two panes at the same height, side by side.
        m_oldInputs.fontSize = m_inputs.fontSize;
        m_oldView->setInputs(m_oldInputs);
    }
}

void CodeViewDevWindow::toggle(const QString &path)
{
    if (m_collapsed.contains(path))
        m_collapsed.remove(path);
    else
        m_collapsed.insert(path);
    // The top row as it was before the rebuild, in the old document's numbering.
    const int top = m_firstVisibleRow;
    rebuild();
    // Keep the toggled file's header in view.
    if (const auto section = m_document.sectionForPath(path); section && section->headerLine < top) {
        // Collapsing a file from its middle, say with row 75 on top and its header at row 40,
        // would leave the reader somewhere past it, so the header is brought up. A header at or
        // below the old top row causes no scroll. rebuild() has already sent the inputs, hence the
        // second refresh().
        m_inputs.scrollRequest = CodeScrollRequest::make(section->headerLine);
        refresh();
    }
}

void CodeViewDevWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

void CodeViewDevWindow::layoutFindBar()
{
    // At most 420 wide and 24 from the right edge: a view 1000 wide gives x = 556, and one 300
    // wide gives a bar of 260 at x = 16.
    const int width = std::min(420, m_view->width() - 40);
    m_findBar->setGeometry(m_view->width() - width - 24, 10, width, 34);
}

// The constructor's resize() happens while the window is hidden, and Qt holds its event back until
// the window is shown, so m_view and m_findBar exist by now.
void CodeViewDevWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFindBar();
}

int runCodeViewDevWindow(const QString &folder)
{
    // An absolute, cleaned path gives the title a real folder name even for ".". The window lives
    // on the stack until the event loop ends and needs an existing QApplication.
    CodeViewDevWindow window(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    window.show();
    return QApplication::exec();
}
