// The menu commands: their titles and enabled states with and without a project and in every
// installer state, the installer item's retry, and the font-size commands with their keys.
#include "settings/fontsizes.h"
#include "shell/appcommands.h"
#include "shell/appsession.h"
#include "shell/appstate.h"
#include "shell/cliinstaller.h"

#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

using State = CLIInstaller::State;
using ProcessOutcome = CLIInstaller::ProcessOutcome;

// Each test builds a session with makeSession(), puts AppCommands over it and drives the actions
// as a user would, by trigger() or by key. The files it works on lie in a temporary folder that
// init() makes afresh. The installer's privileged step is replaced by a function that shares
// m_release and m_privilegedRuns with the test, so a test can hold an installation halfway and
// count the attempts.
class TestAppCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installerItemFollowsTheState_data();
    void installerItemFollowsTheState();
    void installerItemRetriesAfterAFailure();
    void projectCommandsNeedAProject();
    void fontSizeCommands_data();
    void fontSizeCommands();
    void menusAndKeys();
    void hideWhitespaceChangesIsRemembered();

private:
    // A session whose installer links a temporary tool into a temporary folder; `setup` arranges
    // what the installer finds there.
    std::unique_ptr<AppSession> makeSession(const QString &setup, const std::optional<QString> &folder = {});

    // Holds the settings file, the tool, the installer's destination and the project. Replacing it
    // in init() deletes the previous test's folder with its contents.
    std::unique_ptr<QTemporaryDir> m_root;
    // Passed to the session by reference, so it has to outlive the session; as a member it does,
    // since the tests keep their sessions in local variables.
    std::unique_ptr<QSettings> m_settings;
    QString m_tool;
    QString m_project;
    // While false, the privileged runner stays in its loop and the installer stays in
    // "installing". Atomic because the test sets it while the runner polls it from another thread.
    std::atomic<bool> m_release{true};
    // Goes up as the runner is entered, before it waits, so it counts attempts begun rather than
    // attempts finished.
    std::atomic<int> m_privilegedRuns{0};
};

// Qt Test runs this before each test function and before each row of a data-driven one, so a tool
// that one row removes is back for the next.
void TestAppCommands::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_settings = std::make_unique<QSettings>(m_root->filePath("defaults.ini"), QSettings::IniFormat);
    m_tool = m_root->filePath("app/cendry-cli");
    QVERIFY(writeFile(m_tool, "#!/bin/sh\n"));
    // setPermissions() replaces the whole set, so the present permissions are read first and the
    // owner's execute bit is added to them.
    QVERIFY(QFile::setPermissions(m_tool, QFile::permissions(m_tool) | QFile::ExeOwner));
    // "bin" exists and "missing" does not: that difference alone sends makeSession()'s
    // destinations down the ordinary or the privileged path.
    QVERIFY(QDir().mkpath(m_root->filePath("bin")));
    // canonicalPath() is empty for a path that does not exist, so the root is resolved and
    // "/project" appended before the folder is made.
    m_project = QDir(m_root->path()).canonicalPath() + "/project";
    QVERIFY(QDir().mkpath(m_project));
    m_release = true;
    m_privilegedRuns = 0;
}

// Also runs when a check has failed and the test returned early. The release must come first:
// waitForDone() has no time limit here and would hang on a runner still in its loop. Waiting keeps
// a pool job of one test from running on into the next, where init() replaces the members it uses.
void TestAppCommands::cleanup()
{
    m_release = true;
    QThreadPool::globalInstance()->waitForDone();
}

// `setup` is one of the names in the data table. "nothing" and "failed" match no branch of the
// chain below, so the files stay as init() left them; "failed" differs only in its destination.
// Without `folder` the session starts with no project, and the project commands are disabled.
std::unique_ptr<AppSession> TestAppCommands::makeSession(const QString &setup,
                                                         const std::optional<QString> &folder)
{
    CLIInstaller::Options options;
    options.toolPath = m_tool;
    options.destination = m_root->filePath("bin/cendry");
    // A folder that does not exist is not writable: the privileged path runs, and fails.
    if (setup == "installing" || setup == "failed")
        options.destination = m_root->filePath("missing/bin/cendry");
    // "installing" and "failed" get the same outcome from this runner, and only m_release decides
    // how long it takes: an installation held in "installing" also ends in failure once released.
    // The loop has to run off the test's thread, because that thread is the one that sets
    // m_release.
    options.privilegedRunner = [this](const QString &, const QStringList &) {
        ++m_privilegedRuns;
        while (!m_release)
            QThread::msleep(5);
        return ProcessOutcome{true, {}, 1, "Not authorized\n"};
    };
    // Arranged before the installer is constructed, so that it finds the files in place whenever
    // it first looks. "existing command" puts a plain file at the destination, while "installed"
    // puts a link to the tool there; the installer has to tell the two apart.
    if (setup == "unavailable")
        QFile::remove(m_tool);
    else if (setup == "existing command")
        writeFile(options.destination, "#!/bin/sh\n");
    else if (setup == "installed")
        QFile::link(m_tool, options.destination);
    else if (setup == "installing")
        m_release = false;
    return std::make_unique<AppSession>(*m_settings, new CLIInstaller(options), folder);
}

// Rows with startInstall false check the state the installer finds by itself; the other two
// trigger the item first.
void TestAppCommands::installerItemFollowsTheState_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("startInstall");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");

    const QString install = "Install cendry Command Line Tool…";
    QTest::newRow("available") << "nothing" << false << int(State::Kind::available) << install << true;
    // The kind is the same as in the row above. Only the title tells the user that a command
    // already there will be replaced.
    QTest::newRow("available, existing command") << "existing command" << false << int(State::Kind::available)
                                                 << "Replace cendry Command Line Tool…" << true;
    QTest::newRow("installed") << "installed" << false << int(State::Kind::installed)
                               << "cendry Command Line Tool Installed" << false;
    QTest::newRow("unavailable") << "unavailable" << false << int(State::Kind::unavailable) << install
                                 << false;
    // "available", "unavailable" and "installing" share one title, so the enabled flag is what
    // sets them apart.
    QTest::newRow("installing") << "installing" << true << int(State::Kind::installing) << install << false;
    QTest::newRow("failed") << "failed" << true << int(State::Kind::failed)
                            << "Retry cendry Command Line Tool Installation…" << true;
}

// Checks each state in the installer, in the menu item and in the static installerTitle(), so that
// the three can't drift apart.
void TestAppCommands::installerItemFollowsTheState()
{
    QFETCH(QString, setup);
    QFETCH(bool, startInstall);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(bool, enabled);

    std::unique_ptr<AppSession> session = makeSession(setup);
    AppCommands commands(*session);
    // Set up before the trigger, so that no change made during it is missed.
    QSignalSpy forwarded(session.get(), &AppSession::cliInstallerChanged);
    if (startInstall)
        commands.installCommandLineTool()->trigger();
    // Polls with the event loop running, since the state may change only after work on another
    // thread. In the "installing" row the state holds still, because m_release is false until the
    // end of the test.
    QTRY_COMPARE(int(session->cliInstaller()->state().kind), kind);
    if (startInstall)
        QVERIFY(forwarded.count() >= 1); // the session passes the installer's changes on
    QCOMPARE(commands.installCommandLineTool()->text(), title);
    QCOMPARE(commands.installCommandLineTool()->isEnabled(), enabled);
    QCOMPARE(AppCommands::installerTitle(session->cliInstaller()->state()), title);
    // Lets a held runner finish before the session is destroyed on leaving this function, which
    // happens ahead of cleanup().
    m_release = true;
}

// Takes one item through three triggers: a first failure, a retry that fails again, and a retry
// with the tool gone. The run counter tells a real second attempt from a state that never moved.
void TestAppCommands::installerItemRetriesAfterAFailure()
{
    std::unique_ptr<AppSession> session = makeSession("failed");
    AppCommands commands(*session);
    QAction *item = commands.installCommandLineTool();
    item->trigger();
    QTRY_COMPARE(session->cliInstaller()->state().kind, State::Kind::failed);
    // No waiting needed: the failure comes from the runner's outcome, so the run has been counted
    // by then.
    QCOMPARE(m_privilegedRuns.load(), 1);

    // The retry re-checks the file system, finds the tool installable and tries again.
    item->trigger();
    // The counter is awaited before the state. The state is still "failed" from the first attempt,
    // so checking it first could pass before the retry had begun.
    QTRY_COMPARE(m_privilegedRuns.load(), 2);
    QTRY_COMPARE(session->cliInstaller()->state().kind, State::Kind::failed);

    // Once the tool is gone, the retry's refresh finds nothing to install.
    QFile::remove(m_tool);
    item->trigger();
    // Compared without waiting, so the refresh has to happen inside trigger(). The counter staying
    // at 2 shows that no privileged run was started for a missing tool.
    QCOMPARE(session->cliInstaller()->state().kind, State::Kind::unavailable);
    QCOMPARE(m_privilegedRuns.load(), 2);
    QVERIFY(!item->isEnabled());
}

void TestAppCommands::projectCommandsNeedAProject()
{
    std::unique_ptr<AppSession> session = makeSession("nothing");
    AppCommands commands(*session);
    // The list holds the navigator and file commands as well as the font sizes; all of them act on
    // the session's project.
    const QList<QAction *> fontCommands{commands.increaseFontSize(), commands.decreaseFontSize(),
                                        commands.actualSize(),       commands.showFileNavigator(),
                                        commands.goToFile(),         commands.nextFile(),
                                        commands.previousFile(),     commands.nextUnreviewedFile()};
    for (QAction *action : fontCommands)
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QVERIFY(commands.openProjectFolder()->isEnabled());
    // Triggering the item only announces the request by a signal; the test opens the project
    // itself further down.
    QSignalSpy open(&commands, &AppCommands::openProjectFolderRequested);
    commands.openProjectFolder()->trigger();
    QCOMPARE(open.count(), 1);

    session->openProject(m_project);
    for (QAction *action : fontCommands)
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    session->openProject(m_project); // another project state stays enabled
    QVERIFY(commands.increaseFontSize()->isEnabled());
}

// The step is 1 point and the range 8 to 40, with 13 as the actual size. Near a limit the result
// is cut to it: 39.5 + 1 = 40.5 becomes 40, and 8.5 - 1 = 7.5 becomes 8.
void TestAppCommands::fontSizeCommands_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("expected");

    QTest::newRow("increase") << 13.0 << "increase" << 14.0;
    QTest::newRow("increase at the maximum") << 40.0 << "increase" << 40.0;
    QTest::newRow("increase near the maximum") << 39.5 << "increase" << 40.0;
    QTest::newRow("decrease") << 13.0 << "decrease" << 12.0;
    QTest::newRow("decrease at the minimum") << 8.0 << "decrease" << 8.0;
    QTest::newRow("decrease near the minimum") << 8.5 << "decrease" << 8.0;
    QTest::newRow("actual size") << 31.0 << "actual" << 13.0;
    QTest::newRow("actual size at the minimum") << 8.0 << "actual" << 13.0;
}

void TestAppCommands::fontSizeCommands()
{
    QFETCH(double, size);
    QFETCH(QString, command);
    QFETCH(double, expected);

    std::unique_ptr<AppSession> session = makeSession("nothing", m_project);
    AppState *project = session->project();
    project->setConfiguration(AppConfiguration(size, DiffLayoutMode::split));
    AppCommands commands(*session);
    // A command name other than "increase" and "decrease" falls through to the actual size.
    QAction *action = command == "increase"   ? commands.increaseFontSize()
                      : command == "decrease" ? commands.decreaseFontSize()
                                              : commands.actualSize();
    action->trigger();
    const AppConfiguration changed(expected, DiffLayoutMode::split); // the layout is kept
    QCOMPARE(project->configuration(), changed);
    QCOMPARE(project->configurationStore().load(), changed); // saved at once
}

// Compares the whole menu structure as text, then the shortcuts as set, then sends real key
// presses to a window to see that they arrive.
void TestAppCommands::menusAndKeys()
{
    std::unique_ptr<AppSession> session = makeSession("nothing", m_project);
    AppCommands commands(*session);
    QMainWindow window;
    commands.addMenus(window.menuBar());

    QStringList menus;
    for (QAction *menu : window.menuBar()->actions()) {
        QStringList items;
        for (QAction *item : menu->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        // Only the menu titles lose their "&" mnemonic mark. Item texts are compared as they are,
        // so an "&" added to one would fail here.
        menus << menu->text().remove('&') + ": " + items.join(", ");
    }
    QCOMPARE(menus,
             QStringList({
                 "File: Open Project Folder…, -, Close Window, Quit Cendry",
                 "View: Increase Font Size, Decrease Font Size, Actual Size, -, Show File Navigator, "
                 "Go to File…, Next File, Previous File, Next Unreviewed File, -, Hide Whitespace Changes",
                 "Help: About Cendry, Install cendry Command Line Tool…",
             }));
    QCOMPARE(commands.openProjectFolder()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // On many keyboards "+" is Shift with the "=" key, so Ctrl with the unshifted key has to
    // enlarge the text too.
    QCOMPARE(
        commands.increaseFontSize()->shortcuts(),
        QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    QCOMPARE(commands.decreaseFontSize()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QCOMPARE(commands.actualSize()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(commands.showFileNavigator()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QCOMPARE(commands.goToFile()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(commands.nextFile()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
    QCOMPARE(commands.previousFile()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
    QCOMPARE(commands.nextUnreviewedFile()->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down));

    window.show();
    // Shortcuts fire only in the active window, so keys sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Reads the configuration anew at each call. The keys below take the size from the default 13
    // to 14, 15, back to 14, and then to 13 by the actual size.
    const auto fontSize = [&] { return session->project()->configuration().fontSize; };
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(fontSize(), 14.0);
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(fontSize(), 15.0);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(fontSize(), 14.0);
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(fontSize(), 13.0);

    // The file commands go to the project's review, and the navigator's tick follows the review.
    QList<AppState::FileCommand> asked;
    // Collects the requests in the order they are made, so the comparison below also catches two
    // keys that are swapped.
    connect(session->project(), &AppState::fileCommandRequested, this,
            [&](AppState::FileCommand command) { asked.append(command); });
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    using FileCommand = AppState::FileCommand;
    QCOMPARE(asked,
             QList<FileCommand>({FileCommand::goToFile, FileCommand::nextFile, FileCommand::previousFile,
                                 FileCommand::nextUnreviewedFile, FileCommand::toggleNavigator}));
    // Nothing showed the navigator, so the tick stays clear.
    QVERIFY(!commands.showFileNavigator()->isChecked());
    // The tick follows the project's state, not the key press: it changes here without the item
    // being triggered.
    session->project()->setShowsFileNavigator(true);
    QVERIFY(commands.showFileNavigator()->isChecked());
    QCOMPARE(commands.hideWhitespaceChanges()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(session->project()->configuration().ignoresWhitespace);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!session->project()->configuration().ignoresWhitespace);
}

// Follows the choice in both directions, from the item to the configuration and its store and from
// the configuration back to the item, and then into a project opened later.
void TestAppCommands::hideWhitespaceChangesIsRemembered()
{
    std::unique_ptr<AppSession> session = makeSession("nothing");
    AppCommands commands(*session);
    QAction *item = commands.hideWhitespaceChanges();
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isEnabled());

    session->openProject(m_project);
    QVERIFY(item->isEnabled());
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(session->project()->configuration().ignoresWhitespace);
    QVERIFY(session->project()->configurationStore().load().ignoresWhitespace); // saved at once

    // The font size commands keep it; another window's change shows in the item.
    commands.increaseFontSize()->trigger();
    QVERIFY(session->project()->configuration().ignoresWhitespace);
    // The configuration is set as a whole, so a copy of the current one is changed in a single
    // field; the larger font size survives.
    AppConfiguration shown = session->project()->configuration();
    shown.ignoresWhitespace = false;
    session->project()->setConfiguration(shown);
    QVERIFY(!item->isChecked());

    // A project opened later reads the remembered choice, and so does the item.
    shown.ignoresWhitespace = true;
    // Turned on again before reopening. The choice was last off, so the new project could not
    // otherwise show that it reads the remembered value.
    session->project()->setConfiguration(shown);
    session->openProject(m_project);
    // Asks the session for the project again, because opening a folder gives it another project
    // state.
    QVERIFY(session->project()->configuration().ignoresWhitespace);
    QVERIFY(item->isChecked());
}

// The application it creates is shared by all the tests of the class, and the menus and windows
// need it.
QTEST_MAIN(TestAppCommands)
#include "tst_appcommands.moc"
