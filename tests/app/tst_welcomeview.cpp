// The welcome view: the open-folder action, the recent projects and the command-line card in every
// installer state.
#include "shell/cliinstaller.h"
#include "shell/recentprojectslist.h"
#include "shell/welcomeview.h"
#include "theme/palette.h"

#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

using State = CLIInstaller::State;
using ProcessOutcome = CLIInstaller::ProcessOutcome;

// A test makes a real CLIInstaller over files in a temporary folder, then a WelcomeView on that
// installer, and compares what the view shows with the installer's state. Instead of asking for
// administrator rights, the installer calls a runner that counts its calls, waits for m_release
// and returns m_privilegedOutcome. That runner works on another thread and reads this object's
// members, so they must stay valid until cleanup() has seen it finish.
class TestWelcomeView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installerCardFollowsTheState_data();
    void installerCardFollowsTheState();
    void installButtonInstalls();
    void tryAgainRefreshesFirst();
    void openProjectButtonAndShortcut();
    void recentProjectsOpenWithAClickOrTheKeyboard_data();
    void recentProjectsOpenWithAClickOrTheKeyboard();
    void goneRecentProjectsAreDimmed();

private:
    // The setup names a state of the disk. A name without a branch, such as "nothing", leaves the
    // tool in place and the destination free. The installer comes back already refreshed.
    std::unique_ptr<CLIInstaller> makeInstaller(const QString &setup);
    QWidget *control(WelcomeView &view, const char *objectName) const;

    // Replaced for each test and each data row, so links and files left by one row can't change
    // the state that the next one finds.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_tool;
    QString m_destination;
    // The privileged path of these tests: it holds the installation until released, then answers.
    std::atomic<bool> m_release{true};
    // Counted on the runner's thread and read on the test's, hence atomic. The count tells a retry
    // that ran the installation from one that the refresh stopped.
    std::atomic<int> m_privilegedRuns{0};
    // Not atomic: change it only while no run is under way, as tryAgainRefreshesFirst() does once
    // the failed state has come.
    ProcessOutcome m_privilegedOutcome;
};

void TestWelcomeView::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_tool = m_root->filePath("app/cendry-cli");
    QVERIFY(writeFile(m_tool, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(m_tool, QFile::permissions(m_tool) | QFile::ExeOwner));
    // This folder exists, so an installation to bin/cendry can write there itself; the
    // "privileged" setup aims at a folder that is not made.
    QVERIFY(QDir().mkpath(m_root->filePath("bin")));
    m_destination = m_root->filePath("bin/cendry");
    m_release = true;
    m_privilegedRuns = 0;
    // The default answer is a failure. Its text ends in a newline that the card must not show:
    // "Not authorized\n" is expected as "Not authorized".
    m_privilegedOutcome = ProcessOutcome{true, {}, 1, "Not authorized\n"};
}

void TestWelcomeView::cleanup()
{
    m_release = true; // never leave an installation waiting
    // The release has to come first, as a runner still looping on m_release would keep this wait
    // from ending. The "installing" row ends with its runner held like that. After the wait, no
    // runner reads members that init() is about to reset.
    QThreadPool::globalInstance()->waitForDone();
}

std::unique_ptr<CLIInstaller> TestWelcomeView::makeInstaller(const QString &setup)
{
    CLIInstaller::Options options;
    options.toolPath = m_tool;
    options.destination = m_destination;
    // The arguments are ignored and nothing is written to disk. The count goes up before the wait,
    // so a run that is being held is counted too.
    options.privilegedRunner = [this](const QString &, const QStringList &) {
        ++m_privilegedRuns;
        while (!m_release)
            QThread::msleep(5);
        return m_privilegedOutcome;
    };
    if (setup == "missing tool") {
        QFile::remove(m_tool);
    } else if (setup == "other command") { // a link to another copy: only a link is ever replaced
        writeFile(m_root->filePath("Other/cendry-cli"), "#!/bin/sh\n");
        QFile::link(m_root->filePath("Other/cendry-cli"), m_destination);
    } else if (setup == "installed") {
        QFile::link(m_tool, m_destination);
    } else if (setup == "privileged") { // a folder that does not exist yet needs administrator rights
        options.destination = m_root->filePath("missing/bin/cendry");
    }

    // Made after the files are arranged, because refresh() takes the state from what is on the
    // disk at that moment.
    auto installer = std::make_unique<CLIInstaller>(options);
    installer->refresh();
    return installer;
}

QWidget *TestWelcomeView::control(WelcomeView &view, const char *objectName) const
{
    return view.findChild<QWidget *>(QLatin1String(objectName));
}

void TestWelcomeView::installerCardFollowsTheState_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("startInstall"); // and leave it running, or let it fail
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("detailIsRed");
    QTest::addColumn<QString>("button"); // empty: no button
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("indicator"); // "progress", "installed" or empty

    // The expected texts name /usr/local/bin although the installer here aims at a temporary
    // folder: they are fixed wording and don't follow options.destination.
    QTest::newRow("available")
        << "nothing" << false
        << "Install the cendry command in /usr/local/bin so it’s available from any project." << false
        << "Install CLI"
        << "install-cendry-cli"
        << "";
    QTest::newRow("available, existing command")
        << "other command" << false << "Replace the existing /usr/local/bin/cendry command with this copy."
        << false << "Replace CLI"
        << "install-cendry-cli"
        << "";
    QTest::newRow("installed") << "installed" << false << "The cendry command is installed and ready to use."
                               << false << ""
                               << ""
                               << "installed";
    QTest::newRow("unavailable") << "missing tool" << false
                                 << "The command line tool is not included in this build of Cendry." << false
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("installing") << "privileged" << true << "Installing /usr/local/bin/cendry…" << false << ""
                                << ""
                                << "progress";
    // makeInstaller() knows no setup called "failed"; the test turns it into "privileged" and lets
    // the runner answer. The empty buttonName is compared as well: unlike the install button, Try
    // Again must carry no object name.
    QTest::newRow("failed") << "failed" << true << "Not authorized" << true << "Try Again"
                            << ""
                            << "";
}

void TestWelcomeView::installerCardFollowsTheState()
{
    QFETCH(QString, setup);
    QFETCH(bool, startInstall);
    QFETCH(QString, detail);
    QFETCH(bool, detailIsRed);
    QFETCH(QString, button);
    QFETCH(QString, buttonName);
    QFETCH(QString, indicator);

    std::unique_ptr<CLIInstaller> installer = makeInstaller(setup == "failed" ? "privileged" : setup);
    WelcomeView view(installer.get());
    view.resize(1060, 720);
    view.show();
    if (startInstall) {
        // For "installing" the runner is held, so the state can't move on while the card is
        // checked. No wait follows install() there, so the new state must have reached the view by
        // the time the call returns. For "failed" the runner answers at once and the test waits
        // for the result.
        m_release = setup == "failed";
        installer->install();
        if (setup == "failed")
            QTRY_COMPARE(installer->state().kind, State::Kind::failed);
    }

    QCOMPARE(view.installerDetail()->text(), detail);
    // The expected colour is looked up for the view's own appearance, so the check doesn't depend
    // on the desktop being light or dark.
    const Palette::Appearance appearance = Palette::appearance(view.palette());
    QCOMPARE(
        view.installerDetail()->palette().color(QPalette::WindowText),
        Palette::textColor(detailIsRed ? Palette::Color::red : Palette::Color::secondaryLabel, appearance));
    QCOMPARE(view.installerButton()->isVisible(), !button.isEmpty());
    if (!button.isEmpty()) {
        QCOMPARE(view.installerButton()->text(), button);
        QCOMPARE(view.installerButton()->objectName(), buttonName);
    }
    QCOMPARE(control(view, "welcome-cli-progress")->isVisible(), indicator == "progress");
    QCOMPARE(control(view, "welcome-cli-installed")->isVisible(), indicator == "installed");

    // The parts that never change.
    QCOMPARE(view.findChild<QLabel *>("welcome-cli-command")->text(), QStringLiteral("cendry ."));
    QVERIFY(view.findChild<QLabel *>("welcome-cli-command")->textInteractionFlags()
            & Qt::TextSelectableByMouse);
    QCOMPARE(view.openButton()->text(), QStringLiteral("Open Project Folder…"));
    QCOMPARE(view.openButton()->objectName(), QStringLiteral("welcome-open-project"));
}

void TestWelcomeView::installButtonInstalls()
{
    // The destination starts as a link to Other/cendry-cli, in a folder that can be written. The
    // click must replace that link, and the last check reads its target to tell this copy from the
    // other one.
    std::unique_ptr<CLIInstaller> installer = makeInstaller("other command");
    WelcomeView view(installer.get());
    view.show();
    QTest::mouseClick(view.installerButton(), Qt::LeftButton);
    QTRY_COMPARE(installer->state(), State::installed());
    QCOMPARE(view.installerDetail()->text(),
             QStringLiteral("The cendry command is installed and ready to use."));
    QVERIFY(control(view, "welcome-cli-installed")->isVisible());
    QVERIFY(!view.installerButton()->isVisible());
    QCOMPARE(QFile::symLinkTarget(m_destination), m_tool);
}

void TestWelcomeView::tryAgainRefreshesFirst()
{
    std::unique_ptr<CLIInstaller> installer = makeInstaller("privileged");
    WelcomeView view(installer.get());
    view.show();
    installer->install();
    QTRY_COMPARE(installer->state().kind, State::Kind::failed);
    // The run count through this test: 1 here, still 1 after the click that finds no tool, 2 after
    // the direct install() and 3 after the last retry.
    QCOMPARE(m_privilegedRuns.load(), 1);

    // Meanwhile the tool went away: the retry's refresh finds it unavailable and installs nothing.
    QVERIFY(QFile::remove(m_tool));
    QTest::mouseClick(view.installerButton(), Qt::LeftButton);
    // Compared without waiting: the refresh must be complete when the click returns.
    QCOMPARE(installer->state(),
             State::unavailable("The command line tool is not included in this build of Cendry."));
    QVERIFY(!view.installerButton()->isVisible());

    // With the tool back, a failure and a retry run the installation again.
    QVERIFY(writeFile(m_tool, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(m_tool, QFile::permissions(m_tool) | QFile::ExeOwner));
    installer->refresh();
    installer->install();
    QTRY_COMPARE(installer->state().kind, State::Kind::failed);
    // The state is already failed, so waiting for that kind alone would pass before the retry ran.
    // A new outcome brings another message, and its arrival proves that the retry took place: the
    // value 2 with no text is reported as a cancellation.
    m_privilegedOutcome = ProcessOutcome{true, {}, 2, {}};
    QTest::mouseClick(view.installerButton(), Qt::LeftButton);
    QTRY_COMPARE(installer->state(), State::failed("Administrator authorization was cancelled."));
    QCOMPARE(m_privilegedRuns.load(), 3);
}

void TestWelcomeView::openProjectButtonAndShortcut()
{
    std::unique_ptr<CLIInstaller> installer = makeInstaller("nothing");
    WelcomeView view(installer.get());
    QSignalSpy open(&view, &WelcomeView::openProjectRequested);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    QCOMPARE(open.count(), 1);
    QTest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(open.count(), 2); // the shortcut animates a click first
}

void TestWelcomeView::recentProjectsOpenWithAClickOrTheKeyboard_data()
{
    // From the open button's keyboard focus, the keys pressed; or a click on a row.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("clickedRow"); // -1: none
    QTest::addColumn<int>("chosenRow");

    // Tab puts the list on row 0, so two Downs lead to row 2, and End to row 3, the last of four.
    // Down from the button also enters at row 0, so a second Down gives row 1. A chosenRow of -1
    // stands for the folder chooser.
    QTest::newRow("a click on a row") << QList<int>() << 1 << 1;
    QTest::newRow("Tab to the list, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << -1 << 0;
    QTest::newRow("Tab, Down, Down, Return")
        << QList<int>{Qt::Key_Tab, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << -1 << 2;
    QTest::newRow("Tab, End, keypad Enter") << QList<int>{Qt::Key_Tab, Qt::Key_End, Qt::Key_Enter} << -1 << 3;
    QTest::newRow("Down from the open button, Down, Return")
        << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << -1 << 1;
    // Up from the first row goes back to the open button, whose Return opens the folder chooser.
    QTest::newRow("Down, Up, Return") << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << -1 << -1;
}

void TestWelcomeView::recentProjectsOpenWithAClickOrTheKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, clickedRow);
    QFETCH(int, chosenRow);

    QStringList folders;
    for (const char *name : {"alpha", "beta", "gamma", "delta"}) {
        folders << m_root->filePath(QLatin1String(name));
        QVERIFY(QDir().mkpath(folders.last()));
    }
    std::unique_ptr<CLIInstaller> installer = makeInstaller("nothing");
    WelcomeView view(installer.get());
    view.setRecentProjects(folders);
    view.resize(1100, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    RecentProjectsList *list = view.recentProjectsList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->folders(), folders);
    QCOMPARE(list->height(), list->rowHeight() * int(folders.size())); // every row, no scrolling
    QSignalSpy chosen(&view, &WelcomeView::recentProjectChosen);
    QSignalSpy chooser(&view, &WelcomeView::openProjectRequested);

    if (clickedRow >= 0) {
        const QRect row = list->visualItemRect(list->item(clickedRow));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    } else {
        view.openButton()->setFocus(Qt::TabFocusReason);
        // The focus widget is asked for again before each key, since Tab and the arrows can move
        // the focus between the button and the list.
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    if (chosenRow < 0) {
        QVERIFY(chosen.isEmpty());
        QTRY_COMPARE(chooser.count(), 1);
        QCOMPARE(QApplication::focusWidget(), view.openButton());
        return;
    }
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toString(), folders.at(chosenRow));
    QVERIFY(chooser.isEmpty());
}

void TestWelcomeView::goneRecentProjectsAreDimmed()
{
    const QString kept = m_root->filePath("kept");
    const QString gone = m_root->filePath("gone");
    const QString file = m_root->filePath("a file");
    QVERIFY(QDir().mkpath(kept));
    QVERIFY(writeFile(file, "not a folder\n"));
    std::unique_ptr<CLIInstaller> installer = makeInstaller("nothing");
    WelcomeView view(installer.get());
    view.show();
    // Without recent projects there is no section.
    QVERIFY(!view.recentProjectsList()->isVisibleTo(&view));

    view.setRecentProjects({gone, kept, file});
    RecentProjectsList *list = view.recentProjectsList();
    QVERIFY(list->isVisibleTo(&view));
    // Whether a folder exists becomes known some time after setRecentProjects(), hence the wait.
    // The answer for the plain file must be there by then too, since the next line doesn't wait: a
    // path that exists but is no folder counts as missing.
    QTRY_VERIFY(list->isMissing(gone));
    QVERIFY(list->isMissing(file));
    QVERIFY(!list->isMissing(kept));
    QVERIFY(list->item(0)->toolTip().contains(QStringLiteral("not found")));
    QCOMPARE(list->item(1)->toolTip(), QStringLiteral("Open %1").arg(kept));

    // Told that one was gone, the view says so under the list.
    QVERIFY(!view.recentProjectsNotice()->isVisibleTo(&view));
    view.showRecentProjectGone(gone);
    QVERIFY(view.recentProjectsNotice()->isVisibleTo(&view));
    QCOMPARE(
        view.recentProjectsNotice()->text(),
        QStringLiteral("The folder %1 no longer exists, so it was removed from Recent Projects.").arg(gone));
    view.setRecentProjects({kept});
    QVERIFY(!list->isMissing(kept));
    QCOMPARE(list->folders(), QStringList{kept});
}

QTEST_MAIN(TestWelcomeView)
#include "tst_welcomeview.moc"
