// The application shell around the review: start-up arguments, the root view switching from the
// welcome view to the review, the project window with its menus and folder chooser, the
// application's keys in the explorer panel, and the lifecycle from start to quit.
#include "navigation/explorerpanelcontroller.h"
#include "shell/appcommands.h"
#include "shell/appdelegate.h"
#include "shell/approotview.h"
#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/cliinstaller.h"
#include "shell/projectwindowcontroller.h"
#include "shell/recentprojectslist.h"
#include "shell/startuparguments.h"
#include "shell/welcomeview.h"

#include "testfiles.h"
#include "teststorage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Tests run against real sessions and windows, but in a temporary folder and with a plain label in
// place of the review. Qt Test calls init() before each test and each data row, so folder,
// settings and the list of reviewed folders start afresh.
class TestProjectWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startupArguments_data();
    void startupArguments();
    void rootViewSwitchesFromWelcomeToReview();
    void rootViewStartsWithTheReview();
    void projectWindow();
    void ctrlOInTheWelcomeWindowOpensTheChooserOnce();
    void folderChooser();
    void chooserLeavesTheWelcomeViewInSight_data();
    void chooserLeavesTheWelcomeViewInSight();
    void recentProjectsOutliveTheSession();
    void goneRecentProjectIsForgotten();
    void closingTheWindowForgetsIt();
    void panelTakesTheApplicationKeys_data();
    void panelTakesTheApplicationKeys();
    void lifecycleFromStartToQuit();

private:
    // Without a folder the session starts with no project, and the root view shows the welcome
    // view. Without a store the session keeps no recent projects.
    std::unique_ptr<AppSession> makeSession(const std::optional<QString> &folder = {},
                                            const std::optional<RecentProjectsStore> &recent = {});
    // init() does not create the data folder, so the first record made through a store has to.
    QString recentFile() const { return m_root->filePath("data/recent.json"); }
    AppRootView::ReviewFactory reviewFactory();

    // Owns the folder on disk: replacing or destroying this object deletes it with its contents.
    std::unique_ptr<QTemporaryDir> m_root;
    // Sessions work on this object by reference, so it has to outlive them; the tests keep their
    // sessions as locals. Being declared after m_root, it is destroyed first, while the folder of
    // its file still exists.
    std::unique_ptr<QSettings> m_settings;
    QString m_base;            // the temporary folder with links resolved
    QList<QString> m_reviewed; // the folders the review factory was asked for, in order
};

void TestProjectWindow::initTestCase()
{
    // The folder chooser keeps its history in the configuration folder.
    QVERIFY(TestStorage::isolate());
}

void TestProjectWindow::init()
{
    // Closing a window in one test must not by itself end the application for those that follow.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // A project keeps its folder with links resolved. Where the system's temporary folder is
    // itself reached through a link, comparing with the unresolved path would fail.
    m_base = QDir(m_root->path()).canonicalPath();
    m_settings = std::make_unique<QSettings>(m_root->filePath("defaults.ini"), QSettings::IniFormat);
    for (const char *folder : {"one", "two"})
        QVERIFY(QDir(m_base).mkpath(folder));
    // An existing path that is not a folder, for the start-up row that names a file; the content
    // does not matter.
    QVERIFY(writeFile(m_base + "/notes.txt", "a file\n"));
    m_reviewed.clear();
}

std::unique_ptr<AppSession> TestProjectWindow::makeSession(const std::optional<QString> &folder,
                                                           const std::optional<RecentProjectsStore> &recent)
{
    CLIInstaller::Options options;
    // Both paths lie under the temporary folder, and init() creates neither, so the installer
    // finds no tool and no installed command there.
    options.toolPath = m_root->filePath("no-tool");
    options.destination = m_root->filePath("bin/cendry");
    return std::make_unique<AppSession>(*m_settings, new CLIInstaller(options), folder, recent);
}

// The factory stands in for the real review and logs the folder of each request, which lets a test
// count how often and for what a review was built. It captures this, so it must not be used after
// the test object is gone.
AppRootView::ReviewFactory TestProjectWindow::reviewFactory()
{
    return [this](AppState &project, QWidget *parent) -> QWidget * {
        m_reviewed << project.rootUrl();
        auto *review = new QLabel(project.rootUrl(), parent);
        // The name lets a test count the reviews that are still children of the root view.
        review->setObjectName("review");
        return review;
    };
}

void TestProjectWindow::startupArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("selfTest");
    QTest::addColumn<QString>("folder"); // relative to the temporary folder; empty: none

    QTest::newRow("nothing") << QStringList{"Cendry"} << false << "";
    // Qt Test calls this slot before init(), when m_base is not yet set for the row. The word BASE
    // holds its place until startupArguments() puts the real path in.
    QTest::newRow("folder") << QStringList{"Cendry", "BASE/one"} << false << "one";
    QTest::newRow("relative folder") << QStringList{"Cendry", "two"} << false << "two";
    // Arguments that start with a dash are passed over, and the trailing slash is dropped: "one/"
    // is expected as "one".
    QTest::newRow("options before the folder")
        << QStringList{"Cendry", "-v", "--x", "one/"} << false << "one";
    QTest::newRow("only options") << QStringList{"Cendry", "-v", "--code"} << false << "";
    QTest::newRow("a file") << QStringList{"Cendry", "notes.txt"} << false << "";
    QTest::newRow("a missing folder") << QStringList{"Cendry", "three"} << false << "";
    QTest::newRow("self-test") << QStringList{"Cendry", "--comments-pane-self-test"} << true << "";
    // The self-test switch wins over folders before and after it: both "one" and "two" exist, yet
    // no project folder is expected.
    QTest::newRow("self-test among other arguments")
        << QStringList{"Cendry", "one", "-v", "--comments-pane-self-test", "two"} << true << "";
}

void TestProjectWindow::startupArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, selfTest);
    QFETCH(QString, folder);

    arguments.replaceInStrings("BASE", m_base);
    // Relative arguments are resolved against the second parameter, so "two" becomes m_base +
    // "/two" whatever the working directory of the test run is.
    const StartupArguments parsed = StartupArguments::parse(arguments, m_base);
    QCOMPARE(parsed.runsCommentsPaneSelfTest, selfTest);
    // An empty column stands for no folder at all, which is a different result from an empty path.
    QCOMPARE(parsed.projectFolder, folder.isEmpty() ? std::nullopt : std::optional(m_base + "/" + folder));
}

void TestProjectWindow::rootViewSwitchesFromWelcomeToReview()
{
    std::unique_ptr<AppSession> session = makeSession();
    AppRootView root(*session, reviewFactory());
    root.resize(1100, 600);
    root.show();

    // QPointer turns null when the widget is deleted, so the test can tell a deleted view from one
    // that is merely hidden.
    QPointer<WelcomeView> welcome = root.welcomeView();
    QVERIFY(welcome);
    QVERIFY(welcome->isVisible());
    QVERIFY(!root.reviewView());
    QSignalSpy open(&root, &AppRootView::openProjectRequested);
    QTest::mouseClick(welcome->openButton(), Qt::LeftButton);
    // A click just asks for a project: the root view emits the request and leaves the opening to
    // others, so no project is open yet.
    QCOMPARE(open.count(), 1);

    // Opening a project replaces the welcome view by its review at once.
    session->openProject(m_base + "/one");
    QPointer<QWidget> first = root.reviewView();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(root.reviewedProject(), session->project());
    QCOMPARE(m_reviewed, QList<QString>{m_base + "/one"});
    // The root view lets go of the welcome view at once. The widget itself may be deleted a little
    // later, so the next check polls while the event loop runs.
    QVERIFY(!root.welcomeView());
    QTRY_VERIFY(!welcome);

    // Another folder gets a fresh review, and so does the same folder chosen again, as its review
    // belongs to the project state that goes.
    session->openProject(m_base + "/two");
    QPointer<QWidget> second = root.reviewView();
    QVERIFY(second && second != first);
    session->openProject(m_base + "/two");
    QVERIFY(root.reviewView() != second);
    QCOMPARE(m_reviewed, QList<QString>({m_base + "/one", m_base + "/two", m_base + "/two"}));
    QTRY_VERIFY(!first && !second);
    // Replaced reviews have to be deleted, not stacked up hidden under the new one; of the three
    // built here, one is left.
    QCOMPARE(root.findChildren<QLabel *>("review").size(), 1);
}

void TestProjectWindow::rootViewStartsWithTheReview()
{
    std::unique_ptr<AppSession> session = makeSession(m_base + "/one");
    AppRootView root(*session, reviewFactory());
    // Root is not shown and the event loop has not run, so the constructor itself must have built
    // the review, and just once.
    QVERIFY(!root.welcomeView());
    QVERIFY(root.reviewView());
    QCOMPARE(m_reviewed, QList<QString>{m_base + "/one"});
}

void TestProjectWindow::projectWindow()
{
    std::unique_ptr<AppSession> session = makeSession(m_base + "/one");
    ProjectWindowController controller(*session, reviewFactory());
    // Creating the controller creates no window; openProjectWindowIfNeeded() does that.
    QVERIFY(!controller.projectWindow());
    controller.openProjectWindowIfNeeded();
    QMainWindow *window = controller.projectWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Cendry"));
    QCOMPARE(window->windowFilePath(), m_base + "/one");
    // The window may need more than the root view's 1060×520, as its menu bar takes room as well,
    // so its own minimum is checked as a lower bound and the root view's exactly.
    QVERIFY(window->minimumSize().width() >= 1060 && window->minimumSize().height() >= 520);
    QCOMPARE(controller.rootView()->minimumSize(), QSize(1060, 520));
    QVERIFY(controller.rootView()->reviewView());

    // Shown and in front once the event loop has run; its frame covers the screen's available area,
    // or is as small as the window's minimum size allows where the screen is smaller.
    QTRY_VERIFY(window->isVisible());
    QTRY_VERIFY(window->isActiveWindow());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(window->frameGeometry().topLeft(), available.topLeft());
    // What the window system adds around the window: the difference between the outer and the
    // inner size.
    const QSize frame = window->frameGeometry().size() - window->size();
    // expandedTo takes the larger value per direction. On a screen with 800×600 available, a
    // window with a minimum of 1060×540 and no frame is expected at 1060×600.
    QTRY_COMPARE(window->frameGeometry().size(), available.size().expandedTo(window->minimumSize() + frame));

    // There is one project window.
    controller.openProjectWindowIfNeeded();
    QCOMPARE(controller.projectWindow(), window);
    // Without a screen to measure, the frame falls back to a fixed size at the origin.
    QCOMPARE(ProjectWindowController::windowFrame(nullptr), QRect(0, 0, 1280, 760));

    // The menus of the window are the application's commands.
    QStringList menus;
    // Menu titles may hold an ampersand that marks the access key; it is taken out before the
    // comparison.
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text().remove('&');
    QCOMPARE(menus, QStringList({"File", "View", "Help"}));
    // With a project open the font commands work; in the welcome window the same command is
    // expected to be disabled.
    QVERIFY(controller.commands()->increaseFontSize()->isEnabled());
}

void TestProjectWindow::ctrlOInTheWelcomeWindowOpensTheChooserOnce()
{
    std::unique_ptr<AppSession> session = makeSession();
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QMainWindow *window = controller.projectWindow();
    // Qt delivers a window's shortcuts while that window is active, so the key press below has to
    // wait for this.
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(controller.rootView()->welcomeView());
    QVERIFY(!controller.commands()->increaseFontSize()->isEnabled());

    // One owner of the key: the menu item; two would leave Qt with an ambiguous shortcut.
    QVERIFY(controller.rootView()->welcomeView()->openButton()->shortcut().isEmpty());
    QSignalSpy requests(controller.commands(), &AppCommands::openProjectFolderRequested);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(requests.count(), 1);
    QVERIFY(controller.folderChooser());
    QTRY_VERIFY(controller.folderChooser()->window()->isVisible());
    QVERIFY(controller.rootView()->welcomeView()->isVisible()); // the chooser comes in front of it

    // The welcome view's button opens the same chooser, which is shown only once.
    QFileDialog *chooser = controller.folderChooser();
    // The button is clicked by calling its slot, since the chooser is modal to the window and
    // keeps real mouse input away from it.
    QMetaObject::invokeMethod(controller.rootView()->welcomeView()->openButton(), "click");
    // The same pointer means that the second request reused the open chooser and did not put
    // another on top.
    QCOMPARE(controller.folderChooser(), chooser);
    chooser->reject();
    QVERIFY(!controller.folderChooser());
    QVERIFY(!session->project()); // cancelling changes nothing
}

void TestProjectWindow::folderChooser()
{
    // A second path to the folder "two", used to tell the folder as chosen from the folder with
    // links resolved.
    const QString link = m_base + "/link";
    QVERIFY(QFile::link(m_base + "/two", link));
    std::unique_ptr<AppSession> session = makeSession(m_base + "/one");
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QMainWindow *window = controller.projectWindow();
    QTRY_VERIFY(window->isVisible());

    controller.chooseProjectFolder();
    QFileDialog *chooser = controller.folderChooser();
    QVERIFY(chooser);
    QWidget *dialog = chooser->window();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Project Folder"));
    QCOMPARE(dialog->parentWidget(), window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(chooser->labelText(QFileDialog::Accept), QStringLiteral("Open Project"));
    QLabel *message = dialog->findChild<QLabel *>("open-project-message");
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("Choose a Git project to review in Cendry."));
    QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
    QVERIFY(chooser->testOption(QFileDialog::ShowDirsOnly));
    QVERIFY(!chooser->testOption(QFileDialog::ReadOnly)); // new folders may be made
    // The chooser opens at the current project. Both sides are compared with links resolved, as
    // the dialog may spell the path in another way.
    QCOMPARE(QDir(chooser->directory()).canonicalPath(), m_base + "/one");
    QTRY_VERIFY(dialog->isVisible());

    // The project state keeps the folder with links resolved; the window shows it as chosen.
    QSignalSpy projects(session.get(), &AppSession::projectChanged);
    chooser->selectFile(link);
    // QFileDialog declares accept() as protected, so it is called by name through the meta-object,
    // as a press of the accept button would end up calling it.
    QVERIFY(QMetaObject::invokeMethod(chooser, "accept"));
    // The change must have been signalled once by the time accept() returns; nothing here waits
    // for it.
    QCOMPARE(projects.count(), 1);
    QCOMPARE(session->project()->rootUrl(), m_base + "/two");
    QCOMPARE(window->windowFilePath(), link);
    QCOMPARE(window->windowTitle(), QStringLiteral("Cendry"));
    QVERIFY(!controller.folderChooser());
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(m_reviewed.last(), m_base + "/two");
}

void TestProjectWindow::chooserLeavesTheWelcomeViewInSight_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("1600×1000") << QSize(1600, 1000);
    QTest::newRow("1100×600") << QSize(1100, 600);
}

// The chooser sits on the window as a sheet: across its middle, at the top of its content, and short
// enough that the welcome view under it shows below it.
void TestProjectWindow::chooserLeavesTheWelcomeViewInSight()
{
    QFETCH(QSize, windowSize);
    // Recorded before the session is made, so that the welcome view has a list of two projects to
    // paint.
    const RecentProjectsStore store(recentFile());
    for (const char *folder : {"one", "two"})
        store.record(m_base + "/" + folder);
    std::unique_ptr<AppSession> session = makeSession(std::nullopt, store);
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QMainWindow *window = controller.projectWindow();
    QTRY_VERIFY(window->isVisible());
    // The minimum is raised along with the size so that nothing shrinks the window below the size
    // under test; the comparison then waits until the window has it.
    window->setMinimumSize(windowSize);
    window->resize(windowSize);
    QTRY_COMPARE(window->size(), windowSize);

    controller.chooseProjectFolder();
    QWidget *dialog = controller.folderChooser()->window();
    QTRY_VERIFY(dialog->isVisible());
    const QRect sheet = dialog->frameGeometry();
    // The window's area without its frame, whereas the sheet is measured with its own frame: the
    // whole sheet, borders included, has to fit inside.
    const QRect inside = window->geometry();
    QVERIFY2(inside.contains(sheet), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                    .arg(sheet.x())
                                                    .arg(sheet.y())
                                                    .arg(sheet.width())
                                                    .arg(sheet.height())));
    // The menu bar is part of the window's area, so the content starts below it. The sheet may
    // start up to 12 pixels further down.
    const int contentTop = inside.top() + window->menuWidget()->height();
    QVERIFY(sheet.top() >= contentTop && sheet.top() <= contentTop + 12);
    // One pixel of slack, since the centre of a rectangle is rounded to whole pixels.
    QVERIFY(qAbs(sheet.center().x() - inside.center().x()) <= 1);
    // The height is capped at 500 and leaves 140 pixels free below the menu bar. With a bar of 24,
    // a window 1000 high would allow 836 and gets 500, while one 600 high gets 600 − 24 − 140 =
    // 436.
    QCOMPARE(dialog->size(),
             QSize(760, std::min(500, windowSize.height() - window->menuWidget()->height() - 140)));
    QVERIFY(inside.bottom() - sheet.bottom() >= 100);
    QVERIFY(sheet.width() >= 480 && sheet.height() >= 360);
    // Below the sheet the window shows the welcome view's page, not an empty background.
    WelcomeView *welcome = controller.rootView()->welcomeView();
    QVERIFY(welcome->isVisible());
    // Grabbing renders the window's own widgets; the chooser is a window of its own and does not
    // appear in the picture.
    const QImage page = window->grab().toImage();
    // Turns the first screen line below the sheet into a line of the picture, which starts at the
    // top of the window's area.
    const int below = sheet.bottom() + 1 - inside.top();
    QSet<QRgb> colours;
    for (int y = below; y < page.height(); y += 2) {
        for (int x = 0; x < page.width(); x += 2)
            colours.insert(page.pixel(x, y));
    }
    // An empty background would yield one colour or a few, while painted text and list entries
    // yield many. Sampling every second pixel in both directions is enough to tell them apart.
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    controller.folderChooser()->reject();
}

// Every folder opened is recorded, most recent first and once; the next run's welcome view lists
// them, and choosing one opens it in the window.
void TestProjectWindow::recentProjectsOutliveTheSession()
{
    const RecentProjectsStore store(recentFile());
    {
        std::unique_ptr<AppSession> session = makeSession(m_base + "/one", store);
        // The folder a session starts with is recorded as well, before the spy exists, so it is
        // not among the changes counted below.
        QCOMPARE(session->recentProjects(), QStringList{m_base + "/one"});
        QSignalSpy changes(session.get(), &AppSession::recentProjectsChanged);
        session->openProject(m_base + "/two/");
        session->openProject(m_base + "/one");
        QCOMPARE(changes.count(), 2);
        // The path given as "two/" is stored without its slash. Opening "one" again moves its
        // entry to the front and adds no second one.
        QCOMPARE(session->recentProjects(), QStringList({m_base + "/one", m_base + "/two"}));
    } // the session waits for its last write as it goes

    // The next run.
    QCOMPARE(RecentProjectsStore(recentFile()).load(), QStringList({m_base + "/one", m_base + "/two"}));
    std::unique_ptr<AppSession> session = makeSession(std::nullopt, store);
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QTRY_VERIFY(controller.projectWindow()->isVisible());
    RecentProjectsList *list = controller.rootView()->welcomeView()->recentProjectsList();
    QCOMPARE(list->folders(), QStringList({m_base + "/one", m_base + "/two"}));
    // Item rectangles are in the coordinates of the list's viewport, so the click must go there
    // and not to the list itself. Item 1 is "two".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QVERIFY(session->project());
    QCOMPARE(session->project()->rootUrl(), m_base + "/two");
    // The first session had no root view and so never asked the factory for a review; this entry
    // comes from the click alone.
    QCOMPARE(m_reviewed, QList<QString>{m_base + "/two"});
    QCOMPARE(controller.projectWindow()->windowFilePath(), m_base + "/two");
    QCOMPARE(session->recentProjects(), QStringList({m_base + "/two", m_base + "/one"}));

    // Without a store nothing is recorded (tests and tools that open folders leave no trace).
    std::unique_ptr<AppSession> unrecorded = makeSession(m_base + "/one");
    QVERIFY(unrecorded->recentProjects().isEmpty());
}

void TestProjectWindow::goneRecentProjectIsForgotten()
{
    const RecentProjectsStore store(recentFile());
    QVERIFY(QDir(m_base).mkpath("gone"));
    for (const char *folder : {"one", "gone"})
        store.record(m_base + "/" + folder);
    // Removed after it was recorded: the store still lists the path although the folder is gone.
    // As it was recorded last, it stands first in the list.
    QVERIFY(QDir(m_base).rmdir("gone"));
    {
        std::unique_ptr<AppSession> session = makeSession(std::nullopt, store);
        AppRootView root(*session, reviewFactory());
        root.resize(1100, 600);
        root.show();
        WelcomeView *welcome = root.welcomeView();
        RecentProjectsList *list = welcome->recentProjectsList();
        QCOMPARE(list->folders(), QStringList({m_base + "/gone", m_base + "/one"}));
        // The list may find out about missing folders after it has been filled, so this is polled.
        QTRY_VERIFY(list->isMissing(m_base + "/gone"));

        QSignalSpy opened(&root, &AppRootView::recentProjectOpened);
        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!session->project());
        // Neither a project nor the signal may come from a folder that is gone; the entry is
        // dropped and a notice names it instead.
        QVERIFY(opened.isEmpty());
        QCOMPARE(welcome->recentProjectsNotice()->text(), WelcomeView::goneNotice(m_base + "/gone"));
        // Asks whether the notice is hidden within the welcome view, which does not depend on the
        // state of the window around it.
        QVERIFY(welcome->recentProjectsNotice()->isVisibleTo(welcome));
        QCOMPARE(list->folders(), QStringList{m_base + "/one"});
        QCOMPARE(session->recentProjects(), QStringList{m_base + "/one"});

        // Delete takes one out on purpose.
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(session->recentProjects().isEmpty());
        QVERIFY(list->folders().isEmpty());
    }
    // Reads the file anew once the session has gone and its last write is done, which shows that
    // both removals reached the disk and not just the list in memory.
    QVERIFY(RecentProjectsStore(recentFile()).load().isEmpty());
}

void TestProjectWindow::closingTheWindowForgetsIt()
{
    std::unique_ptr<AppSession> session = makeSession();
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QPointer<QMainWindow> window = controller.projectWindow();
    QTRY_VERIFY(window->isVisible());
    QSignalSpy closed(&controller, &ProjectWindowController::projectWindowClosed);
    // Has to be set up before the window closes. It also acts as a check: Qt Test fails the test
    // if the announced message does not arrive.
    QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: project window closing");
    window->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!controller.projectWindow());
    // The controller forgets the window at once, but the object itself may be deleted later, when
    // the event loop runs.
    QTRY_VERIFY(!window);
}

void TestProjectWindow::panelTakesTheApplicationKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("size");     // the font size before
    QTest::addColumn<double>("expected"); // after
    QTest::addColumn<bool>("closesPanel");

    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << 13.0 << 14.0 << false;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << 13.0 << 14.0 << false;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << 13.0 << 12.0 << false;
    // Starts from 20 so that a reset to 13 cannot be mistaken for a step of one, as the keys above
    // make.
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << 20.0 << 13.0 << false;
    QTest::newRow("Ctrl+W closes the panel, not the window") << int(Qt::Key_W) << 13.0 << 13.0 << true;
}

void TestProjectWindow::panelTakesTheApplicationKeys()
{
    QFETCH(int, key);
    QFETCH(double, size);
    QFETCH(double, expected);
    QFETCH(bool, closesPanel);

    std::unique_ptr<AppSession> session = makeSession(m_base + "/one");
    // Sets the starting size on the project before the window is built, so the expected value
    // follows from the row and not from the default size.
    session->project()->setConfiguration(AppConfiguration(size, DiffLayoutMode::unified));
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QMainWindow *window = controller.projectWindow();
    QTRY_VERIFY(window->isActiveWindow());

    // The panel floats over the review as the explorer's does: a window of its own.
    ExplorerPanelController panel(controller.rootView());
    QSignalSpy closed(&panel, &ExplorerPanelController::closed);
    auto *content = new QLineEdit;
    panel.present(content, "a.ts");
    // From here on the panel is the active window in place of the project window, so the key has
    // to take effect without going to the window that owns the menus.
    QVERIFY(QTest::qWaitForWindowActive(panel.panel()));
    content->setFocus();
    QTRY_VERIFY(content->hasFocus());

    QTest::keyClick(content, Qt::Key(key), Qt::ControlModifier);
    // The key is typed into a line edit inside the panel, yet it is the project's own font size
    // that has to change.
    QCOMPARE(session->project()->configuration().fontSize, expected);
    // Ctrl+W must close the panel and send one closed signal; the other keys must leave it open.
    // In all cases the project window stays.
    QCOMPARE(panel.isVisible(), !closesPanel);
    QCOMPARE(closed.count(), closesPanel ? 1 : 0);
    QVERIFY(window->isVisible());
    QCOMPARE(controller.projectWindow(), window);
}

void TestProjectWindow::lifecycleFromStartToQuit()
{
    // As the application starts: the window comes on the next turn of the event loop; closing it,
    // the last window, quits.
    std::unique_ptr<AppSession> session = makeSession(m_base + "/one");
    ProjectWindowController controller(*session, reviewFactory());
    AppDelegate delegate(controller);
    // A zero timer fires once the event loop runs, so the window is opened inside exec() below and
    // not here.
    QTimer::singleShot(0, &controller, &ProjectWindowController::openProjectWindowIfNeeded);
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        // Looks every 20 milliseconds and closes the window once it is active. Afterwards the
        // controller has no window, so later ticks do nothing.
        if (QMainWindow *window = controller.projectWindow(); window && window->isActiveWindow())
            window->close();
    });
    watch.start();
    // If nothing quits within 20 seconds, exit code 1 makes the comparison with 0 below fail.
    QTimer::singleShot(20'000, qApp, [] { QCoreApplication::exit(1); }); // never hang

    QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: project window closing");
    QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: last window closed — terminating");
    // The count of zero windows states an order: the project window must be gone by the time the
    // application ends.
    QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: applicationWillTerminate (windows=0)");
    // Returns when closing the window has led to a quit; the code 0 tells this apart from the time
    // limit above.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!controller.projectWindow());
}

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
