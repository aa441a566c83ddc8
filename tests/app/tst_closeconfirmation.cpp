// Closing the project window or quitting while the user's writing would be lost: a comment still in
// the composer, or comments that could not be saved. The user is asked, from every close and quit
// the user makes; a quit made by the program (as on a signal) never waits on a question.
#include "comments/commentsavequeue.h"
#include "comments/reviewcommentscontroller.h"
#include "shell/appcommands.h"
#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/cliinstaller.h"
#include "shell/closeconfirmation.h"
#include "shell/projectwindowcontroller.h"

#include "testfiles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Question = CloseConfirmation::Question;
using Ending = CloseConfirmation::Ending;

namespace {

// What the user leaves behind when closing.
enum class Work { nothing, blankDraft, draft, unsaved, unsavedThenFixed, draftAndUnsaved };
// How the user ends: the Close Window key, the title bar's close button, the Quit key.
enum class Way { closeKey, closeButton, quitKey };

CommentDraft sampleDraft()
{
    return CommentDraft{QStringLiteral("src/main.cpp"), ReviewComment::Origin::diff, 3, 5,
                        QStringLiteral("x")};
}

} // namespace

// The data table keeps both enums in typed columns, which need them registered as metatypes. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace that holds the
// enums.
Q_DECLARE_METATYPE(Work)
Q_DECLARE_METATYPE(Way)

class TestCloseConfirmation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function, and again for each data
    // row, so every row starts with its own folder and settings.
    void init();
    void cleanup();
    void userClosesAndQuitsAsk_data();
    void userClosesAndQuitsAsk();
    void aQuitByTheProgramAsksNothing();
    void questionTexts();
    void messageBoxAnswersFromTheKeyboard_data();
    void messageBoxAnswersFromTheKeyboard();

private:
    std::unique_ptr<AppSession> makeSession();
    AppRootView::ReviewFactory reviewFactory();
    // Its checks return from prepare() alone when they fail, so a caller that must not go on has
    // to ask QTest::currentTestFailed() afterwards.
    void prepare(Work work);
    // The comments of the review the window shows.
    QPointer<ReviewCommentsController> m_comments;
    // Declared before the settings, whose file lies inside it, so that on destruction the settings
    // go first and the folder after them.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QSettings> m_settings;
};

void TestCloseConfirmation::init()
{
    // Otherwise closing the last window could itself end the event loop, and a zero from exec()
    // would no longer show that a quit went through.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The queue is reached through static calls, so what it remembers is shared by all rows; a
    // save that failed in one row must not raise a question in the next.
    CommentSaveQueue::forgetUnsavedForTesting();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // An ini file in the temporary folder keeps the test away from the settings of the user who
    // runs it.
    m_settings = std::make_unique<QSettings>(m_root->filePath("defaults.ini"), QSettings::IniFormat);
    QVERIFY(QDir().mkpath(m_root->filePath("project")));
}

void TestCloseConfirmation::cleanup()
{
    // Pending saves are finished first and forgotten second: a save that fails during the flush
    // could otherwise leave its comments to the next row.
    ReviewCommentsController::flushPendingSaves();
    CommentSaveQueue::forgetUnsavedForTesting();
}

std::unique_ptr<AppSession> TestCloseConfirmation::makeSession()
{
    // Both paths lie in the temporary folder, so nothing outside it is named as a tool or as the
    // place to install one.
    CLIInstaller::Options options;
    options.toolPath = m_root->filePath("no-tool");
    options.destination = m_root->filePath("bin/cendry");
    return std::make_unique<AppSession>(*m_settings, new CLIInstaller(options), m_root->filePath("project"));
}

AppRootView::ReviewFactory TestCloseConfirmation::reviewFactory()
{
    // The controller is a child of the review widget and dies with it, which also clears
    // m_comments. The tests reach the comments of the window under test through that pointer, so
    // it is null until the window has called this factory.
    return [this](AppState &, QWidget *parent) -> QWidget * {
        auto *review = new QWidget(parent);
        m_comments = new ReviewCommentsController(review);
        return review;
    };
}

void TestCloseConfirmation::prepare(Work work)
{
    // The failed save comes before the open draft: committing uses up the composer, so for
    // draftAndUnsaved the second draft can only be begun once the first has become a comment.
    if (work == Work::unsaved || work == Work::unsavedThenFixed || work == Work::draftAndUnsaved) {
        // Running as root, a read-only folder would not stop the save: a file stands where the
        // store's folder should be.
        const QString blocker = m_root->filePath("blocker");
        QVERIFY(writeFile(blocker, "a file where the store's folder should be"));
        // The store's folder is "blocker/store", which cannot be created while "blocker" is a
        // plain file.
        m_comments->configurePersistence(
            ReviewCommentStore(m_root->filePath("project"), QStringLiteral("main"), blocker + "/store"));
        const CommentDraft draft{QStringLiteral("a.cpp"), ReviewComment::Origin::diff, 1, 1,
                                 QStringLiteral("a")};
        m_comments->beginDraft(draft);
        m_comments->setDraftText(QStringLiteral("unsaved"));
        QVERIFY(m_comments->commitDraft());
        // The failure is reported some time after the commit, hence the waiting compare. It must
        // also be seen before the blocker is removed for unsavedThenFixed, or the first save might
        // succeed and no retry would be tested.
        QTRY_COMPARE(m_comments->saveFailure(), blocker + " is not a folder");
        if (work == Work::unsavedThenFixed)
            QVERIFY(QFile::remove(blocker));
    }
    if (work == Work::blankDraft || work == Work::draft || work == Work::draftAndUnsaved) {
        m_comments->beginDraft(sampleDraft());
        // Text of spaces and line breaks alone counts as nothing to lose; the table expects no
        // question for it.
        m_comments->setDraftText(work == Work::blankDraft ? QStringLiteral(" \n ")
                                                          : QStringLiteral("Rename it."));
    }
}

void TestCloseConfirmation::userClosesAndQuitsAsk_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<Work>("work");
    // Rows that expect no question still answer false, so a question asked by mistake would also
    // keep the window open and show up in the result.
    QTest::addColumn<bool>("answer");       // what every question is answered
    QTest::addColumn<QStringList>("asked"); // the questions' texts, in order
    QTest::addColumn<bool>("ends");         // the window closes, or the application quits

    const QString draft = QStringLiteral("Discard the comment you are writing?");
    const QString quitUnsaved = QStringLiteral("Quit without saving your comments?");
    const QString closeUnsaved = QStringLiteral("Close without saving your comments?");
    const struct {
        const char *name;
        Way way;
        QString unsaved;
    } ways[] = {{"Ctrl+W", Way::closeKey, closeUnsaved},
                {"close button", Way::closeButton, closeUnsaved},
                {"Ctrl+Q", Way::quitKey, quitUnsaved}};
    // Three ways of ending times eight kinds of work gives 24 rows. The ways differ only in the
    // wording for unsaved comments: two close the window, one quits.
    for (const auto &way : ways) {
        // Returns the new row so that its values can be streamed in column order. A name comes out
        // as "Ctrl+W, a blank draft".
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s, %s", way.name, what);
        };
        row("nothing to lose") << way.way << Work::nothing << false << QStringList() << true;
        row("a blank draft") << way.way << Work::blankDraft << false << QStringList() << true;
        row("a draft, discarded") << way.way << Work::draft << true << QStringList{draft} << true;
        row("a draft, kept writing") << way.way << Work::draft << false << QStringList{draft} << false;
        row("unsaved comments, ending anyway")
            << way.way << Work::unsaved << true << QStringList{way.unsaved} << true;
        row("unsaved comments, staying")
            << way.way << Work::unsaved << false << QStringList{way.unsaved} << false;
        // The blocker is gone by the time the user ends, so the save tried again then succeeds and
        // there is nothing to ask.
        row("unsaved comments saved on the retry")
            << way.way << Work::unsavedThenFixed << false << QStringList() << true;
        // Two questions come one after the other, the draft first; the second is reached only
        // because the first was answered with yes.
        row("both, ending anyway") << way.way << Work::draftAndUnsaved << true
                                   << QStringList{draft, way.unsaved} << true;
    }
}

void TestCloseConfirmation::userClosesAndQuitsAsk()
{
    QFETCH(Way, way);
    QFETCH(Work, work);
    QFETCH(bool, answer);
    QFETCH(QStringList, asked);
    QFETCH(bool, ends);

    // Declared before the controller that is built on it, so it is destroyed after it.
    std::unique_ptr<AppSession> session = makeSession();
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    // A guarded pointer, since a close that goes through destroys the window while the test still
    // holds this.
    QPointer<QMainWindow> window = controller.projectWindow();
    // Shortcuts reach only the active window, so a key sent earlier would do nothing.
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(m_comments);
    prepare(work);
    if (QTest::currentTestFailed())
        return;

    QStringList questions;
    // Stands in for the message box and answers at once, so no modal loop runs and the order of
    // the questions can be recorded.
    controller.closeConfirmation().setAsk([&](QWidget *over, const Question &question) {
        // QCOMPARE leaves its function with a plain return, which a lambda returning bool does not
        // allow. The inner lambda takes that return; a mismatch is still recorded as a failure.
        [&] { QCOMPARE(over, window.data()); }();
        questions << question.text;
        return answer;
    });
    // Qt Test also fails a row when an announced message does not come, so this checks that the
    // window really closes. The Quit key announces it just before the event loop starts.
    if (ends && way != Way::quitKey)
        QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: project window closing");

    bool quit = false;
    QTimer stayed;
    switch (way) {
    case Way::closeKey:
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        break;
    case Way::closeButton: {
        // What the window system sends when the title bar's button is pressed.
        QCloseEvent close;
        // Sent to the native window's object instead of calling close() on the widget, so the
        // request takes the path of a real title bar click. sendEvent() delivers at once and does
        // not own the event, so it can live on the stack.
        QCoreApplication::sendEvent(window->windowHandle(), &close);
        break;
    }
    case Way::quitKey:
        // The key is pressed from inside the running loop: a quit asked for before exec() would
        // not end it.
        QTimer::singleShot(0, window, [&] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        // Staying leaves the event loop running: the test ends it once the question was answered.
        stayed.setSingleShot(true);
        // Code 1 tells staying apart from a quit, which ends the loop with 0.
        connect(&stayed, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        stayed.start(500);
        if (ends)
            QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: project window closing");
        quit = QCoreApplication::exec() == 0;
        break;
    }

    QCOMPARE(questions, asked);
    if (way == Way::quitKey)
        QCOMPARE(quit, ends);
    // The controller gives up its window exactly when the ending went through, whichever way it
    // was asked for.
    QCOMPARE(!controller.projectWindow(), ends);
    if (!ends) {
        QVERIFY(window && window->isVisible());
        // What the user wrote is all still there.
        if (work == Work::draft)
            QCOMPARE(m_comments->draftText(), QStringLiteral("Rename it."));
        // A comment that could not be saved stays in the list after the user chose to stay.
        if (work == Work::unsaved)
            QCOMPARE(m_comments->comments().size(), 1);
    }
}

// A quit from a signal or the session's end comes as the program's own quit: it closes the window
// without a question, however much would be lost.
void TestCloseConfirmation::aQuitByTheProgramAsksNothing()
{
    std::unique_ptr<AppSession> session = makeSession();
    ProjectWindowController controller(*session, reviewFactory());
    controller.openProjectWindowIfNeeded();
    QPointer<QMainWindow> window = controller.projectWindow();
    QTRY_VERIFY(window->isActiveWindow());
    prepare(Work::draftAndUnsaved);
    // Both kinds of loss are prepared, and the answer would be to stay, so a single question would
    // be counted and could hold up the quit.
    int questions = 0;
    controller.closeConfirmation().setAsk([&](QWidget *, const Question &) {
        ++questions;
        return false;
    });
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer hung; // never hang
    hung.setSingleShot(true);
    // Ends a stuck loop with 1, which the compare with 0 below turns into a failure.
    connect(&hung, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    hung.start(5000);
    QTest::ignoreMessage(QtInfoMsg, "Vantrel lifecycle: project window closing");
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(questions, 0);
    QVERIFY(!controller.projectWindow());
}

void TestCloseConfirmation::questionTexts()
{
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(
        CloseConfirmation::draftQuestion(sampleDraft()),
        (Question{"Discard the comment you are writing?",
                  "Your comment on main.cpp · lines 3–5 hasn’t been added yet.", "Discard", "Keep Writing"}));
    // The reason is set into the sentence as given and the full stop added after it. The kind of
    // ending changes the headline, the last clause and both button labels.
    QCOMPARE(
        CloseConfirmation::unsavedQuestion("/data/Vantrel is not a folder", Ending::quitting),
        (Question{"Quit without saving your comments?",
                  "Couldn’t save comments — /data/Vantrel is not a folder. They are lost if you quit now.",
                  "Quit Anyway", "Don’t Quit"}));
    QCOMPARE(
        CloseConfirmation::unsavedQuestion("/data/Vantrel is not a folder", Ending::closingWindow),
        (Question{"Close without saving your comments?",
                  "Couldn’t save comments — /data/Vantrel is not a folder. They are lost if you close the "
                  "window now.",
                  "Close Anyway", "Don’t Close"}));
}

void TestCloseConfirmation::messageBoxAnswersFromTheKeyboard_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("proceeds");
    // Return must not lose anything: the button that stays is the one it presses, and going ahead
    // takes a deliberate move to the other.
    QTest::newRow("Return stays") << QList<int>{Qt::Key_Return} << false;
    QTest::newRow("Escape stays") << QList<int>{Qt::Key_Escape} << false;
    QTest::newRow("Tab to the other button, then Space, goes ahead")
        << QList<int>{Qt::Key_Tab, Qt::Key_Space} << true;
}

void TestCloseConfirmation::messageBoxAnswersFromTheKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, proceeds);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList buttons;
    // askWithMessageBox() blocks until the box is answered, so the keys are scheduled beforehand
    // and sent from within the box's own event loop.
    QTimer::singleShot(0, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        box->activateWindow(); // the offscreen platform does not activate a new dialog by itself
        if (!QTest::qWaitFor([box] { return box->isActiveWindow(); }))
            return;
        // The labels are read before any key is sent, as a key may close the box, and sorted so
        // that the order of the buttons does not matter.
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        buttons.sort();
        // The focus is looked up again for each key: after Tab, Space has to go to the button that
        // now has it.
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key(key));
    });
    // Tied to the window, so the call is dropped when the test ends sooner and the window is gone.
    QTimer::singleShot(5000, &window, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close(); // never hang
    });
    const bool answer =
        CloseConfirmation::askWithMessageBox(&window, CloseConfirmation::draftQuestion(sampleDraft()));
    QCOMPARE(buttons, (QStringList{"Discard", "Keep Writing"}));
    QCOMPARE(answer, proceeds);
}

QTEST_MAIN(TestCloseConfirmation)
#include "tst_closeconfirmation.moc"
