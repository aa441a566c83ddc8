#include "shell/projectwindowcontroller.h"

#include "shell/appcommands.h"
#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/welcomeview.h"
#include "shell/windowactivation.h"
#include "theme/palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString windowTitle = QStringLiteral("Cendry");
const QString chooserTitle = QStringLiteral("Open Project Folder");
const QString chooserMessage = QStringLiteral("Choose a Git project to review in Cendry.");
const QString chooserButton = QStringLiteral("Open Project");
constexpr int revealRetryInterval = 100; // ms
constexpr QSize chooserSize{760, 500};

// The project window tells its controller when it closes.
class ProjectWindow : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            emit closing();
    }
};

// The window the reveal brings forward when the project window is gone: the first one shown that
// can take the keyboard focus.
QWidget *firstRevealableWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen
            && type != Qt::Desktop)
            return widget;
    }
    return nullptr;
}

#ifndef Q_OS_MACOS
// The dialog that holds Qt's own chooser. It outlines itself, so that where the window system
// draws no frame around it, it still stands apart from the window beneath.
class FolderChooserDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Palette::color(Palette::Color::separator, Palette::appearance(palette())));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Qt's own chooser gives its columns widths that cut the modification dates off and leaves room
// unused beside them: the name column takes that room, the dates get what a long one needs, and the
// sidebar shows more of its folder names.
void fitChooserColumns(QFileDialog *chooser)
{
    if (auto *list = chooser->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        const QString longDate = QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)),
                                                            QLocale::ShortFormat);
        header->resizeSection(3, header->fontMetrics().horizontalAdvance(longDate) + 24);
    }
    if (auto *splitter = chooser->findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({170, 590});
}
#endif

#ifndef Q_OS_MACOS
// Where the chooser goes on the window: at the top of the window's content, centred across it, as
// a sheet attached to the window, and short enough to leave the bottom of the window in sight, so
// that the window's own content (the welcome view) stays in view beside it.
QRect sheetGeometry(const QMainWindow *window, QSize size)
{
    const QRect inside = window->geometry();
    const int top = window->menuWidget() ? window->menuWidget()->height() : 0;
    size.setWidth(std::min(size.width(), std::max(480, inside.width() - 80)));
    size.setHeight(std::clamp(inside.height() - top - 140, 360, size.height()));
    // The chooser's frame is placed; its side is taken to be as wide as the window's own.
    const int side = inside.left() - window->frameGeometry().left();
    return {QPoint(inside.left() + (inside.width() - size.width()) / 2 - side, inside.top() + top + 6), size};
}
#endif

// A directory chooser with the chooser's title and button text. The platform's own chooser (macOS)
// has no message line through Qt; elsewhere the message stands above Qt's own chooser, embedded in
// a dialog of its own.
QFileDialog *makeFolderChooser(QWidget *window, const QString &initialFolder)
{
    QFileDialog *chooser = nullptr;
#ifdef Q_OS_MACOS
    chooser = new QFileDialog(window, chooserTitle);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *dialog = chooser;
#else
    auto *dialog = new FolderChooserDialog(window);
    dialog->setObjectName(QStringLiteral("open-project-folder"));
    dialog->setWindowTitle(chooserTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(1, 14, 1, 1);
    layout->setSpacing(6);
    auto *message = new QLabel(chooserMessage, dialog);
    message->setObjectName(QStringLiteral("open-project-message"));
    message->setContentsMargins(14, 0, 14, 0);
    message->setWordWrap(true);
    chooser = new QFileDialog(dialog, chooserTitle);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setWindowFlags(Qt::Widget);
    layout->addWidget(message);
    layout->addWidget(chooser, 1);
    QObject::connect(chooser, &QDialog::finished, dialog, &QDialog::done);
    fitChooserColumns(chooser);
    dialog->resize(chooserSize);
#endif
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setLabelText(QFileDialog::Accept, chooserButton);
    if (!initialFolder.isEmpty())
        chooser->setDirectory(initialFolder);
    // On the project window the chooser is a sheet (macOS) or a dialog that blocks only it.
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return chooser;
}

} // namespace

ProjectWindowController::ProjectWindowController(AppSession &session,
                                                 AppRootView::ReviewFactory reviewFactory, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_reviewFactory(std::move(reviewFactory))
    , m_commands(new AppCommands(session, this))
{
    connect(m_commands, &AppCommands::openProjectFolderRequested, this,
            &ProjectWindowController::chooseProjectFolder);
    connect(m_commands, &AppCommands::closeWindowRequested, this, &ProjectWindowController::closeWindow);
    connect(m_commands, &AppCommands::quitRequested, this, &ProjectWindowController::quit);
    // The session ends whatever the answer would be, and a question would hold the logout up.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_sessionEnding = true; });
}

ProjectWindowController::~ProjectWindowController()
{
    if (m_chooser)
        delete m_chooser->window();
    delete m_window;
    delete m_closedWindow;
}

QMainWindow *ProjectWindowController::projectWindow() const
{
    return m_window;
}

QFileDialog *ProjectWindowController::folderChooser() const
{
    return m_chooser;
}

AppRootView *ProjectWindowController::rootView() const
{
    return m_window ? qobject_cast<AppRootView *>(m_window->centralWidget()) : nullptr;
}

QRect ProjectWindowController::windowFrame(const QScreen *screen)
{
    return screen ? screen->availableGeometry() : fallbackFrame;
}

void ProjectWindowController::openProjectWindowIfNeeded()
{
    if (m_window) {
        revealProjectWindow(2);
        return;
    }
    auto *window = new ProjectWindow;
    window->setWindowTitle(windowTitle);
    if (const AppState *project = m_session.project())
        window->setWindowFilePath(project->rootUrl());

    auto *root = new AppRootView(m_session, m_reviewFactory, window);
    root->setMinimumSize(minimumWindowSize);
    window->setCentralWidget(root);
    window->setMinimumSize(minimumWindowSize);
    m_commands->addMenus(window->menuBar());
    // The menu's "Open Project Folder…" owns Ctrl+O in this window: a second owner would make Qt
    // treat the key as ambiguous and run neither.
    if (WelcomeView *welcome = root->welcomeView())
        welcome->openButton()->setShortcut(QKeySequence());
    connect(root, &AppRootView::openProjectRequested, this, &ProjectWindowController::chooseProjectFolder);
    connect(root, &AppRootView::recentProjectOpened, this, &ProjectWindowController::showOpenedFolder);
    connect(window, &ProjectWindow::closing, this, &ProjectWindowController::projectWindowClosing);
    window->installEventFilter(this);

    window->setGeometry(windowFrame(QGuiApplication::primaryScreen()));
    m_window = window;
    m_frameFitted = false;
    revealProjectWindow(8);
}

void ProjectWindowController::revealProjectWindow(int retries)
{
    QTimer::singleShot(0, this, [this, retries] { revealProjectWindowNow(retries); });
}

void ProjectWindowController::revealProjectWindowNow(int retriesRemaining)
{
    QWidget *target = m_window ? m_window.data() : firstRevealableWindow();
    if (target && WindowActivation::bringToFront(target)) {
        if (target == m_window)
            fitFrameToScreen();
        return;
    }
    // Early in start-up the window may not be on screen yet.
    if (retriesRemaining < 1)
        return;
    QTimer::singleShot(revealRetryInterval, this,
                       [this, retriesRemaining] { revealProjectWindowNow(retriesRemaining - 1); });
}

void ProjectWindowController::fitFrameToScreen()
{
    // The window was given the screen's available area as its inside; once the window manager has
    // put its frame around it, the whole frame is made to fit that area instead.
    if (m_frameFitted || !m_window || !m_window->windowHandle())
        return;
    m_frameFitted = true;
    const QMargins margins = m_window->windowHandle()->frameMargins();
    if (margins.isNull())
        return;
    m_window->setGeometry(windowFrame(m_window->screen()).marginsRemoved(margins));
}

void ProjectWindowController::chooseProjectFolder()
{
    if (m_chooser) {
        WindowActivation::bringToFront(m_chooser->window());
        return;
    }
    const AppState *project = m_session.project();
    m_chooser = makeFolderChooser(m_window, project ? project->rootUrl() : QString());
    connect(m_chooser, &QFileDialog::fileSelected, this, &ProjectWindowController::openChosenFolder);
    connect(m_chooser, &QDialog::finished, this, [this] { m_chooser = nullptr; });
    auto *dialog = qobject_cast<QDialog *>(m_chooser->window());
#ifndef Q_OS_MACOS
    if (m_window) {
        // Placed by its frame, which the window system adds above the chooser where it draws one.
        const QRect sheet = sheetGeometry(m_window, dialog->size());
        dialog->resize(sheet.size());
        dialog->move(sheet.topLeft());
    }
#endif
    dialog->open();
}

void ProjectWindowController::openChosenFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    m_session.openProject(folder);
    showOpenedFolder(folder);
}

void ProjectWindowController::showOpenedFolder(const QString &folder)
{
    if (m_window) {
        // The window shows the folder as chosen; the project state keeps it with links resolved.
        m_window->setWindowFilePath(folder);
        m_window->setWindowTitle(windowTitle);
    }
    revealProjectWindow(2);
}

void ProjectWindowController::closeWindow(QWidget *window)
{
    if (!window)
        return;
    if (window == m_window && !m_closeConfirmation.confirm(window, CloseConfirmation::Ending::closingWindow))
        return;
    window->close();
}

void ProjectWindowController::quit()
{
    QWidget *window = m_window ? m_window.data() : QApplication::activeWindow();
    if (!m_closeConfirmation.confirm(window, CloseConfirmation::Ending::quitting))
        return;
    // Quitting closes the windows itself; those closes are not the user's and ask nothing more.
    QCoreApplication::quit();
}

bool ProjectWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window system's close is the user's (the title bar's button, the window manager's
    // key); closes by the program (a quit, a signal's quit, the session's end) never wait on a
    // question. The type is looked at first: the window's own destruction sends events here, and
    // comparing with the half-destroyed window would cast it to a type it no longer has.
    if (event->type() == QEvent::Close && watched == m_window && event->spontaneous() && !m_sessionEnding
        && !m_closeConfirmation.confirm(m_window, CloseConfirmation::Ending::closingWindow)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProjectWindowController::projectWindowClosing()
{
    qInfo("Vantrel lifecycle: project window closing");
    m_closedWindow = m_window;
    m_window = nullptr;
    if (m_closedWindow)
        m_closedWindow->deleteLater();
    emit projectWindowClosed();
}

#include "projectwindowcontroller.moc"
