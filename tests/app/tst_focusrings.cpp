// Every control the keyboard reaches shows it: Tab onto it and its pixels change, in a ring that
// stands out at 3:1 or better from what was there before, in the light and the dark appearance.
#include "background/viewstatesavequeue.h"
#include "comments/commentdraft.h"
#include "comments/reviewcommentscontroller.h"
#include "review/contentpaneview.h"
#include "review/loading/viewstatesaver.h"
#include "review/rootview.h"
#include "reviewwindowharness.h"
#include "shell/appsession.h"
#include "shell/cliinstaller.h"
#include "shell/welcomeview.h"
#include "testfiles.h"
#include "theme/contrast.h"
#include "theme/focusring.h"
#include "theme/palette.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReviewWindowHarness;

// Both windows are built once and shared by all the rows, so a row has to leave them as it found
// them. A row moves the focus with Tab until the control has it, takes a picture just before and
// just after the last press, and counts the pixels that changed strongly enough.
class TestFocusRings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabShowsTheRing_data();
    void tabShowsTheRing();

private:
    QWidget *window(const QString &name) const;

    QTemporaryDir m_folder;
    ScratchRepository m_repository;
    // Order matters from here down: the session refers to the settings, the review to the
    // session's project, and the welcome view to the installer. Members are destroyed in reverse,
    // so each user goes before what it uses.
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<AppSession> m_session;
    std::unique_ptr<RootView> m_review;
    std::unique_ptr<CLIInstaller> m_installer;
    std::unique_ptr<WelcomeView> m_welcome;
};

void TestFocusRings::initTestCase()
{
    ScratchRepository::isolateGitConfiguration();
    QVERIFY(m_folder.isValid());
    qputenv("XDG_DATA_HOME", m_folder.filePath("data").toUtf8());
    makeReview(m_repository);

    // The review with a comment, so that the comments pane has its buttons and cards.
    m_defaults = std::make_unique<QSettings>(m_folder.filePath("defaults.ini"), QSettings::IniFormat);
    m_session = std::make_unique<AppSession>(*m_defaults, m_repository.path());
    m_review = std::make_unique<RootView>(*m_session->project());
    m_review->resize(1100, 600);
    m_review->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_review.get()));
    ContentPaneView *pane = m_review->pane();
    // The review loads after the window is shown; the comment needs the file to be there.
    QVERIFY(QTest::qWaitFor(
        [&] { return showsDocument(pane->codeArea()->mainView(), pane->state().document()); }, 20'000));
    pane->comments().beginDraft(CommentDraft{"a.txt", ReviewComment::Origin::diff, 10, 10, "changed"});
    pane->comments().setDraftText(QStringLiteral("Say why"));
    QVERIFY(pane->comments().commitDraft());
    // Clicked only while the panel is closed: the button toggles, so a click on an open panel
    // would hide the controls under test.
    if (!pane->showsCommentsPanel())
        m_review->findChild<QAbstractButton *>(QStringLiteral("comments-panel-toggle"))->click();
    QTRY_VERIFY(pane->showsCommentsPanel());
    QTRY_VERIFY(m_review->findChild<QWidget *>(QStringLiteral("copy-comments-button"))->isVisible());

    // The welcome view with a recent project and the command-line card's button.
    CLIInstaller::Options options;
    options.toolPath = m_folder.filePath("app/cendry-cli");
    QVERIFY(writeFile(options.toolPath, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(options.toolPath, QFile::permissions(options.toolPath) | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(m_folder.filePath("bin")));
    options.destination = m_folder.filePath("bin/cendry");
    m_installer = std::make_unique<CLIInstaller>(options);
    m_installer->refresh();
    m_welcome = std::make_unique<WelcomeView>(m_installer.get());
    m_welcome->setRecentProjects({m_repository.path()});
    m_welcome->resize(1100, 600);
    m_welcome->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_welcome.get()));
    QTRY_VERIFY(m_welcome->installerButton()->isVisible());
}

void TestFocusRings::cleanupTestCase()
{
    // The windows go first, so that saves started by closing them are among those waited for.
    m_welcome.reset();
    m_review.reset();
    ViewStateSaveQueue::waitForPendingSaves();
    ReviewCommentsController::flushPendingSaves();
}

QWidget *TestFocusRings::window(const QString &name) const
{
    // The cast gives both branches a common type, since the two pointers are to unrelated widget
    // classes. Any name but "welcome" means the review.
    return name == "welcome" ? static_cast<QWidget *>(m_welcome.get()) : m_review.get();
}

void TestFocusRings::tabShowsTheRing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control"); // its object name
    QTest::addColumn<bool>("dark");

    const QList<std::pair<const char *, const char *>> controls{
        {"welcome", "welcome-open-project"}, {"welcome", "welcome-recent-projects"},
        {"welcome", "install-cendry-cli"},   {"review", "comments-panel-toggle"},
        {"review", "jump-previous-change"},  {"review", "jump-next-change"},
        {"review", "commit-scope-picker"},   {"review", "diff-layout-split"},
        {"review", "diff-layout-unified"},   {"review", "copy-comments-button"},
        {"review", "clear-comments-button"}, {"review", "clear-comments-confirm"},
        {"review", "comments-list"},         {"review", "reviewed-checkbox-a.txt"},
        {"review", "open-file-button"},
    };
    // 15 controls in two appearances make 30 rows.
    for (const bool dark : {false, true}) {
        for (const auto &[window, control] : controls)
            QTest::addRow("%s, %s", control, dark ? "dark" : "light") << window << control << dark;
    }
}

void TestFocusRings::tabShowsTheRing()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, dark);

    QWidget *shown = this->window(window);
    // Built from the application's palette, not the window's own, so the dark colours of one row
    // do not carry over into the next on the shared window.
    shown->setPalette(Palette::widgetPalette(QApplication::palette(),
                                             dark ? Palette::Appearance::dark : Palette::Appearance::light));
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    if (control == "clear-comments-confirm") {
        // The question the trash button asks, with its answers.
        auto *trash = shown->findChild<QPushButton *>(QStringLiteral("clear-comments-button"));
        trash->click();
        QTRY_VERIFY(shown->findChild<QWidget *>(control)->isVisible());
    }
    // Header bars are made ahead and kept for reuse: the one on screen.
    QWidget *target = nullptr;
    for (QWidget *candidate : shown->findChildren<QWidget *>(control)) {
        if (candidate->isVisible())
            target = candidate;
    }
    QVERIFY(target);
    QVERIFY(target->isVisible());
    // QVERIFY leaves the function when it fails, so the question is closed from a scope guard.
    // Left open, it would stand in the way of the rows that follow.
    const auto answerTheQuestion = qScopeGuard([shown] {
        if (auto *cancel = shown->findChild<QPushButton *>(QStringLiteral("clear-comments-cancel"));
            cancel && cancel->isVisible())
            cancel->click();
    });
    // A control that already has the focus shows its ring already. Moving off it first gives the
    // loop below a picture without one.
    if (target->hasFocus())
        QTest::keyClick(target, Qt::Key_Tab);

    // The control and a few pixels around it, where a ring around it is drawn.
    const QRect area = QRect(target->mapTo(shown, QPoint(0, 0)), target->size())
                           .adjusted(-5, -5, 5, 5)
                           .intersected(shown->rect());
    QImage before;
    // A guarded pointer, because handling the key could destroy the widget that had the focus.
    QPointer<QWidget> left;
    // The picture is taken anew before each press, so at the end it shows the moment just before
    // the control got the focus, and left is the widget that lost it. The limit of 40 ends the
    // search when Tab cannot reach the control.
    for (int presses = 0; presses < 40 && !target->hasFocus(); ++presses) {
        before = shown->grab(area).toImage();
        left = QApplication::focusWidget();
        // The focus may be nowhere or in the other open window; the key then goes to the window
        // under test.
        QTest::keyClick(left && left->window() == shown ? left.data() : shown, Qt::Key_Tab);
    }
    QVERIFY2(target->hasFocus(), "Tab never reached the control");
    QVERIFY(FocusRing::isShown(target));
    // Lets events that are already waiting run, so that the picture shows the ring drawn.
    QTest::qWait(0);
    const QImage after = shown->grab(area).toImage();
    // Also fails if the loop never ran, since the first picture is then empty.
    QCOMPARE(after.size(), before.size());
    if (qEnvironmentVariableIsSet("FOCUS_DEBUG")) {
        before.save("/tmp/polish/dbg-" + control + "-before.png");
        after.save("/tmp/polish/dbg-" + control + "-after.png");
    }

    // Not around the control the focus left, when it stands beside this one (its ring goes), but
    // all of this one's own edge.
    QRegion measured(area);
    const QRect targetRect(target->mapTo(shown, QPoint(0, 0)), target->size());
    if (left && left != target) {
        const QRect leftRect(left->mapTo(shown, QPoint(0, 0)), left->size());
        // With a gap of 4 pixels between the two, the old ring's 5 pixel margin covers the whole
        // gap, but the 3 pixels next to this control are kept and 1 is left out. When the two
        // overlap, as with a control inside another, nothing is taken out, or the ring itself
        // could be lost.
        if (!leftRect.intersects(targetRect))
            measured -= QRegion(leftRect.adjusted(-5, -5, 5, 5)) - QRegion(targetRect.adjusted(-3, -3, 3, 3));
    }

    // As many pixels as a line one pixel wide all around the control now differ at 3:1 or more.
    int ringPixels = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            // The picture starts at the area's corner while the region is in window coordinates,
            // so the corner is added back.
            if (!measured.contains(area.topLeft() + QPoint(x, y)))
                continue;
            const QColor was = before.pixelColor(x, y);
            const QColor is = after.pixelColor(x, y);
            // Each pixel is compared with itself before the press, not with its neighbours.
            if (Contrast::ratio(is, was) >= FocusRing::minimumRatio)
                ++ringPixels;
        }
    }
    // A control of 100 by 24 needs 2 * 124 = 248 such pixels. A faint ring, or one on a single
    // side, falls short of that.
    const int perimeter = 2 * (target->width() + target->height());
    QVERIFY2(ringPixels >= perimeter,
             qPrintable(QStringLiteral("%1 pixels changed at 3:1, fewer than the %2 of its outline")
                            .arg(ringPixels)
                            .arg(perimeter)));
}

QTEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
