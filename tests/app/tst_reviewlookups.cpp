// Ctrl-click lookups from the review document into the explorer panel, against the real
// TypeScript service of a scratch repository, and the comments written in the panel.
#include "background/viewstatesavequeue.h"
#include "comments/commentspaneview.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "navigation/explorerpanelview.h"
#include "navigation/referencerow.h"
#include "navigation/referencesdropdownoverlay.h"
#include "navigation/referencesdropdownview.h"
#include "review/loading/viewstatesaver.h"
#include "review/lookupbinding.h"
#include "reviewwindowharness.h"
#include "teststorage.h"
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace ReviewWindowHarness;

namespace {

// Long enough that the panel has to scroll to the usages, and goes on after them so that a
// scroll that puts them near the top is not cut short by the end of the file, whatever the
// height of a row.
QByteArray mainSource()
{
    QByteArray text = "import { distance } from \"./geometry\";\n\nconst origin = { x: 0, y: 0 };\n";
    for (int i = 1; i <= 60; ++i)
        text += QByteArray("const filler") + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    text += "console.log(distance(origin, { x: 3, y: 4 }));\n"; // line 64
    text += "console.log(distance({ x: 1, y: 1 }, origin));\n"; // line 65
    for (int i = 1; i <= 40; ++i)
        text += QByteArray("const after") + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    return text;
}

const QByteArray geometrySource = "export interface Point {\n"
                                  "    x: number;\n"
                                  "    y: number;\n"
                                  "}\n"
                                  "\n"
                                  "export function distance(a: Point, b: Point): number {\n" // line 6
                                  "    return Math.hypot(a.x - b.x, a.y - b.y);\n"
                                  "}\n";

constexpr int usageLine = 64;
constexpr int secondUsageLine = 65;
constexpr int definitionLine = 6;

// The column (1-based) of the middle of the first occurrence of the word in the text.
int columnOf(const QString &text, const QString &word)
{
    // Aiming at the middle keeps the click away from the word's edges. In the row
    // "console.log(distance(origin, ..." the word starts at index 12 and has 8 letters, so the
    // column is 12 + 1 + 4 = 17. A missing word gives -1, which callers check before using the
    // column.
    const qsizetype at = text.indexOf(word);
    return at < 0 ? -1 : int(at + 1 + word.size() / 2);
}

} // namespace

// Each test builds its own pane through loadedPane, while the repository is filled once in
// initTestCase and shared by all of them. A test that changed files or branches would affect the
// tests after it.
class TestReviewLookups : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void definitionInAnotherFileOpensThere();
    void definitionItselfShowsItsUsages();
    void secondClickWhileResolvingIsIgnored();
    void clicksWithoutLookup_data();
    void clicksWithoutLookup();
    void missingToolchainIsReported();
    void backRestoresThePreviousPosition();
    void panelCommentsAreListedAndJumpedTo();
    void closingThePanelDropsOnlyItsDraft();

private:
    /// A pane on the repository's branch, its document shown, its language service running
    /// unless `warm` is false.
    std::unique_ptr<Pane> loadedPane(bool warm = true);
    /// The document row of a line of a file of the review.
    static int rowOf(const Pane &pane, const QString &path, int line);
    /// Ctrl-clicks on the word in the row of the main view (scrolled into view first).
    static void ctrlClickInChanges(Pane &pane, int row, const QString &word);
    /// Ctrl-clicks on the word in a line of the file shown in the panel.
    static void ctrlClickInPanel(ExplorerPanelView *view, int line, const QString &word);
    static bool waitForPanelText(LookupBinding &lookups);

    ScratchRepository m_repository;
};

void TestReviewLookups::initTestCase()
{
    // Storage and Git configuration are isolated before the repository's first commit and before
    // the first pane is created.
    QVERIFY(TestStorage::isolate());
    ScratchRepository::isolateGitConfiguration();
    QVERIFY2(!QStandardPaths::findExecutable("node").isEmpty(), "node must be on PATH");
    // Only the readme is committed on the base branch. Everything added after the switch to
    // feature is therefore part of the review, with each line of the sources shown as new.
    QVERIFY(m_repository.writeFile("README.md", "readme\n"));
    m_repository.commitAll("base");
    m_repository.switchBranch("feature");
    QVERIFY(m_repository.writeFile("src/main.ts", mainSource()));
    QVERIFY(m_repository.writeFile("src/geometry.ts", geometrySource));
    // A file the TypeScript lookups do not cover, but which contains the same word, for the test
    // of clicks that start no lookup.
    QVERIFY(m_repository.writeFile("notes.md", "# distance\n\nThe distance of two points.\n"));
    QVERIFY(m_repository.writeFile(
        "tsconfig.json",
        R"({ "compilerOptions": { "strict": true, "target": "es2020" }, "include": ["src"] })"));
    m_repository.commitAll("Add geometry");
    // The project's TypeScript: the package installed for this source tree, kept out of the review.
    QVERIFY(QFile::link(QStringLiteral(CENDRY_SOURCE_DIR "/node_modules"),
                        m_repository.filePath("node_modules")));
    // The pattern has no trailing slash on purpose: Git treats a symbolic link as a file, and
    // "node_modules/" would match directories only, so the link would show up as an untracked
    // file.
    QVERIFY(m_repository.writeFile(".git/info/exclude", "node_modules\n"));
}

void TestReviewLookups::cleanup()
{
    // Runs after each test and each data row. Saves still waiting are finished here, so that the
    // view state and comments of one test are not written while the next one is already running.
    ViewStateSaveQueue::waitForPendingSaves();
    ReviewCommentsController::flushPendingSaves();
}

std::unique_ptr<Pane> TestReviewLookups::loadedPane(bool warm)
{
    // The layout is fixed to unified, and the size is given so that enough rows fit on screen for
    // the clicks below. A failure is returned as a null pointer because QVERIFY can only be used
    // in functions that return void; the tests check the pointer themselves.
    auto pane = std::make_unique<Pane>(DiffLayoutMode::unified, QSize(1200, 700));
    if (!pane->load(m_repository.path()))
        return nullptr;
    // A cold service reads the project first, which on a busy machine can take longer than a
    // user's lookup may wait: the tests' lookups wait longer, and the tests ask once beforehand.
    pane->view->lookups().definitions().setLookupTimeout(120.0);
    if (!warm)
        return pane;
    bool answered = false;
    // Asks for the word distance on usageLine, where column 15 lies inside it. Only the fact that
    // an answer came matters, not what it says.
    pane->view->lookups().definitions().definition(
        m_repository.path(), m_repository.filePath("src/main.ts"), usageLine, 15,
        [&](const TSServer::DefinitionResult &) { answered = true; });
    // The wait of 150 seconds is longer than the lookup timeout of 120 set above, so a lookup that
    // runs into its own timeout can still report back before this gives up.
    if (!QTest::qWaitFor([&] { return answered; }, 150'000))
        return nullptr;
    return pane;
}

int TestReviewLookups::rowOf(const Pane &pane, const QString &path, int line)
{
    const SideBySideDocument &document = pane.document();
    const std::optional<SideBySideDocument::Section> section = document.sectionForPath(path);
    if (!section)
        return -1;
    // Searches the right side, which holds the line numbers of the new version of the file.
    // Document rows count from 1 and the list from 0, hence row - 1. The result is -1 when the
    // file is not in the review or the line is not shown, and ctrlClickInChanges rejects that
    // value.
    for (int row = section->headerLine; row <= section->endLine; ++row) {
        if (document.column(Side::right).fileLines.at(row - 1) == line)
            return row;
    }
    return -1;
}

// A failed QVERIFY in here leaves only this helper and is recorded as a failure, while the calling
// test goes on with its next line. The checks in the tests after such a click may then fail as a
// consequence.
void TestReviewLookups::ctrlClickInChanges(Pane &pane, int row, const QString &word)
{
    QVERIFY(row > 0);
    // Leaves five rows above the target so that it is not at the very edge of the view. For the
    // first rows the subtraction would go below 1, which std::max prevents.
    pane.state().requestScroll(std::max(1, row - 5));
    CodeTextArea *area = pane.main()->textArea();
    const QString rowText = area->rowText(row);
    const int column = columnOf(rowText, word);
    QVERIFY2(column > 0, qPrintable(rowText));
    // Turns row and column into an offset in the whole text. The column counts from 1, so one is
    // taken off.
    const qsizetype offset = area->lineIndex().start(row) + column - 1;
    // The requested scroll is not assumed to be done at once. A click sent earlier would use
    // coordinates outside the viewport, so this waits until the character is really on screen.
    QVERIFY(QTest::qWaitFor(
        [&] { return area->viewport()->rect().contains(area->cursorRect(offset).center()); }));
    // The rectangle is read again after the wait because scrolling has moved it. The click goes
    // two pixels to the right of the caret, onto the character itself and not onto the border
    // between two characters.
    const QRect caret = area->cursorRect(offset);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(caret.left() + 2, caret.center().y()));
}

void TestReviewLookups::ctrlClickInPanel(ExplorerPanelView *view, int line, const QString &word)
{
    CodeTextArea *area = view->codeView()->textArea();
    // The panel fills in its text some time after the file is opened. The panel shows the file
    // alone, so row and line number are the same and the row count tells when the line is there.
    QVERIFY(QTest::qWaitFor([&] { return area->rowCount() >= line; }, 10'000));
    const QString rowText = area->rowText(line);
    const int column = columnOf(rowText, word);
    QVERIFY2(column > 0, qPrintable(rowText));
    const QRect caret = area->cursorRect(area->lineIndex().start(line) + column - 1);
    // Unlike ctrlClickInChanges, this helper does not scroll. The caller has to bring the line
    // into view first, and this check says so when it has not.
    QVERIFY2(area->viewport()->rect().contains(caret.center()), "the line is not on screen");
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(caret.left() + 2, caret.center().y()));
}

bool TestReviewLookups::waitForPanelText(LookupBinding &lookups)
{
    return QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the controller can report its state apart from the view,
            // and callers use explorerView() right after this returns, so it must not be null.
            return lookups.explorer().state().kind == ExplorerController::State::Kind::text
                   && lookups.explorerView();
        },
        10'000);
}

void TestReviewLookups::definitionInAnotherFileOpensThere()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    ctrlClickInChanges(*pane, rowOf(*pane, "src/main.ts", usageLine), "distance");
    // Checked straight after the click, before any further wait, because the answer comes later
    // through the event loop. The status line must show the running lookup during that time.
    QVERIFY(lookups.isResolvingDefinition());
    QCOMPARE(pane->state().transientStatus(), LookupBinding::resolvingStatus());

    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isResolvingDefinition(), 60'000);
    // The message about the running lookup has to be gone once the result is there, otherwise it
    // would stay in the window next to the opened file.
    QCOMPARE(pane->state().transientStatus(), std::nullopt);
    const std::optional<ExplorerController::FileEntry> entry = lookups.explorer().currentFileEntry();
    QVERIFY(entry);
    QCOMPARE(entry->displayPath, QStringLiteral("src/geometry.ts"));
    // A definition is focused as a range of one line, here 6 to 6.
    QCOMPARE(entry->focusLineRange, (RowRange{definitionLine, definitionLine}));
    QVERIFY(lookups.explorerPanel().isVisible());
    QCOMPARE(lookups.explorerPanel().panel()->windowTitle(), QStringLiteral("geometry.ts"));
    QVERIFY(waitForPanelText(lookups));
    ExplorerPanelView *view = lookups.explorerView();
    QCOMPARE(view->headerTitle(), QStringLiteral("geometry.ts"));
    QCOMPARE(view->headerSubtitle(), QStringLiteral("src"));
    QVERIFY(view->codeView()->textArea()->text().startsWith("export interface Point"));
}

void TestReviewLookups::definitionItselfShowsItsUsages()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    // Clicking the name where it is defined would lead back to the same place, so the lookup
    // offers the usages instead and the panel stays closed.
    ctrlClickInChanges(*pane, rowOf(*pane, "src/geometry.ts", definitionLine), "distance");
    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isResolvingDefinition(), 60'000);
    QVERIFY(!lookups.explorerPanel().isVisible());
    const std::optional<SymbolReferencesPresentation> presentation = lookups.changesReferencesDropdown();
    // If no dropdown came up, the failure message shows the current status, which may say why the
    // lookup ended without one.
    QVERIFY2(presentation, qPrintable(pane->state().transientStatus().value_or("no status")));
    QCOMPARE(presentation->symbol, QStringLiteral("distance"));
    QVERIFY(!presentation->anchor.isEmpty());
    const QString geometry = QDir(m_repository.path()).filePath("src/geometry.ts");
    QList<int> mainLines;
    // The clicked definition must not be offered as one of its own usages. It is checked twice, by
    // the flag and by file and line, so a wrong flag alone cannot hide it.
    for (const TSReference &reference : presentation->references) {
        QVERIFY(!reference.isDefinition);
        QVERIFY(!(reference.file == geometry && reference.line == definitionLine));
        if (reference.file.endsWith("src/main.ts"))
            mainLines.append(reference.line);
    }
    QVERIFY(mainLines.contains(usageLine) && mainLines.contains(secondUsageLine));

    // The dropdown is shown next to the click; choosing a row opens its place.
    ReferencesDropdownView *dropdown = pane->view->referencesOverlay()->dropdown();
    QVERIFY(dropdown->isVisible());
    QCOMPARE(dropdown->rows().size(), presentation->references.size());
    ReferenceRow *row = nullptr;
    for (ReferenceRow *candidate : dropdown->rows()) {
        if (candidate->reference().line == secondUsageLine)
            row = candidate;
    }
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // The presentation is cleared as part of handling the click, while the widget may be hidden a
    // little later. So the first is compared directly and the second is waited for.
    QCOMPARE(lookups.changesReferencesDropdown(), std::nullopt);
    QTRY_VERIFY(!dropdown->isVisible());
    QVERIFY(lookups.explorerPanel().isVisible());
    const std::optional<ExplorerController::FileEntry> entry = lookups.explorer().currentFileEntry();
    QVERIFY(entry);
    QCOMPARE(entry->displayPath, QStringLiteral("src/main.ts"));
    QCOMPARE(entry->focusLineRange, (RowRange{secondUsageLine, secondUsageLine}));
}

void TestReviewLookups::secondClickWhileResolvingIsIgnored()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    ctrlClickInChanges(*pane, rowOf(*pane, "src/main.ts", usageLine), "distance");
    QVERIFY(lookups.isResolvingDefinition());
    // `origin` is defined in main.ts: had this click been taken, the panel would end up there.
    ctrlClickInChanges(*pane, rowOf(*pane, "src/main.ts", secondUsageLine), "origin");
    QCOMPARE(pane->state().transientStatus(), LookupBinding::resolvingStatus());
    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isResolvingDefinition(), 60'000);
    // Gives a second lookup, had one been started, time to finish and open its file. Without the
    // pause, the checks below could pass simply because they came too early.
    QTest::qWait(500);
    // One entry in the stack means that just the first click opened something.
    QCOMPARE(lookups.explorer().stack().size(), 1);
    QCOMPARE(lookups.explorer().currentFileEntry()->displayPath, QStringLiteral("src/geometry.ts"));
}

void TestReviewLookups::clicksWithoutLookup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("line"); // 0: the file's header row
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("opensPanel");

    QTest::newRow("other language") << "notes.md" << 3 << "distance" << LookupBinding::unsupportedFileStatus()
                                    << false;
    // A click on a header opens the file itself, so there is no status message and the panel
    // becomes visible.
    QTest::newRow("header row") << "notes.md" << 0 << "notes" << QString() << true;
}

void TestReviewLookups::clicksWithoutLookup()
{
    QFETCH(QString, path);
    QFETCH(int, line);
    QFETCH(QString, word);
    QFETCH(QString, status);
    QFETCH(bool, opensPanel);
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    // rowOf cannot find a header, since it searches by line number and file lines start at 1. The
    // value 0 is therefore free to stand for the header row.
    const int row = line == 0 ? pane->headerOf(path) : rowOf(*pane, path, line);
    if (line == 0) {
        // The header bar covers the header rows: the click reaches the view through its handler.
        lookups.commandClickInChanges(row, 1, QRectF(10, 10, 8, 16));
    } else {
        ctrlClickInChanges(*pane, row, word);
    }
    // Checked without waiting: neither click may start a lookup, so there is nothing that could
    // still be running.
    QVERIFY(!lookups.isResolvingDefinition());
    QCOMPARE(pane->state().transientStatus().value_or(QString()), status);
    QCOMPARE(lookups.explorerPanel().isVisible(), opensPanel);
    if (opensPanel) {
        QCOMPARE(lookups.explorer().currentFileEntry()->displayPath, path);
        // The whole file was asked for and not a place in it, so no line is focused.
        QCOMPARE(lookups.explorer().currentFileEntry()->focusLineRange, std::nullopt);
    }
}

void TestReviewLookups::missingToolchainIsReported()
{
    // Loaded without the warm-up, so that this test has not already started the language service
    // when the environment is replaced.
    const std::unique_ptr<Pane> pane = loadedPane(false);
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    QProcessEnvironment nothing;
    // With a PATH that leads nowhere, node cannot be found through it. The environment has to be
    // set before the click, as the lookup is what needs the tool.
    nothing.insert("PATH", "/nonexistent");
    nothing.insert("HOME", QDir::homePath());
    lookups.definitions().setEnvironment(nothing);
    ctrlClickInChanges(*pane, rowOf(*pane, "src/main.ts", usageLine), "distance");
    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isResolvingDefinition(), 30'000);
    QCOMPARE(pane->state().transientStatus(), DefinitionController::toolchainNotFoundMessage());
    // A failed lookup only leaves a message; it must not open an empty panel.
    QVERIFY(!lookups.explorerPanel().isVisible());
}

void TestReviewLookups::backRestoresThePreviousPosition()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    lookups.openSection("src/main.ts");
    QVERIFY(waitForPanelText(lookups));
    ExplorerPanelView *view = lookups.explorerView();
    // The file just opened is the only one in the stack, so there is nowhere to go back to.
    QVERIFY(!view->backButton()->isEnabled());
    // Refocusing the file on top scrolls it without loading it again.
    lookups.explorer().open(m_repository.filePath("src/main.ts"), "src/main.ts",
                            RowRange{usageLine - 20, usageLine - 20});
    QTRY_COMPARE(lookups.explorer().currentTopLine(), usageLine - 23);

    ctrlClickInPanel(view, usageLine, "distance");
    // A lookup started in the panel reports its progress in the panel's own status, not in the
    // transient status of the review document.
    QCOMPARE(lookups.explorer().status(), LookupBinding::resolvingStatus());
    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isResolvingDefinition(), 60'000);
    QCOMPARE(lookups.explorer().currentFileEntry()->displayPath, QStringLiteral("src/geometry.ts"));
    QCOMPARE(lookups.explorer().status(), std::nullopt);
    QVERIFY(waitForPanelText(lookups));
    QVERIFY(view->backButton()->isEnabled());

    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    QCOMPARE(lookups.explorer().currentFileEntry()->displayPath, QStringLiteral("src/main.ts"));
    // Going back changes the entry at once, but the text has to be there before the scroll
    // position can be restored.
    QVERIFY(waitForPanelText(lookups));
    QTRY_COMPARE(view->codeView()->textArea()->visibleRows().first, usageLine - 23);
    QTRY_COMPARE(lookups.explorer().currentTopLine(), usageLine - 23);
}

void TestReviewLookups::panelCommentsAreListedAndJumpedTo()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    ReviewCommentsController &comments = pane->view->comments();
    // The tests share one repository, so comments left from elsewhere are removed first. The count
    // of cards below relies on starting with none.
    comments.clearAll();
    lookups.openSection("src/geometry.ts");
    QVERIFY(waitForPanelText(lookups));
    ExplorerPanelView *view = lookups.explorerView();

    // Without a selection Ctrl+K only says what to do.
    view->beginCommentFromKeyboard();
    QCOMPARE(lookups.explorer().status(), QStringLiteral("Select lines to comment on."));
    QCOMPARE(comments.draft(), std::nullopt);

    selectRows(view->codeView(), 2, 3);
    // The view learns about the selection after it was made in the text area, so this waits until
    // the view reports it. Ctrl+K before that would only give the hint tested above.
    QTRY_VERIFY(view->currentSelection());
    // The panel's own Ctrl+K, beside the review window's.
    lookups.explorerPanel().panel()->activateWindow();
    // Keyboard shortcuts go to the active window. Without this wait the key could reach the review
    // window's shortcut, or none.
    QVERIFY(QTest::qWaitForWindowActive(lookups.explorerPanel().panel()));
    QTest::keyClick(view->codeView()->textArea(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(comments.draft());
    // A comment made in the panel belongs to the source file and its line numbers, while one made
    // in the review document has the origin diff. The tests below depend on this difference.
    QCOMPARE(comments.draft()->origin, ReviewComment::Origin::source);
    QCOMPARE(comments.draft()->filePath, QStringLiteral("src/geometry.ts"));
    QCOMPARE(comments.draft()->startLine, 2);
    QCOMPARE(comments.draft()->endLine, 3);
    QTRY_VERIFY(view->composer()->isVisible());
    comments.setDraftText("Use integers.");
    const std::optional<ReviewComment> comment = comments.commitDraft();
    QVERIFY(comment);
    QTRY_VERIFY(!view->composer()->isVisible());
    QCOMPARE(view->commentRanges(), (QList<RowRange>{{2, 3}}));

    // Listed in the comments pane, which opened for the first comment.
    QVERIFY(pane->view->showsCommentsPanel());
    QList<QWidget *> cards = pane->view->commentsPane()->findChildren<QWidget *>("comment-card");
    QCOMPARE(cards.size(), 1);

    // The panel closes; the card brings the file back, focused on the comment's lines.
    lookups.explorerPanel().panel()->close();
    QCOMPARE(lookups.explorer().stack().size(), 0);
    // The selection is cleared so that the click on the card is what sets it again; otherwise the
    // next check could pass without the click doing anything.
    comments.setSelectedCommentID(std::nullopt);
    QTest::mouseClick(cards.first(), Qt::LeftButton, {}, QPoint(20, 8));
    QCOMPARE(comments.selectedCommentID(), comment->id);
    QVERIFY(lookups.explorerPanel().isVisible());
    const std::optional<ExplorerController::FileEntry> entry = lookups.explorer().currentFileEntry();
    QVERIFY(entry);
    QCOMPARE(entry->displayPath, QStringLiteral("src/geometry.ts"));
    QCOMPARE(entry->url, m_repository.filePath("src/geometry.ts"));
    // The card leads to all the lines of the comment, 2 to 3, and not just to its first line.
    QCOMPARE(entry->focusLineRange, (RowRange{2, 3}));
    QVERIFY(waitForPanelText(lookups));

    // Its marker in the panel selects it again.
    comments.setSelectedCommentID(std::nullopt);
    QSignalSpy selected(view, &ExplorerPanelView::commentSelected);
    // The marker's signal is emitted directly, so the test needs no pixel position of the marker.
    emit view->codeView()->commentMarkerClicked({2, 3});
    QCOMPARE(selected.size(), 1);
    QCOMPARE(comments.selectedCommentID(), comment->id);
    emit view->codeView()->commentMarkerClicked({3, 3});
    QCOMPARE(selected.size(), 1);
    comments.clearAll();
}

void TestReviewLookups::closingThePanelDropsOnlyItsDraft()
{
    const std::unique_ptr<Pane> pane = loadedPane();
    QVERIFY(pane);
    LookupBinding &lookups = pane->view->lookups();
    ReviewCommentsController &comments = pane->view->comments();
    lookups.openSection("src/geometry.ts");
    QVERIFY(waitForPanelText(lookups));
    selectRows(lookups.explorerView()->codeView(), 6, 6);
    QTRY_VERIFY(lookups.explorerView()->currentSelection());
    lookups.explorerView()->beginCommentFromKeyboard();
    QVERIFY(comments.draft());
    comments.setDraftText("unfinished");
    lookups.explorerPanel().panel()->close();
    // Closing the panel takes away the place where this draft was being written, so both the draft
    // and its text are discarded.
    QCOMPARE(comments.draft(), std::nullopt);
    QCOMPARE(comments.draftText(), QString());

    // A draft on the review document survives the panel.
    const int row = rowOf(*pane, "src/main.ts", 3);
    QVERIFY(pane->scrollTo(row));
    selectRows(pane->main(), row, row);
    pane->view->commenting().beginCommentFromKeyboard();
    QVERIFY(comments.draft());
    QCOMPARE(comments.draft()->origin, ReviewComment::Origin::diff);
    comments.setDraftText("keep me");
    // Opening and closing the panel again must leave this draft alone, since its origin is diff.
    // The text is checked as well, because a draft that survived empty would still lose the user's
    // work.
    lookups.openSection("src/geometry.ts");
    lookups.explorerPanel().panel()->close();
    QVERIFY(comments.draft());
    QCOMPARE(comments.draftText(), QStringLiteral("keep me"));
    // Ends the draft so that this test leaves no unfinished comment behind.
    comments.cancelDraft();
}

QTEST_MAIN(TestReviewLookups)
#include "tst_reviewlookups.moc"
