// The review window as the user gets it: the root view with its toolbar over the review pane,
// on a project state of a scratch repository, driven by keys and clicks.
#include "clirun.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "review/reviewcomposeroverlay.h"
#include "review/reviewtoolbar.h"
#include "review/rootview.h"
#include "review/statuscapsule.h"
#include "review/viewstatesaver.h"
#include "reviewwindowharness.h"
#include "shell/appsession.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ReviewWindowHarness;

class TestRootView : public QObject {
    Q_OBJECT

private slots:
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
        ViewStateSaver::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
    }

    void commitPickerSwitchesScopeAndTitle()
    {
        QSettings defaults(m_settings.filePath(QStringLiteral("picker.ini")), QSettings::IniFormat);
        AppSession session(defaults, m_repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        AppState &state = *session.project();
        QCOMPARE(view.windowTitle(), QStringLiteral("Branch Changes"));
        QTRY_COMPARE_WITH_TIMEOUT(state.commits().size(), 2, 10'000);
        auto *picker = view.toolbar()->findChild<QToolButton *>(QStringLiteral("commit-scope-picker"));
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QVERIFY(QTest::qWaitFor([&] { return view.pane()->state().document(); }, 20'000));
        QCOMPARE(view.pane()->state().document()->sections.size(), 5);

        const GitCommitSummary &newest = state.commits().first();
        QAction *commit = nullptr;
        for (QAction *action : view.toolbar()->commitMenu()->actions()) {
            if (action->text().startsWith(newest.shortSHA))
                commit = action;
        }
        QVERIFY(commit);
        commit->trigger();
        QCOMPARE(state.scope(), GitDiffScope::commit(newest.sha));
        QCOMPARE(picker->text(), newest.shortSHA);
        QTRY_COMPARE_WITH_TIMEOUT(view.windowTitle(), newest.shortSHA + QStringLiteral("  Change the ends"),
                                  10'000);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const SideBySideDocument *document = view.pane()->state().document();
                return document && document->changeJumpTargets().size() == 5;
            },
            20'000));

        view.toolbar()->commitMenu()->actions().first()->trigger();
        QCOMPARE(state.scope(), GitDiffScope::branch());
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QTRY_COMPARE(view.windowTitle(), QStringLiteral("Branch Changes"));
    }

    void toolbarDrivesLayoutAndCommentsPane()
    {
        QSettings defaults(m_settings.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
        AppSession session(defaults, m_repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.pane()->state().document(); }, 20'000));
        view.toolbar()->findChild<QToolButton *>(QStringLiteral("diff-layout-split"))->click();
        QCOMPARE(session.project()->configuration().diffLayout, DiffLayoutMode::split);
        QTRY_COMPARE(view.pane()->state().document()->layout, DiffLayoutMode::split);
        // A new project state reads the saved layout.
        session.openProject(m_repository.path());
        QCOMPARE(session.project()->configuration().diffLayout, DiffLayoutMode::split);

        auto *toggle = view.toolbar()->findChild<QToolButton *>(QStringLiteral("comments-panel-toggle"));
        toggle->click();
        QVERIFY(view.pane()->showsCommentsPanel());
        QCOMPARE(toggle->text(), QStringLiteral("Hide Comments"));
        toggle->click();
        QVERIFY(!view.pane()->showsCommentsPanel());
    }

    // Open a repository, jump to the first change, select two rows, Ctrl+K, type, Ctrl+Return,
    // and read the comment back the way a script would.
    void commentWrittenWithKeysAndClicksReachesTheCommandLine()
    {
        ScratchRepository repository;
        makeReview(repository);
        QSettings defaults(m_settings.filePath(QStringLiteral("endtoend.ini")), QSettings::IniFormat);
        AppSession session(defaults, repository.path());
        RootView view(*session.project());
        view.resize(1200, 600);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        ContentPaneView *pane = view.pane();
        CodeTextView *main = pane->codeArea()->mainView();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pane->state().document() && isLoaded(main) && pane->state().topDocumentLine() == 1;
            },
            20'000));

        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        const QList<int> targets = pane->state().document()->changeJumpTargets();
        QCOMPARE(pane->statusCapsule()->text(), QStringLiteral("Change 1 of %1").arg(targets.size()));
        const int target = targets.first();
        QTRY_COMPARE(pane->state().scrollRequest()->line, std::max(1, target - 3));

        QWidget *viewport = main->textArea()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(main, target));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowEndPoint(main, target + 1));
        QTRY_VERIFY(pane->state().lastPrimarySelection());
        QCOMPARE(pane->state().lastPrimarySelection()->startLine, target);
        QCOMPARE(pane->state().lastPrimarySelection()->endLine, target + 1);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        InlineCommentComposer *composer = pane->composerOverlay()->composer();
        QTRY_VERIFY(composer->isVisible());
        QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Please rename this line"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!composer->isVisible());
        ReviewCommentsController::flushPendingSaves();

        const CliRun run = runCli(QStringLiteral("comments"), {QStringLiteral("--json"), repository.path()});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray comments = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(comments.size(), 1);
        const QJsonObject comment = comments.first().toObject();
        QCOMPARE(comment.value(QStringLiteral("body")).toString(), QStringLiteral("Please rename this line"));
        QCOMPARE(comment.value(QStringLiteral("filePath")).toString(), QStringLiteral("a.txt"));
        QCOMPARE(comment.value(QStringLiteral("startLine")).toInt(), 10);
        QCOMPARE(comment.value(QStringLiteral("endLine")).toInt(), 10);
    }

private:
    QTemporaryDir m_dataHome;
    QTemporaryDir m_settings;
    ScratchRepository m_repository;
};

QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"
