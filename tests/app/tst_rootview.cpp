// The review window as the user gets it: the root view with its toolbar over the review pane,
// on a project state of a scratch repository, driven by keys and clicks.
#include "background/viewstatesavequeue.h"
#include "clirun.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "comments/commentspaneview.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "review/comments/composeroverlay.h"
#include "review/loading/repositoryfollower.h"
#include "review/loading/viewstatesaver.h"
#include "review/rootview.h"
#include "review/widgets/commitpickerpopup.h"
#include "review/widgets/panetoolbar.h"
#include "review/widgets/statuscapsule.h"
#include "reviewwindowharness.h"
#include "scopedenvironment.h"
#include "shell/appsession.h"
#include "testfiles.h"
#include "theme/placeholderview.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ReviewWindowHarness;

// Each slot builds its own settings file, AppSession and RootView, declared in that order, so the
// view is destroyed before the session whose project it refers to. Actions by click or key are
// checked at once where the effect is immediate, and polled with a time limit where loading,
// layout or the file watcher must catch up first. The slots that write files or comments make
// their own ScratchRepository; the others only read the shared one.
class TestRootView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function. Git settings, the data directory and
    // the shared repository must be ready before a session opens.
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        // The comment files go where the command-line tool, run with the same environment, reads them.
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        makeReview(m_repository);
    }

    void cleanup()
    {
        // Runs after every test function and data row, also after a failed one. The test's view
        // and session are already destroyed by then, so saves they queued on the way out are
        // waited for too and do not run on into the next test.
        ViewStateSaveQueue::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
    }

    void commitPickerSwitchesScopeAndTitle()
    {
        // An ini file of its own keeps saved choices, such as the diff layout, from leaking
        // between tests, whatever order they run in.
        QSettings defaults(m_settings.filePath(QStringLiteral("picker.ini")), QSettings::IniFormat);
        AppSession session(defaults, m_repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        AppState &state = *session.project();
        // The window says the repository and, once loaded, the branch, before the reviewed scope.
        const QString repository = QFileInfo(m_repository.path()).fileName();
        // Compared without waiting, because the branch name arrives later through the event loop.
        // A wait placed above this line would let the title move on to its second form.
        QCOMPARE(view.windowTitle(), repository + QStringLiteral(" — Branch Changes"));
        QTRY_COMPARE_WITH_TIMEOUT(view.windowTitle(),
                                  repository + QStringLiteral(" · feature — Branch Changes"), 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(state.commits().size(), 2, 10'000);
        auto *picker = view.toolbar()->findChild<QToolButton *>(QStringLiteral("commit-scope-picker"));
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QVERIFY(QTest::qWaitFor([&] { return view.pane()->state().document(); }, 20'000));
        // One section per changed file; the review progress text in a later test counts the same
        // five.
        QCOMPARE(view.pane()->state().document()->sections.size(), 5);

        const GitCommitSummary &newest = state.commits().first();
        QTest::mouseClick(picker, Qt::LeftButton);
        CommitPickerPopup *popup = view.toolbar()->commitPopup();
        QVERIFY(popup->isVisible());
        // The short SHA filters the list down to the commit, so that Return takes it and not the
        // branch row.
        QTest::keyClicks(popup->filterField(), newest.shortSHA);
        QTest::keyClick(popup->filterField(), Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        // The scope and the button's text must have changed by the time the key press returns.
        // Only the title and the document below are given time.
        QCOMPARE(state.scope(), GitDiffScope::commit(newest.sha));
        QCOMPARE(picker->text(), newest.shortSHA + QStringLiteral("  Change the ends"));
        QTRY_COMPARE_WITH_TIMEOUT(view.windowTitle(),
                                  repository + QStringLiteral(" · feature — ") + newest.shortSHA
                                      + QStringLiteral("  Change the ends"),
                                  10'000);
        // Waiting for any document would prove nothing here, since the branch's document was
        // already loaded. The number of jump targets is checked as well, and a null document just
        // means another poll.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const SideBySideDocument *document = view.pane()->state().document();
                return document && document->changeJumpTargets().size() == 5;
            },
            20'000));

        // The list opens at the commit under review; the branch is the row above it.
        QTest::mouseClick(picker, Qt::LeftButton);
        // One step up is enough because the commit under review is the newest, directly below the
        // branch row. From an older commit the same key would land on another commit.
        QTest::keyClick(popup->filterField(), Qt::Key_Up);
        QTest::keyClick(popup->filterField(), Qt::Key_Return);
        QCOMPARE(state.scope(), GitDiffScope::branch());
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QTRY_COMPARE(view.windowTitle(), repository + QStringLiteral(" · feature — Branch Changes"));
    }

    void toolbarDrivesLayoutAndCommentsPane()
    {
        QSettings defaults(m_settings.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
        AppSession session(defaults, m_repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        // The layout check below dereferences the document, so it has to be loaded before the
        // button is clicked.
        QVERIFY(QTest::qWaitFor([&] { return view.pane()->state().document(); }, 20'000));
        view.toolbar()->findChild<QToolButton *>(QStringLiteral("diff-layout-split"))->click();
        // The configuration changes within the click, but the document has to be laid out again,
        // so only the next check polls.
        QCOMPARE(session.project()->configuration().diffLayout, DiffLayoutMode::split);
        QTRY_COMPARE(view.pane()->state().document()->layout, DiffLayoutMode::split);
        // A new project state reads the saved layout.
        session.openProject(m_repository.path());
        // Asks the session for its project again, because a reference taken before openProject
        // would still mean the earlier state.
        QCOMPARE(session.project()->configuration().diffLayout, DiffLayoutMode::split);

        auto *toggle = view.toolbar()->findChild<QToolButton *>(QStringLiteral("comments-panel-toggle"));
        toggle->click();
        QVERIFY(view.pane()->showsCommentsPanel());
        // The button names what the next click will do, so it reads "Hide Comments" while the
        // panel is shown.
        QCOMPARE(toggle->text(), QStringLiteral("Hide Comments"));
        toggle->click();
        QVERIFY(!view.pane()->showsCommentsPanel());
    }

    void toolbarHidesWhitespaceChanges()
    {
        ScratchRepository repository;
        repository.writeFile("indent.txt", "a\nb\n");
        repository.writeFile("mixed.txt", "one\ntwo\n");
        repository.commitAll("base");
        // Both lines of indent.txt change only in their indentation, while mixed.txt has one line
        // of each kind: "one" is merely indented and "two" becomes "TWO". The edits stay
        // uncommitted.
        repository.writeFile("indent.txt", "  a\n\tb\n");
        repository.writeFile("mixed.txt", "  one\nTWO\n");
        QSettings defaults(m_settings.filePath(QStringLiteral("whitespace.ini")), QSettings::IniFormat);
        AppSession session(defaults, repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        // Looks the section up in the current document on every call, so that polling sees
        // reloads. The result is empty while there is no document or the path has no section.
        const auto section = [&](const QString &path) {
            const SideBySideDocument *document = view.pane()->state().document();
            return document ? document->sectionForPath(path) : std::nullopt;
        };
        QVERIFY(QTest::qWaitFor([&] { return section("indent.txt").has_value(); }, 20'000));
        // Without the option, indentation counts: "  a" and "\tb" are two added lines.
        QCOMPARE(section("indent.txt")->additions, 2);

        auto *toggle = view.toolbar()->findChild<QToolButton *>(QStringLiteral("hide-whitespace-toggle"));
        QVERIFY(toggle && !toggle->isChecked());
        toggle->click();
        QVERIFY(session.project()->configuration().ignoresWhitespace);
        QVERIFY(toggle->isChecked());
        // A reload may leave the section missing for a moment, so its presence is tested before
        // its flag is read.
        QVERIFY(QTest::qWaitFor(
            [&] { return section("indent.txt") && section("indent.txt")->isWhitespaceOnly; }, 20'000));
        // The indented "one" no longer counts and "TWO" does, which leaves one addition out of
        // two.
        QCOMPARE(section("mixed.txt")->additions, 1); // only the word that changed
        // A file with nothing but whitespace changes still counts towards the total: none of two
        // reviewed. The extra parentheses keep the comma inside the braces from splitting the
        // macro's arguments.
        QCOMPARE(view.pane()->state().reviewProgress(), (ReviewedFiles::Progress{0, 2}));
        // The shown view's bar (the unified layout's old-version view is hidden).
        const auto saysWhitespaceOnly = [&] {
            // More than one bar can carry this object name, so all of them are searched, and a
            // label counts only if both it and its bar are visible. The search starts afresh on
            // each poll, so it holds no pointer to a bar that has been replaced.
            for (const DiffSectionHeaderBar *bar :
                 view.findChildren<DiffSectionHeaderBar *>(QStringLiteral("section-header-indent.txt"))) {
                for (const QLabel *label : bar->findChildren<QLabel *>()) {
                    if (bar->isVisible() && label->isVisible() && label->text() == "Whitespace only")
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY(saysWhitespaceOnly());

        // Turned off, the whole patch is back; turned on again, it is remembered: a new project
        // state of the folder starts with it.
        toggle->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return section("indent.txt") && !section("indent.txt")->isWhitespaceOnly; }, 20'000));
        QCOMPARE(section("indent.txt")->additions, 2);
        // The option is left on, so that the project state opened next has something to remember.
        // Nothing waits in between: the choice must be readable as soon as the click returns.
        toggle->click();
        session.openProject(repository.path());
        QVERIFY(session.project()->configuration().ignoresWhitespace);
    }

    // Open a repository, jump to the first change, select two rows, Ctrl+K, type, Ctrl+Return,
    // and read the comment back the way a script would.
    void commentWrittenWithKeysAndClicksReachesTheCommandLine()
    {
        // A repository of its own keeps the count of exactly one comment at the end independent of
        // other tests.
        ScratchRepository repository;
        makeReview(repository);
        QSettings defaults(m_settings.filePath(QStringLiteral("endtoend.ini")), QSettings::IniFormat);
        AppSession session(defaults, repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        view.activateWindow();
        // Later key events go to QApplication::focusWidget(), which is null unless a window of the
        // application is active.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        ContentPaneView *pane = view.pane();
        CodeTextView *main = pane->codeArea()->mainView();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return showsDocument(main, pane->state().document()) && pane->state().topDocumentLine() == 1;
            },
            20'000));

        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        const QList<int> targets = pane->state().document()->changeJumpTargets();
        QCOMPARE(pane->statusCapsule()->text(), QStringLiteral("Change 1 of %1").arg(targets.size()));
        const int target = targets.first();
        // The jump leaves three lines of context above the change but never asks for a line before
        // the first. A target of 12 would scroll to 9, and a target of 2 to max(1, -1), which is
        // 1.
        QTRY_COMPARE(pane->state().scrollRequest()->line, std::max(1, target - 3));

        QWidget *viewport = main->textArea()->viewport();
        // A plain click sets the anchor in the first row, and the Shift click at the end of the
        // next row extends the selection over both.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(main, target));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowEndPoint(main, target + 1));
        QTRY_VERIFY(pane->state().lastPrimarySelection());
        // These are rows of the whole document, counted across all files, and not line numbers
        // within a.txt.
        QCOMPARE(pane->state().lastPrimarySelection()->startLine, target);
        QCOMPARE(pane->state().lastPrimarySelection()->endLine, target + 1);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        InlineCommentComposer *composer = pane->composerOverlay()->composer();
        QTRY_VERIFY(composer->isVisible());
        // The focus must have moved into the composer before typing starts, or the text would go
        // to the code view instead.
        QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Please rename this line"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!composer->isVisible());
        // Comment saves are deferred. Without the flush, the command-line tool could read the
        // comment files before the new comment is in them.
        ReviewCommentsController::flushPendingSaves();

        const CliRun run = runCli(QStringLiteral("comments"), {QStringLiteral("--json"), repository.path()});
        QCOMPARE(run.exitCode, 0);
        // Output that is not valid JSON gives an empty array, so it fails at the count below.
        const QJsonArray comments = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(comments.size(), 1);
        const QJsonObject comment = comments.first().toObject();
        QCOMPARE(comment.value(QStringLiteral("body")).toString(), QStringLiteral("Please rename this line"));
        QCOMPARE(comment.value(QStringLiteral("filePath")).toString(), QStringLiteral("a.txt"));
        QCOMPARE(comment.value(QStringLiteral("startLine")).toInt(), 10);
        QCOMPARE(comment.value(QStringLiteral("endLine")).toInt(), 10);
    }

    // An agent edits files while the window is open: the edits reach the code view with the
    // reader's line still at the top, the toolbar says what happened, and a file collapsed as
    // reviewed opens again with a badge on its header bar.
    void theWindowFollowsAnAgentsEdits()
    {
        ScratchRepository repository;
        makeReview(repository);
        QSettings defaults(m_settings.filePath(QStringLiteral("following.ini")), QSettings::IniFormat);
        AppSession session(defaults, repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        ContentPaneView *pane = view.pane();
        PaneState &state = pane->state();
        CodeTextView *main = pane->codeArea()->mainView();
        PaneToolbar *toolbar = view.toolbar();
        QVERIFY(QTest::qWaitFor([&] { return showsDocument(main, state.document()); }, 20'000));
        // The edits further down are found by the watcher, so it must have no targets left to take
        // up before anything is written.
        QVERIFY(QTest::qWaitFor([&] { return !view.follower()->watcher().hasPendingTargets(); }, 10'000));
        QCOMPARE(toolbar->followStatusText(), QStringLiteral("Following the branch"));
        QCOMPARE(toolbar->reviewProgressText(), QStringLiteral("0 of 5 files reviewed"));

        // The reader marks a.txt reviewed and reads on in c.txt.
        auto headerBar = [&](const QString &path) { return main->overlays()->headerBars().value(path); };
        QVERIFY(headerBar(QStringLiteral("a.txt")));
        // Ticking the box collapses the file and raises the progress count within the click
        // itself. The text view follows later, which is why the next wait is needed before rows
        // are counted.
        headerBar(QStringLiteral("a.txt"))->reviewedCheckBox()->click();
        QVERIFY(state.collapsedPaths().contains(QStringLiteral("a.txt")));
        QCOMPARE(toolbar->reviewProgressText(), QStringLiteral("1 of 5 files reviewed"));
        QTRY_VERIFY_WITH_TIMEOUT(showsDocument(main, state.document()), 10'000);
        QTest::qWait(1000);
        const auto cSection = state.document()->sectionForPath(QStringLiteral("c.txt"));
        const QStringList rows = state.document()->column(Side::right).text.split(QLatin1Char('\n'));
        const int reading = int(rows.indexOf(QStringLiteral("c.txt line 38"), cSection->headerLine)) + 1;
        QVERIFY(reading > cSection->headerLine);
        state.requestScroll(reading);
        // The reader's place is remembered by its text, because the agent's insertions above it
        // change its row number.
        auto topText = [&] { return main->textArea()->rowText(firstVisibleRow(main)); };
        QTRY_VERIFY_WITH_TIMEOUT(firstVisibleRow(main) == reading - 2, 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(state.topDocumentLine(), reading - 2, 10'000);
        // Holds still for half a second and looks again, so that a late scroll or layout pass
        // cannot shift the view after its position was accepted.
        QTest::qWait(500);
        QCOMPARE(firstVisibleRow(main), reading - 2);
        const QString top = topText();

        // The agent inserts lines above the reader's line and rewrites the reviewed file's change.
        QByteArray c = numberedLines(QStringLiteral("c.txt"), 60);
        c.replace("c.txt line 10\n", "changed near the top\n");
        c.replace("c.txt line 40\n", "changed near the end\n");
        c.replace("c.txt line 20\n", "inserted by the agent 1\ninserted by the agent 2\nc.txt line 20\n");
        repository.writeFile(QStringLiteral("c.txt"), c);
        QByteArray a = numberedLines(QStringLiteral("a.txt"), 60);
        a.replace("a.txt line 10\n", "rewritten by the agent\n");
        a.replace("a.txt line 40\n", "changed near the end\n");
        repository.writeFile(QStringLiteral("a.txt"), a);

        // The two files are written one after the other and may arrive in separate refreshes, so
        // both texts are awaited before the position and the status are judged.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return main->textArea()->text().contains(QStringLiteral("inserted by the agent 2"))
                       && main->textArea()->text().contains(QStringLiteral("rewritten by the agent"));
            },
            20'000));
        QTRY_COMPARE_WITH_TIMEOUT(topText(), top, 10'000);
        QVERIFY(toolbar->followStatusText().startsWith(QStringLiteral("2 files changed \u00B7 updated ")));
        QVERIFY(toolbar->isFollowClockRunning());
        // The edit takes back the reviewed mark of a.txt, so the count falls from one to none.
        QCOMPARE(toolbar->reviewProgressText(), QStringLiteral("0 of 5 files reviewed"));
        QVERIFY(!state.collapsedPaths().contains(QStringLiteral("a.txt")));

        // a.txt is open again; its header bar carries the badge until it is collapsed again.
        state.requestScroll(state.document()->sectionForPath(QStringLiteral("a.txt"))->headerLine);
        // The view was down in c.txt, so the bar for a.txt is looked up until the scroll has
        // brought it in.
        QTRY_VERIFY_WITH_TIMEOUT(headerBar(QStringLiteral("a.txt")), 10'000);
        DiffSectionHeaderBar *bar = headerBar(QStringLiteral("a.txt"));
        // QCOMPARE wants the same type on both sides, hence the expected text wrapped in an
        // optional.
        QCOMPARE(bar->model().attentionLabel, std::optional(QStringLiteral("Changed since reviewed")));
        QVERIFY(bar->findChild<QLabel *>(QStringLiteral("attention-badge"))->isVisible());
        bar->reviewedCheckBox()->click();
        QCOMPARE(toolbar->reviewProgressText(), QStringLiteral("1 of 5 files reviewed"));
        // Fetches the bar again instead of using the pointer above, since collapsing the file lays
        // the document out anew.
        QTRY_VERIFY(!headerBar(QStringLiteral("a.txt"))->model().attentionLabel);

        // Paused, the window keeps its picture and says that changes wait.
        toolbar->pauseButton()->click();
        QVERIFY(view.follower()->isPaused());
        repository.writeFile(QStringLiteral("b.txt"), "paused edit\n");
        QTRY_COMPARE_WITH_TIMEOUT(toolbar->followStatusText(),
                                  QStringLiteral("Paused \u00B7 changes waiting"), 10'000);
        QVERIFY(!toolbar->isFollowClockRunning());
        // This says something only after the status above has changed: by now the edit has been
        // noticed and is being held back, not merely late.
        QVERIFY(!main->textArea()->text().contains(QStringLiteral("paused edit")));
        // Resuming must bring in the waiting edit by itself; nothing is written after this click.
        toolbar->pauseButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(main->textArea()->text().contains(QStringLiteral("paused edit")), 20'000);
        // Lets the refresh finish before the view, the session and finally the repository are
        // destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!pane->documents().isRefreshing(), 10'000);
    }

    // A folder outside any repository has nothing to follow and no changes to jump between: the
    // toolbar shows neither, and the pane's message says which folder it is.
    void aFolderOutsideARepositoryHasNothingToFollow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("isRepository");
        QTest::addColumn<QString>("message"); // FOLDER: the folder as opened

        QTest::newRow("a repository") << "repository" << true << "";
        QTest::newRow("a folder outside any repository")
            << "plain" << false << "No Git repository found in FOLDER.";
        QTest::newRow("a folder below the home folder")
            << "below home" << false << "No Git repository found in ~/notes.";
    }

    void aFolderOutsideARepositoryHasNothingToFollow()
    {
        QFETCH(QString, folder);
        QFETCH(bool, isRepository);
        QFETCH(QString, message);

        QTemporaryDir plain;
        QVERIFY(plain.isValid());
        // The canonical path has symbolic links resolved, so the folder can be recognised as lying
        // below HOME and the message can be compared as text.
        const QString base = QDir(plain.path()).canonicalPath();
        QVERIFY(QDir(base).mkpath(QStringLiteral("notes")));
        QVERIFY(writeFile(base + QStringLiteral("/notes/todo.txt"), "a file\n"));
        // Declared before the session and the view, so it outlives both.
        ScopedEnvironment environment;
        QString path = m_repository.path();
        if (folder == "plain") {
            path = base + QStringLiteral("/notes");
        } else if (folder == "below home") {
            // Set before the session is created, with the parent of the notes folder as home,
            // which turns the path in the message into "~/notes".
            environment.set("HOME", QFile::encodeName(base));
            path = base + QStringLiteral("/notes");
        }

        QSettings defaults(m_settings.filePath(QStringLiteral("plain.ini")), QSettings::IniFormat);
        AppSession session(defaults, path);
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        ContentPaneView *pane = view.pane();
        using Kind = AppState::ChangeTreeState::Kind;
        // Waits for loading to end in whatever state, since a folder without a repository will not
        // produce a document to wait for.
        QVERIFY(QTest::qWaitFor([&] { return session.project()->changeTreeState().kind != Kind::loading; },
                                20'000));
        if (isRepository)
            QVERIFY(QTest::qWaitFor([&] { return pane->state().document(); }, 20'000));

        PaneToolbar *toolbar = view.toolbar();
        QCOMPARE(toolbar->followStatusText().isEmpty(), !isRepository);
        // isVisibleTo asks whether the button would show whenever the toolbar does, so the answer
        // does not depend on the window being on screen.
        QCOMPARE(toolbar->pauseButton()->isVisibleTo(toolbar), isRepository);
        for (const char *name : {"jump-previous-change", "jump-next-change"}) {
            auto *button = toolbar->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY(button);
            QCOMPARE(button->isVisibleTo(toolbar), isRepository);
        }
        if (isRepository)
            return;
        // The copy is needed because replace changes the string in place. The row for the home
        // folder has no FOLDER in it and is compared as it stands.
        QCOMPARE(pane->placeholder()->text(), QString(message).replace(QStringLiteral("FOLDER"), path));
        // Nor do the change shortcuts answer.
        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        // The same keys produce "Change 1 of ..." in a repository; here the capsule's text must
        // stay empty.
        QCOMPARE(pane->statusCapsule()->text(), QString());
    }

private:
    QTemporaryDir m_dataHome;
    QTemporaryDir m_settings;
    // Shared by the tests that only read it. A test that edits files or writes comments needs its
    // own, or the counts of files, commits and comments elsewhere would shift.
    ScratchRepository m_repository;
};

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"
