// The explorer panel: its window, the view's header, states and keys, and where the references
// dropdown goes.
#include "codeview/codetextarea.h"
#include "codeview/find/codefindbar.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "navigation/explorercontroller.h"
#include "navigation/explorerpanelcontroller.h"
#include "navigation/explorerpanelview.h"
#include "navigation/referencesdropdownoverlay.h"
#include "navigation/referencesdropdownview.h"
#include "teststorage.h"
#include "theme/elidedlabel.h"
#include "theme/overlaytransition.h"
#include "theme/placeholderview.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Written as every other shortcut text of the platform.
#ifdef Q_OS_MACOS
const QString hint = QStringLiteral("⌘-click a symbol in the changes to explore it");
#else
// emptyExplorer compares the placeholder's text with this word for word, so a change of wording in
// the view has to be made here as well, in both branches.
const QString hint = QStringLiteral("Ctrl-click a symbol in the changes to explore it");
#endif

// Selects whole lines of a code view as a user would.
void selectLines(CodeTextView *view, int first, int last)
{
    CodeTextArea *area = view->textArea();
    // The selection runs from the start of `first` to the end of `last`, both counted from 1:
    // keyboardComment selects 4 to 5 and gets startLine 4 and endLine 5 back. Views report the
    // selection later, so callers wait for currentSelection().
    area->setTextCursor({area->lineIndex().start(first), area->lineIndex().end(last)});
}

} // namespace

// Each test builds its own controllers and view; what they share is the folder of sample files and
// the panel's frame in QSettings. A test that stores a frame has to remove it again, or a later
// first-size check would start from it. Qt Test runs the slots in the order declared and feeds
// each one from the `_data` slot of the same name.
class TestExplorerPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void panelIsMadeOnceAndRemembersItsFrame();
    void fittedFrame_data();
    void fittedFrame();
    void panelComesUpWholeOnItsScreen_data();
    void panelComesUpWholeOnItsScreen();
    void emptyExplorer();
    void headerTexts_data();
    void headerTexts();
    void statesShowTheirContent();
    void keyboardComment();
    void anotherFileClosesFindAndForgetsSelection();
    void dropdownPlacement_data();
    void dropdownPlacement();
    void dropdownChoicesAndBackdrop();
    void statusFadesInAndOut();
    void escape_data();
    void escape();
    void changeOnDiskKeepsThePlace_data();
    void changeOnDiskKeepsThePlace();

private:
    QString file(const QString &name) const { return m_folder.filePath(name); }
    bool waitForText(ExplorerController &explorer, ExplorerPanelView &view) const;

    // Filled once by initTestCase and only read afterwards. It is deleted from disk with the test
    // object, at the end of main.
    QTemporaryDir m_folder;
};

void TestExplorerPanel::initTestCase()
{
    // Has to come before the first use of QSettings, because the tests write and remove the frame
    // key there.
    QVERIFY(TestStorage::isolate());
    QSettings().remove(ExplorerPanelController::frameKey);
    QVERIFY(m_folder.isValid());
    for (const QString &name : {QStringLiteral("a.ts"), QStringLiteral("b.ts")}) {
        QFile out(file(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 120; ++line)
            out.write(QStringLiteral("const %1%2 = %2;\n").arg(name.left(1)).arg(line).toUtf8());
    }
    QFile binary(file("image.png"));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    // The length is given because the data contains NUL bytes: without it, QByteArray would stop
    // at the first one and the file would end after 8 bytes instead of 11.
    binary.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
}

bool TestExplorerPanel::waitForText(ExplorerController &explorer,
                                    [[maybe_unused]] ExplorerPanelView &view) const
{
    // The text is loaded after open() has returned, so the event loop must run before it can be
    // used. Gives false after ten seconds; callers wrap it in QVERIFY, which ends the test there.
    return QTest::qWaitFor([&] { return explorer.state().kind == ExplorerController::State::Kind::text; },
                           10'000);
}

void TestExplorerPanel::panelIsMadeOnceAndRemembersItsFrame()
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    QRect movedFrame;
    {
        // The block's end destroys this controller, so what `next` knows of the frame further down
        // cannot come from the same object.
        ExplorerPanelController controller(&owner);
        // Making the controller makes no window; the first present() does.
        QCOMPARE(controller.panel(), nullptr);
        auto *first = new QLabel("first");
        controller.present(first, "a.ts");
        QWidget *panel = controller.panel();
        QVERIFY(panel);
        QVERIFY(panel->windowFlags() & Qt::Tool);
        QCOMPARE(panel->windowTitle(), QStringLiteral("a.ts"));
        QCOMPARE(panel->size(), ExplorerPanelController::initialSize);
        QCOMPARE(panel->minimumSize(), ExplorerPanelController::minimumSize);
        QVERIFY(controller.isVisible());

        QSignalSpy closed(&controller, &ExplorerPanelController::closed);
        panel->setGeometry(QRect(QPoint(40, 50), QSize(600, 500)));
        // Read back rather than taken from the rectangle set above, so that the later comparisons
        // use what the platform really gave the window.
        movedFrame = panel->geometry();
        panel->close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!controller.isVisible());

        // Presented again: the same window, the new view instead of the old one.
        QPointer<QLabel> old(first);
        controller.present(new QLabel("second"), "b.ts");
        QCOMPARE(controller.panel(), panel);
        // There is no wait between present() and this check, so the old view must already be
        // destroyed when present() returns. The QPointer turns null at that moment.
        QVERIFY(!old);
        QCOMPARE(panel->windowTitle(), QStringLiteral("b.ts"));
        QCOMPARE(panel->size(), movedFrame.size());
    }
    // A new run starts where the last one left the panel.
    ExplorerPanelController next(&owner);
    next.present(new QLabel("third"), "c.ts");
    QCOMPARE(next.panel()->size(), movedFrame.size());
    // Otherwise the frame would stay in the settings for the tests that follow.
    QSettings().remove(ExplorerPanelController::frameKey);
}

// Frames here include the window's border and title bar. The rule the rows spell out: the size is
// cut to the available area but never below the minimum, then the frame is moved just far enough
// to lie inside, and where both cannot hold, the top left corner wins.
void TestExplorerPanel::fittedFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("fitted");

    const QRect small(0, 0, 1100, 600);
    const QSize minimum(484, 324);
    QTest::newRow("fits: kept") << QRect(100, 50, 724, 644) << QRect(0, 0, 1600, 1000) << minimum
                                << QRect(100, 50, 724, 644);
    QTest::newRow("just fits, at the corner") << QRect(0, 0, 1100, 600) << small << minimum << small;
    // The height 644 is cut to 600 and the top moves from -22 to 0. The width 724 fits into 1100,
    // so x stays 188.
    QTest::newRow("first size centred on a 600-high screen: title bar above the top")
        << QRect(188, -22, 724, 644) << small << minimum << QRect(188, 0, 724, 600);
    QTest::newRow("larger than the screen both ways")
        << QRect(-40, -40, 2000, 1200) << small << minimum << small;
    // Only moved, not shrunk: x becomes 1100 - 500 = 600 and y becomes 600 - 400 = 200.
    QTest::newRow("over the right and bottom edges")
        << QRect(900, 500, 500, 400) << small << minimum << QRect(600, 200, 500, 400);
    QTest::newRow("above the top") << QRect(100, -30, 500, 400) << small << minimum
                                   << QRect(100, 0, 500, 400);
    QTest::newRow("left of the left edge")
        << QRect(-50, 100, 500, 400) << small << minimum << QRect(0, 100, 500, 400);
    // The screen does not start at 0: x goes up to its left edge, 1600, and with the height cut
    // from 644 to 600 the only y that fits is 0.
    QTest::newRow("a second screen, right of the first")
        << QRect(1500, 700, 724, 644) << QRect(1600, 0, 1100, 600) << minimum << QRect(1600, 0, 724, 600);
    // The available area starts at y 32 and is 568 high, so both the top and the height follow it
    // and not the full screen.
    QTest::newRow("a top bar takes the screen's first rows")
        << QRect(188, -22, 724, 644) << QRect(0, 32, 1100, 568) << minimum << QRect(188, 32, 724, 568);
    // Pulled back to the nearest place that holds all of it: x is 1100 - 600 = 500, y is 600 - 500
    // = 100.
    QTest::newRow("wholly off the screen")
        << QRect(3000, 2000, 600, 500) << small << minimum << QRect(500, 100, 600, 500);
    // 400×300 cannot hold the least size of 484×324. The frame keeps that size, starts at the
    // screen's corner and runs over the right and bottom edges.
    QTest::newRow("screen smaller than the least size: the title bar's corner on it")
        << QRect(50, 40, 724, 644) << QRect(0, 0, 400, 300) << minimum << QRect(0, 0, 484, 324);
    // An empty area must be told apart from a tiny one; treated as a screen, it would squeeze the
    // frame to the minimum.
    QTest::newRow("no screen known: left alone")
        << QRect(188, -22, 724, 644) << QRect() << minimum << QRect(188, -22, 724, 644);
}

void TestExplorerPanel::fittedFrame()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QFETCH(QRect, fitted);
    // The function works on plain rectangles, so these cases need no window and no particular
    // screen.
    QCOMPARE(ExplorerPanelController::fittedFrame(frame, available, minimum), fitted);
}

// Goes through real windows what fittedFrame checks in numbers. The sizes in the table are without
// the window's frame, while the whole frame has to fit the screen.
void TestExplorerPanel::panelComesUpWholeOnItsScreen_data()
{
    QTest::addColumn<QRect>("owner");    // where the review window is
    QTest::addColumn<QRect>("saved");    // the panel's frame from an earlier run, none when null
    QTest::addColumn<QString>("screen"); // the screen the panel comes up on
    QTest::addColumn<QSize>("size");     // its size there, any when empty

    // Two screens side by side (see main): "roomy" 1600×1000 at the origin, "small" 1100×600
    // right of it. The platform frames every window with 2 pixels on each side.
    const QRect onRoomy(100, 100, 1200, 800);
    const QRect onSmall(1650, 20, 1000, 560);
    QTest::newRow("first size, where it fits")
        << onRoomy << QRect() << "roomy" << ExplorerPanelController::initialSize;
    // 600 less 2 pixels of frame at the top and 2 at the bottom leaves 596. The width of 720 fits
    // and is kept.
    QTest::newRow("first size, on a screen 600 high") << onSmall << QRect() << "small" << QSize(720, 596);
    QTest::newRow("saved on a taller screen")
        << onSmall << QRect(1700, 40, 800, 900) << "small" << QSize(800, 596);
    // The small screen spans x 1600 to 2700, but the saved panel would reach 2400 + 600 = 3000. It
    // has to move left and keep its size.
    QTest::newRow("saved over the screen's right edge")
        << onSmall << QRect(2400, 100, 600, 400) << "small" << QSize(600, 400);
    // The screen's name is left open here: the panel may come up on either one, as long as it is
    // wholly on it with its size kept.
    QTest::newRow("saved where there is no screen now")
        << onSmall << QRect(6000, 4000, 700, 500) << "" << QSize(700, 500);
}

void TestExplorerPanel::panelComesUpWholeOnItsScreen()
{
    QFETCH(QRect, owner);
    QFETCH(QRect, saved);
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    // The rows are written for the two-screen layout; with other screens their positions and names
    // would mean nothing.
    if (QGuiApplication::screens().size() != 2)
        QSKIP("needs the two screens that main sets up for the offscreen platform");

    QSettings().remove(ExplorerPanelController::frameKey);
    // A failed QVERIFY or QCOMPARE returns from the test at once. The guard removes the frame on
    // that way out too.
    const auto forget = qScopeGuard([] { QSettings().remove(ExplorerPanelController::frameKey); });
    if (!saved.isNull()) {
        QWidget earlier(nullptr, Qt::Tool);
        earlier.setGeometry(saved);
        // saveGeometry() gives Qt's own binary format, so a real widget is made to produce it. The
        // widget is never shown.
        QSettings().setValue(ExplorerPanelController::frameKey, earlier.saveGeometry());
    }
    QWidget window;
    window.setGeometry(owner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ExplorerPanelController controller(&window);
    controller.present(new QLabel("shown"), "a.ts");
    QWidget *panel = controller.panel();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const QRect frame = panel->frameGeometry();
    // Without a frame the 596-pixel sizes would be wrong, and the check that the frame fits the
    // screen would say nothing about the title bar.
    QVERIFY2(frame.contains(panel->geometry()) && frame != panel->geometry(), "no frame around the panel");
    // Gives null when the centre lies on no screen, hence the check before `on` is used.
    QScreen *on = QGuiApplication::screenAt(frame.center());
    QVERIFY(on);
    if (!screen.isEmpty())
        QCOMPARE(on->name(), screen);
    QVERIFY2(on->availableGeometry().contains(frame),
             qPrintable(QStringLiteral("frame %1,%2 %3×%4 is not wholly on %5")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(on->name())));
    if (size.isValid())
        QCOMPARE(panel->size(), size);
}

void TestExplorerPanel::emptyExplorer()
{
    ExplorerController explorer;
    ReviewCommentsController comments;
    // The view works on both controllers by reference, so they are declared first and outlive it.
    // The other tests keep the same order.
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    QCOMPARE(view.headerTitle(), QStringLiteral("Explorer"));
    // With no file there is no subtitle at all, which is not the same as an empty one.
    QCOMPARE(view.headerSubtitle(), std::nullopt);
    QVERIFY(!view.subtitleLabel()->isVisible());
    QVERIFY(!view.backButton()->isEnabled());
    QVERIFY(view.placeholder()->isVisible());
    QCOMPARE(view.placeholder()->text(), hint);
    QVERIFY(!view.codeView()->isVisible());
}

void TestExplorerPanel::headerTexts_data()
{
    QTest::addColumn<QString>("displayPath");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle"); // empty: none

    QTest::newRow("folders") << "src/view/a.ts"
                             << "a.ts"
                             << "src/view";
    QTest::newRow("top level") << "a.ts"
                               << "a.ts"
                               << "";
    QTest::newRow("home") << "~/notes/a.ts"
                          << "a.ts"
                          << "~/notes";
}

void TestExplorerPanel::headerTexts()
{
    QFETCH(QString, displayPath);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.show();
    // The same file is opened in every row; only the path to display differs. The header is
    // checked with no wait, so it has to be set from that path before the text has been loaded.
    explorer.open(file("a.ts"), displayPath);
    QCOMPARE(view.headerTitle(), title);
    QCOMPARE(view.titleLabel()->text(), title);
    // The table writes a missing subtitle as an empty string, so std::nullopt is turned into one
    // before comparing.
    QCOMPARE(view.headerSubtitle().value_or(QString()), subtitle);
    QCOMPARE(view.subtitleLabel()->isVisible(), !subtitle.isEmpty());
}

void TestExplorerPanel::statesShowTheirContent()
{
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    explorer.open(file("image.png"), "image.png");
    // Checked before the event loop runs again, while the file is still being read; the final
    // message is then waited for.
    QCOMPARE(view.placeholder()->mode(), PlaceholderView::Mode::loading);
    QTRY_COMPARE(view.placeholder()->text(), QStringLiteral("Binary file — not shown."));
    QVERIFY(!view.codeView()->isVisible());

    explorer.open(file("a.ts"), "a.ts", RowRange{50, 52});
    QVERIFY(waitForText(explorer, view));
    QVERIFY(view.codeView()->isVisible());
    QVERIFY(!view.placeholder()->isVisible());
    QVERIFY(view.backButton()->isEnabled());
    // Asked for rows 50 to 52, the view leaves three rows of context above them: 50 - 3 = 47. The
    // controller learns the top line from the view later, so it is waited for separately.
    QTRY_COMPARE(view.codeView()->textArea()->visibleRows().first, 47);
    QTRY_COMPARE(explorer.currentTopLine(), 47);

    explorer.showStatus("Resolving…", false);
    QVERIFY(view.statusLabel()->isVisible());
    QCOMPARE(view.statusLabel()->text(), QStringLiteral("Resolving…"));
    explorer.clearStatus();
    QTRY_VERIFY(!view.statusLabel()->isVisible());

    // Two files have been opened, so the stack holds two entries. Going back leaves one, and with
    // nothing before it the button is disabled again.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    QCOMPARE(explorer.stack().size(), 1);
    QVERIFY(!view.backButton()->isEnabled());
}

void TestExplorerPanel::keyboardComment()
{
    ExplorerController explorer;
    // Short enough for the hint below to go away by itself well within the time QTRY_COMPARE
    // waits.
    explorer.setStatusClearInterval(200);
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    QSignalSpy added(&view, &ExplorerPanelView::addCommentRequested);
    explorer.open(file("a.ts"), "a.ts");
    QVERIFY(waitForText(explorer, view));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // With nothing selected the key only gives a hint; no request may be sent.
    view.beginCommentFromKeyboard();
    QCOMPARE(explorer.status(), QStringLiteral("Select lines to comment on."));
    QTRY_COMPARE(explorer.status(), std::nullopt);
    QCOMPARE(added.size(), 0);

    selectLines(view.codeView(), 4, 5);
    QTRY_VERIFY(view.currentSelection());
    QTest::keyClick(view.codeView()->textArea(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(added.size(), 1);
    // The spy keeps one list of arguments per emission, so this is the first argument of the first
    // one. It is an optional inside a QVariant, and is checked for a value before its fields are
    // read.
    const auto selection = added.first().first().value<std::optional<CodeSelectionContext>>();
    QVERIFY(selection);
    QCOMPARE(selection->startLine, 4);
    QCOMPARE(selection->endLine, 5);
    // The selection names the file by its path on disk, not by the display path "a.ts" given to
    // open().
    QCOMPARE(selection->fileURL, file("a.ts"));

    // With a draft open, the key does nothing.
    comments.beginDraft(CommentDraft{"a.ts", ReviewComment::Origin::source, 4, 5, "code"});
    view.beginCommentFromKeyboard();
    // Still the one request from before. The status below stays empty too, so the hint about
    // selecting lines is not shown either.
    QCOMPARE(added.size(), 1);
    QCOMPARE(explorer.status(), std::nullopt);
    QTRY_VERIFY(view.composer()->isVisible());
    // Below the selected lines, inside the panel.
    QVERIFY(view.composer()->geometry().top() >= 58);
    QVERIFY(view.rect().contains(view.composer()->geometry()));
    comments.cancelDraft();
    QTRY_VERIFY(!view.composer()->isVisible());
}

void TestExplorerPanel::anotherFileClosesFindAndForgetsSelection()
{
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    explorer.open(file("a.ts"), "a.ts");
    QVERIFY(waitForText(explorer, view));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.codeView()->textArea(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(view.findState().isActive);
    QVERIFY(view.findBar()->isVisible());
    QTest::keyClicks(view.findBar()->field(), "a1");
    // Matches are counted after the keys have been handled, so the count is waited for. "a1"
    // occurs in a1, a10 to a19 and a100 to a120.
    QTRY_VERIFY(view.findState().matchCount > 0);
    selectLines(view.codeView(), 2, 2);
    QTRY_VERIFY(view.currentSelection());

    explorer.open(file("b.ts"), "b.ts");
    // Tested straight after open(), while b.ts is still loading: find and the selection are reset
    // by the opening itself, not by the arrival of the new text. Only the bar's fading out takes
    // time.
    QVERIFY(!view.findState().isActive);
    QCOMPARE(view.findState(), FindState::closed());
    QTRY_VERIFY(!view.findBar()->isVisible());
    QCOMPARE(view.currentSelection(), std::nullopt);
}

// The list goes 6 pixels below the anchor if it fits there, otherwise 6 above it. Its height
// counts as 320 at most, and its position is then kept off the host's edges.
void TestExplorerPanel::dropdownPlacement_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("available");
    QTest::addColumn<qreal>("measured");
    QTest::addColumn<QPointF>("expected");

    // The anchor ends at 100 + 16 = 116, and 6 more gives 122.
    QTest::newRow("below") << QRectF(100, 100, 8, 16) << QSizeF(800, 600) << 200.0 << QPointF(100, 122);
    // Below it would start at 522 and end at 722, past 600. Above, 500 - 6 - 200 = 294.
    QTest::newRow("above near the bottom")
        << QRectF(100, 500, 8, 16) << QSizeF(800, 600) << 200.0 << QPointF(100, 294);
    // There is no room either way: 82 + 200 passes the bottom at 200, and above would give 60 - 6
    // - 200 = -146. The top margin of 8 decides.
    QTest::newRow("never above the top")
        << QRectF(100, 60, 8, 16) << QSizeF(800, 200) << 200.0 << QPointF(100, 8);
    // With the height capped, below would end at 522 + 320 = 842, past 800, so it goes above: 500
    // - 6 - 320 = 174.
    QTest::newRow("taller than 320 placed as 320")
        << QRectF(100, 500, 8, 16) << QSizeF(800, 800) << 400.0 << QPointF(100, 174);
    // x moves left from 700 to 328, which is 472 short of the host's width of 800.
    QTest::newRow("kept inside the trailing edge")
        << QRectF(700, 100, 8, 16) << QSizeF(800, 600) << 100.0 << QPointF(328, 122);
    // The same 472 taken from a width of 300 would be negative. The leading margin is applied last
    // and wins, so x is 12.
    QTest::newRow("narrow host keeps the leading margin")
        << QRectF(2, 100, 8, 16) << QSizeF(300, 600) << 100.0 << QPointF(12, 122);
}

void TestExplorerPanel::dropdownPlacement()
{
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, available);
    QFETCH(qreal, measured);
    QFETCH(QPointF, expected);
    QCOMPARE(ReferencesDropdownOverlay::placement(anchor, available, measured), expected);
}

void TestExplorerPanel::dropdownChoicesAndBackdrop()
{
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    QSignalSpy opened(&view, &ExplorerPanelView::openReferenceRequested);
    const TSReference reference{file("b.ts"), 3, 7, "const b3 = 3;", false};
    const SymbolReferencesPresentation presentation{"b3", {reference}, QRectF(200, 300, 8, 16)};
    ReferencesDropdownOverlay *overlay = view.referencesOverlay();

    explorer.setReferencesDropdown(presentation);
    QVERIFY(overlay->dropdown()->isVisible());
    // Placed by the rule that dropdownPlacement checks: the anchor's bottom edge, 300 + 16 = 316,
    // plus 6.
    QCOMPARE(overlay->dropdown()->pos(), QPoint(200, 322));
    // A click beside the dropdown closes it and opens nothing.
    QTest::mouseClick(overlay->backdrop(), Qt::LeftButton, {}, QPoint(20, 20));
    // The controller's state is cleared within the click, while the dropdown itself stays visible
    // until it has faded out.
    QCOMPARE(explorer.referencesDropdown(), std::nullopt);
    QTRY_VERIFY(!overlay->dropdown()->isVisible());
    QCOMPARE(opened.size(), 0);

    explorer.setReferencesDropdown(presentation);
    // The signal is sent by hand in place of choosing a row. The view has to close the list and
    // pass the reference on unchanged, once.
    emit overlay->dropdown()->openRequested(reference);
    QCOMPARE(explorer.referencesDropdown(), std::nullopt);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().value<TSReference>(), reference);
}

void TestExplorerPanel::statusFadesInAndOut()
{
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    OverlayTransition *fade = view.statusTransition();
    QCOMPARE(fade->durationMs(), 180);
    QVERIFY(!view.statusLabel()->isVisible());

    explorer.showStatus("Resolving…", false);
    // isShown() tells where the fade is heading and changes at once; progress() tells how far it
    // has come. That is why the label can be visible with isShown() false further down.
    QVERIFY(fade->isShown());
    QVERIFY(view.statusLabel()->isVisible());
    QVERIFY(fade->progress() < 1); // on its way in
    QTRY_COMPARE(fade->progress(), 1.0);

    // Going, it keeps its text until it is gone.
    explorer.clearStatus();
    QVERIFY(!fade->isShown());
    QVERIFY(view.statusLabel()->isVisible());
    QCOMPARE(view.statusLabel()->text(), QStringLiteral("Resolving…"));
    QTRY_VERIFY(!view.statusLabel()->isVisible());
    // Read as soon as the label is gone, so the label may be hidden only when the fade has reached
    // its end.
    QCOMPARE(fade->progress(), 0.0);
}

// The strings steer the test: the start names what to open, and the ending "text focused" moves
// the focus back to the text afterwards. Only with nothing open may the first Escape close the
// panel.
void TestExplorerPanel::escape_data()
{
    QTest::addColumn<QString>("open"); // what is open in the panel when Escape comes
    QTest::addColumn<bool>("closesPanel");

    QTest::newRow("nothing") << "" << true;
    QTest::newRow("references list") << "references" << false;
    QTest::newRow("references list, the focus left in the text") << "references, text focused" << false;
    QTest::newRow("find bar") << "find" << false;
    QTest::newRow("find bar, the focus in the text") << "find, text focused" << false;
    QTest::newRow("a comment being written") << "composer" << false;
}

void TestExplorerPanel::escape()
{
    QFETCH(QString, open);
    QFETCH(bool, closesPanel);

    QWidget owner;
    owner.show();
    ExplorerController explorer;
    ReviewCommentsController comments;
    ExplorerPanelController panel(&owner);
    QSignalSpy closed(&panel, &ExplorerPanelController::closed);
    auto *view = new ExplorerPanelView(explorer, comments);
    // present() takes the view over, so it is not deleted here. The panel is declared after both
    // controllers and is destroyed before them.
    panel.present(view, "a.ts");
    explorer.open(file("a.ts"), "a.ts");
    QVERIFY(waitForText(explorer, *view));
    QVERIFY(QTest::qWaitForWindowActive(panel.panel()));
    CodeTextArea *text = view->codeView()->textArea();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());

    const TSReference reference{file("b.ts"), 3, 7, "const b3 = 3;", false};
    if (open.startsWith("references")) {
        explorer.setReferencesDropdown(
            SymbolReferencesPresentation{"b3", {reference}, QRectF(200, 300, 8, 16)});
        // Waits until the list has taken the focus. Otherwise it could take it back after the text
        // is focused below, and the row would test the wrong case.
        QTRY_VERIFY(view->referencesOverlay()->dropdown()->hasFocus());
    } else if (open.startsWith("find")) {
        QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(view->findBar()->field()->hasFocus());
    } else if (open == "composer") {
        comments.beginDraft(CommentDraft{"a.ts", ReviewComment::Origin::source, 4, 5, "code"});
        comments.setDraftText("half a thought");
        QTRY_VERIFY(view->composer()->isVisible());
    }
    if (open.endsWith("text focused") || open == "composer") {
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
    }

    // Sent to whichever widget has the focus, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(closed.count(), closesPanel ? 1 : 0);
    QCOMPARE(panel.isVisible(), !closesPanel);
    if (open.startsWith("references"))
        QCOMPARE(explorer.referencesDropdown(), std::nullopt);
    if (open.startsWith("find"))
        QVERIFY(!view->findState().isActive);
    if (open == "composer") {
        // Kept, and where a second Escape would cancel it.
        QVERIFY(comments.draft());
        QCOMPARE(comments.draftText(), QStringLiteral("half a thought"));
        // Escape came from the text and moved the focus into the composer, leaving the draft as it
        // was.
        QVERIFY(view->composer()->isAncestorOf(QApplication::focusWidget()));
        comments.cancelDraft();
    }
    // Once nothing is open, Escape is the panel's; the keys are back in the text.
    if (!closesPanel) {
        QTRY_VERIFY(!view->findBar()->isVisible()); // it takes its keys until it has faded out
        // The test does not set the focus itself here; closing the list, the find bar or the
        // composer has to give it back to the text.
        QTRY_VERIFY(text->hasFocus());
        QTest::keyClick(text, Qt::Key_Escape);
        // The first Escape counted 0, so this one must have closed the panel.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!panel.isVisible());
    }
}

// The line at the top, 60 before the change, must stay at the top under its new number. Only
// changes above it count: 5 lines added at 10 give 65, 4 taken away there give 56, and changes at
// 62, 70 or 110 leave 60.
void TestExplorerPanel::changeOnDiskKeepsThePlace_data()
{
    QTest::addColumn<int>("at");          // the first line changed
    QTest::addColumn<int>("removed");     // lines taken away there
    QTest::addColumn<int>("inserted");    // lines put in their place
    QTest::addColumn<bool>("renamed");    // saved as editors do, by renaming a new file over it
    QTest::addColumn<int>("alsoChanged"); // a line changed as well (its number before); 0 none
    QTest::addColumn<int>("top");         // the first line in view after the change; 60 before

    QTest::newRow("lines added above") << 10 << 0 << 5 << false << 0 << 65;
    QTest::newRow("lines added above, saved by renaming") << 10 << 0 << 5 << true << 0 << 65;
    QTest::newRow("lines taken away above") << 10 << 4 << 0 << false << 0 << 56;
    QTest::newRow("a line added at the very top") << 1 << 0 << 1 << true << 0 << 61;
    QTest::newRow("a line changed in view") << 62 << 1 << 1 << false << 0 << 60;
    QTest::newRow("lines added in view") << 70 << 0 << 3 << false << 0 << 60;
    QTest::newRow("lines taken away below") << 110 << 5 << 0 << false << 0 << 60;
    QTest::newRow("lines added above and a line in view changed") << 10 << 0 << 5 << true << 64 << 65;
    QTest::newRow("lines taken away above and below") << 10 << 3 << 0 << false << 100 << 57;
}

void TestExplorerPanel::changeOnDiskKeepsThePlace()
{
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(bool, renamed);
    QFETCH(int, alsoChanged);
    QFETCH(int, top);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("shown.ts");
    QStringList lines;
    for (int line = 1; line <= 120; ++line)
        lines << QStringLiteral("const line%1 = %1;").arg(line);
    const auto write = [](const QString &to, const QStringList &text) {
        QFile out(to);
        const QByteArray bytes = (text.join('\n') + '\n').toUtf8();
        // False both when the file cannot be opened and when fewer bytes were written than asked
        // for.
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    };
    QVERIFY(write(path, lines));

    ExplorerController explorer;
    // Short times, so that a change is noticed well within the QTRY waits below.
    explorer.fileWatcher().setTimingForTesting(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    ReviewCommentsController comments;
    ExplorerPanelView view(explorer, comments);
    view.resize(720, 640);
    view.show();
    explorer.open(path, "shown.ts");
    QVERIFY(waitForText(explorer, view));
    CodeTextArea *text = view.codeView()->textArea();
    text->horizontalScrollBar()->setValue(0);
    text->verticalScrollBar()->setValue(59);
    QTRY_COMPARE(explorer.currentTopLine(), 60);
    // The file may be changed only once it is being watched; an earlier write could go unnoticed
    // and the test would wait in vain.
    QTRY_VERIFY(!explorer.fileWatcher().watchedPaths().isEmpty());

    QStringList changed = lines;
    if (alsoChanged)
        changed[alsoChanged - 1] += QStringLiteral(" // changed");
    changed.remove(at - 1, removed);
    for (int i = 0; i < inserted; ++i)
        changed.insert(at - 1 + i, QStringLiteral("// new %1").arg(i + 1));
    if (renamed) {
        QVERIFY(write(path + ".saving", changed));
        // The C function replaces a file that is already there, which QFile::rename refuses to do.
        // The path then names a different file, whereas the other branch rewrites the same one.
        QVERIFY(::rename(QFile::encodeName(path + ".saving"), QFile::encodeName(path)) == 0);
    } else {
        QVERIFY(write(path, changed));
    }

    const QString shown = changed.join('\n') + '\n';
    QTRY_COMPARE(explorer.state().text, shown);
    QCOMPARE(text->text(), shown);
    // Not waited for: once the controller has the new text, the view must already show it at the
    // right place.
    QCOMPARE(text->visibleRows().first, top);
    QTRY_COMPARE(explorer.currentTopLine(), top);
    QCOMPARE(text->rowText(top), lines.at(59)); // the same line
}

int main(int argc, char *argv[])
{
    // Under the offscreen platform, two screens: a roomy one, where the panel's first size fits,
    // and a small one beside it.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" CENDRY_TEST_DATA_DIR "/screens/roomy-and-small.json");
    // The platform plugin is chosen and set up when the application is made, so the variable has
    // to be changed before this. Any value other than exactly "offscreen" is left as it is.
    QApplication app(argc, argv);
    // From here on this does what QTEST_MAIN would; main is written out because that macro leaves
    // no room to set the variable first.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestExplorerPanel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_explorerpanel.moc"
