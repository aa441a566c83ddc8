// Selection reporting, the comment button, click routing, the gutter, header bars and
// comment markers of the code view.
#include "codeviewharness.h"

#include "codeview/find/codefindbar.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/commentmarkerbarview.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "codeview/overlays/linenumbergutterview.h"
#include "theme/palette.h"

#include <QCheckBox>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <limits>

namespace {

using RowKind = SideBySideDocument::RowKind;
using RowRange = RowRange;

// Test fixture that records what the view emits. The connections are made in the constructor,
// before a test calls make(), so signals sent while the content is first applied land in the lists
// too. A test changes inputs first and then calls make(), or update() once the view is built. The
// lambdas capture this, so a Harness must stay where it was constructed.
struct Harness : CodeViewHarness {
    // One entry per selectionChanged, in order. An empty optional means the selection gave no
    // context, so tests read last() for the current state and must not dereference it unchecked.
    QList<std::optional<CodeSelectionContext>> selections;
    QList<std::optional<CodeSelectionContext>> comments;
    QList<int> toggles;
    // Arguments of one commandClicked signal. Row and column both count from 1, and rect is in the
    // coordinates of the view, not of the viewport.
    struct CommandClick {
        int row;
        int column;
        QRectF rect;
    };
    QList<CommandClick> commandClicks;

    // Content is treated as a diff unless a test asks for source. That default matters: header
    // rows toggle on a click only in diff content.
    explicit Harness(const QString &text, CodeContentKind kind = CodeContentKind::diff)
        : CodeViewHarness(text, kind)
    {
        inputs.fileURL = QStringLiteral("/repo/src/main.cpp");
        CodeTextView *v = view.get();
        QObject::connect(v, &CodeTextView::selectionChanged,
                         [this](const auto &context) { selections << context; });
        QObject::connect(v, &CodeTextView::addCommentRequested,
                         [this](const auto &context) { comments << context; });
        QObject::connect(v, &CodeTextView::headerLineToggled, [this](int row) { toggles << row; });
        QObject::connect(v, &CodeTextView::commandClicked, [this](int row, int column, const QRectF &rect) {
            commandClicks << CommandClick{row, column, rect};
        });
    }
    // Offsets count UTF-16 units from the start of the whole text. from becomes the anchor and to
    // the caret, so passing a larger from makes a backward selection, and equal values place a
    // bare caret.
    void select(qsizetype from, qsizetype to) { text()->setTextCursor({from, to}); }
    // The viewport point over the character at the text offset.
    QPoint pointAt(qsizetype position) const
    {
        // The caret rectangle stands at the left edge of the character. Three pixels to the right
        // lands inside the glyph but still in its left part, so a click there places the caret
        // before the character, not after it.
        const QRect caret = text()->cursorRect(position);
        return QPoint(caret.left() + 3, caret.center().y());
    }
};

} // namespace

// Qt Test calls the private slots one by one; a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. The tests build their own Harness, so they share
// no view state.
class TestCodeViewInteraction : public QObject {
    Q_OBJECT

private slots:
    void everySignalReachesTwoListeners();
    void keysMoveTheCaret_data();
    void keysMoveTheCaret();
    void mouseSelectsCharactersWordsAndRows();
    void findKeysWorkWhileTheTextHasFocus();
    void selectionReportsWholeRows_data();
    void selectionReportsWholeRows();
    void selectionContextJson();
    void commentButtonFrame_data();
    void commentButtonFrame();
    void commentButtonFollowsSelection();
    void commentButtonNeverCoversText_data();
    void commentButtonNeverCoversText();
    void commentButtonNeedsCommenting();
    void commentButtonFollowsAppearance();
    void headerClicksToggle();
    void rawDiffHeaderLinesToggle();
    void commandClickReportsRowColumnAndRect();
    void gutterDigitsAndNumbers();
    void gutterGrowsWithLargeLineNumbers();
    void pinnedHeaderY_data();
    void pinnedHeaderY();
    void headerBarsPinWhileScrolling();
    void headerBarControls();
    void commentMarkers();
};

void TestCodeViewInteraction::everySignalReachesTwoListeners()
{
    // Two listeners on every signal of the view; every event reaches both.
    Harness harness(QStringLiteral("\n\nint a;\nint b;\n") + numberedRows(200));
    // Four rows come from the literal (two empty ones and the two int lines) and 200 from
    // numberedRows, which makes the 204 kinds. The list needs one kind per row.
    harness.inputs.render.rowKinds = QList<RowKind>(204, RowKind::context);
    // A section header takes two rows. The list counts from 0, so indexes 0 and 1 are rows 1 and
    // 2, matching the row 1 given in the header model below.
    harness.inputs.render.rowKinds[0] = harness.inputs.render.rowKinds[1] = RowKind::fileHeader;
    harness.inputs.sectionHeaders = {DiffSectionHeaderModel{QStringLiteral("a.c"), 1, QStringLiteral("a.c")}};
    harness.inputs.render.commentedLineRanges = {{3, 4}};
    harness.inputs.composerAnchorLines = RowRange{3, 4};
    CodeTextView *view = harness.view.get();
    // The spies are held by pointer because the vector reallocates as it grows; the raw pointers
    // handed out by listenTwice stay valid only because the spies themselves never move.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Attaches two independent spies to one signal and returns both. It has to run before make(),
    // otherwise signals sent during the first layout would be missed.
    const auto listenTwice = [&](auto signal) {
        QSignalSpy *first = spies.emplace_back(std::make_unique<QSignalSpy>(view, signal)).get();
        QSignalSpy *second = spies.emplace_back(std::make_unique<QSignalSpy>(view, signal)).get();
        return std::pair{first, second};
    };
    const auto selection = listenTwice(&CodeTextView::selectionChanged);
    const auto addComment = listenTwice(&CodeTextView::addCommentRequested);
    const auto firstVisible = listenTwice(&CodeTextView::firstVisibleLineChanged);
    const auto commandClick = listenTwice(&CodeTextView::commandClicked);
    const auto headerToggle = listenTwice(&CodeTextView::headerLineToggled);
    const auto composerAnchor = listenTwice(&CodeTextView::composerAnchorChanged);
    const auto sectionToggle = listenTwice(&CodeTextView::sectionToggled);
    const auto sectionOpen = listenTwice(&CodeTextView::sectionOpened);
    const auto findResults = listenTwice(&CodeTextView::findResultsReady);
    const auto markerClick = listenTwice(&CodeTextView::commentMarkerClicked);
    const auto styled = listenTwice(&CodeTextView::styled);
    harness.make();
    QWidget *viewport = harness.text()->viewport();

    // Selects from the start of row 3 to two characters into row 4. This fires selectionChanged
    // and brings up the comment button that the next line clicks.
    harness.select(harness.rowStart(3), harness.rowStart(4) + 2);
    QTest::mouseClick(harness.selection()->commentButton(), Qt::LeftButton);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                      harness.pointAt(harness.rowStart(3) + 1));
    // Waits out the double-click interval, so the coming click on the header row cannot be taken
    // as the second click of a pair with the one before.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(2)));
    // Header bars are looked up by the path in their model. value() gives null for an unknown key,
    // so this relies on the header being in view and having its bar already.
    DiffSectionHeaderBar *bar = harness.overlays()->headerBars().value(QStringLiteral("a.c"));
    bar->reviewedCheckBox()->click();
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    QTest::mouseClick(harness.overlays()->commentMarkers().at(0), Qt::LeftButton);
    // Only the two int rows contain this text, since the numbered rows read "row 1", "row 2" and
    // so on. That is where the match count of 2 checked at the end comes from.
    harness.inputs.findQuery = QStringLiteral("int");
    harness.update();
    // Scrolling comes last, because the header bar, marker and text rows clicked above must still
    // be in view. It makes firstVisibleLineChanged fire.
    harness.text()->verticalScrollBar()->setValue(100);

    // The first spy is awaited, as some results arrive only after the event loop has run. The
    // second is then compared by count: a lower number would mean that a second connection had
    // been dropped or had replaced the first.
    for (const auto &[first, second] :
         {selection, addComment, firstVisible, commandClick, headerToggle, composerAnchor, sectionToggle,
          sectionOpen, findResults, markerClick, styled}) {
        // Styling waits for the highlighter process, which a busy machine starts slowly.
        QTRY_VERIFY2_WITH_TIMEOUT(!first->isEmpty(), first->signal().constData(), 30'000);
        QCOMPARE(second->size(), first->size());
    }
    // The payload checks read the first emission, some from the first listener and some from the
    // second, so that correct arguments are shown for both sides and not just equal counts.
    QCOMPARE(commandClick.first->first().at(0).toInt(), 3);
    QCOMPARE(headerToggle.first->first().at(0).toInt(), 2);
    QCOMPARE(sectionOpen.second->first().at(0).toString(), QStringLiteral("a.c"));
    QCOMPARE(findResults.second->first().at(0).value<FindResults>().matchCount, 2);
    QCOMPARE(markerClick.second->first().at(0).value<RowRange>(), (RowRange{3, 4}));
}

void TestCodeViewInteraction::keysMoveTheCaret_data()
{
    // Anchor and position are equal for a bare caret and differ for a selection. The key travels
    // as an int and is turned back into Qt::Key by the test.
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<qsizetype>("expectedAnchor");
    QTest::addColumn<qsizetype>("expectedPosition");

    // The text of every row: "alpha beta" CR LF, "gamma" LF, "" LF, "last" LF, and the empty
    // row after it; offsets 0, 12, 18, 19 and 24 begin them.
    const Qt::KeyboardModifiers none;
    // Offset 10 is before the CR and 11 would be between CR and LF. One key press has to cross
    // both characters, so the caret goes from 10 to 12 and never rests inside the pair.
    QTest::newRow("right over a CR LF")
        << qsizetype(10) << qsizetype(10) << int(Qt::Key_Right) << none << qsizetype(12) << qsizetype(12);
    // The same rule backwards: from the start of row 2 at 12, one press lands on 10, after "beta",
    // not on 11.
    QTest::newRow("left over a CR LF")
        << qsizetype(12) << qsizetype(12) << int(Qt::Key_Left) << none << qsizetype(10) << qsizetype(10);
    QTest::newRow("shift right selects")
        << qsizetype(0) << qsizetype(0) << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << qsizetype(0) << qsizetype(1);
    // A backward selection: the anchor 2 is the greater end and the caret is at 0. Right without
    // Shift collapses to the greater end, 2, and does not step from the caret to 1.
    QTest::newRow("right ends a selection at its end")
        << qsizetype(2) << qsizetype(0) << int(Qt::Key_Right) << none << qsizetype(2) << qsizetype(2);
    // The mirror case. The caret is at 2, yet Left goes to the smaller end, 0, instead of stepping
    // to 1.
    QTest::newRow("left ends a selection at its start")
        << qsizetype(0) << qsizetype(2) << int(Qt::Key_Left) << none << qsizetype(0) << qsizetype(0);
    // From inside "alpha" the caret skips the rest of the word and the space, and stops at 6, the
    // start of "beta", not at 5, the end of "alpha".
    QTest::newRow("next word") << qsizetype(1) << qsizetype(1) << int(Qt::Key_Right)
                               << Qt::KeyboardModifiers(Qt::ControlModifier) << qsizetype(6) << qsizetype(6);
    // Offset 8 is inside "beta", so the first stop backwards is the start of that same word, 6.
    QTest::newRow("previous word") << qsizetype(8) << qsizetype(8) << int(Qt::Key_Left)
                                   << Qt::KeyboardModifiers(Qt::ControlModifier) << qsizetype(6)
                                   << qsizetype(6);
    // Column 3 of row 1 becomes column 3 of row 2: 12 + 3 = 15.
    QTest::newRow("down keeps the column")
        << qsizetype(3) << qsizetype(3) << int(Qt::Key_Down) << none << qsizetype(15) << qsizetype(15);
    // Column 2 does not exist on the empty row 3, so the caret goes to its only position, 18.
    QTest::newRow("down onto an empty row")
        << qsizetype(14) << qsizetype(14) << int(Qt::Key_Down) << none << qsizetype(18) << qsizetype(18);
    // Column 9 is beyond "gamma", which has 5 characters, so the caret is held at the row's end:
    // 12 + 5 = 17, before the LF.
    QTest::newRow("down onto a shorter row")
        << qsizetype(9) << qsizetype(9) << int(Qt::Key_Down) << none << qsizetype(17) << qsizetype(17);
    // The anchor stays at 2 while the caret moves to column 2 of the next row, 12 + 2 = 14.
    QTest::newRow("shift down selects")
        << qsizetype(2) << qsizetype(2) << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << qsizetype(2) << qsizetype(14);
    // The final LF begins one more, empty row at offset 24, and the caret must be able to reach
    // it.
    QTest::newRow("down from the last row of text")
        << qsizetype(20) << qsizetype(20) << int(Qt::Key_Down) << none << qsizetype(24) << qsizetype(24);
    // With no row above, the caret goes to the start of the text instead of staying at column 4.
    QTest::newRow("up from the first row")
        << qsizetype(4) << qsizetype(4) << int(Qt::Key_Up) << none << qsizetype(0) << qsizetype(0);
    // The row's end is before its terminator. With CR LF that is 10; stopping at 11 would leave
    // the caret between the two characters.
    QTest::newRow("end stops before the CR LF")
        << qsizetype(2) << qsizetype(2) << int(Qt::Key_End) << none << qsizetype(10) << qsizetype(10);
    QTest::newRow("home") << qsizetype(15) << qsizetype(15) << int(Qt::Key_Home) << none << qsizetype(12)
                          << qsizetype(12);
    QTest::newRow("end of the text") << qsizetype(3) << qsizetype(3) << int(Qt::Key_End)
                                     << Qt::KeyboardModifiers(Qt::ControlModifier) << qsizetype(24)
                                     << qsizetype(24);
    // Offset 23 is the end of "last", just before the LF that starts the empty row.
    QTest::newRow("left from the empty last row")
        << qsizetype(24) << qsizetype(24) << int(Qt::Key_Left) << none << qsizetype(23) << qsizetype(23);
    // The anchor is at the start and the caret at the end, so the former caret position 5 plays no
    // part in the result.
    QTest::newRow("select all") << qsizetype(5) << qsizetype(5) << int(Qt::Key_A)
                                << Qt::KeyboardModifiers(Qt::ControlModifier) << qsizetype(0)
                                << qsizetype(24);
}

void TestCodeViewInteraction::keysMoveTheCaret()
{
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, position);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(qsizetype, expectedAnchor);
    QFETCH(qsizetype, expectedPosition);
    // The offsets in the data table are worked out from exactly this text; changing a character
    // here shifts nearly all of them.
    Harness harness(QStringLiteral("alpha beta\r\ngamma\n\nlast\n"), CodeContentKind::source);
    harness.make();
    harness.text()->setFocus();
    harness.select(anchor, position);
    QTest::keyClick(harness.text(), Qt::Key(key), modifiers);
    // Anchor and position are compared separately, so a selection covering the right characters
    // but pointing the wrong way fails.
    QCOMPARE(harness.text()->textCursor().anchor, expectedAnchor);
    QCOMPARE(harness.text()->textCursor().position, expectedPosition);
}

void TestCodeViewInteraction::mouseSelectsCharactersWordsAndRows()
{
    Harness harness(QStringLiteral("alpha beta\r\ngamma delta\nlast"), CodeContentKind::source);
    harness.make();
    CodeTextArea *text = harness.text();
    QWidget *viewport = text->viewport();
    // Cuts the selected characters from the raw text with the ordered ends, so the result is the
    // same for a forward and a backward selection and keeps CR LF as it is.
    const auto selected = [&] {
        const CodeTextArea::TextCursor cursor = text->textCursor();
        return text->text().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    };

    // A drag selects from where it began to where it ends, over the CR LF.
    QTest::mousePress(viewport, Qt::LeftButton, {}, harness.pointAt(7));
    // The press was on offset 7, the first "e" of "beta", and row 2 starts at 12, so the drag ends
    // at 14. Offsets 7 to 13 are "eta", CR, LF and "ga".
    QTest::mouseMove(viewport, harness.pointAt(harness.rowStart(2) + 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(2) + 2));
    QCOMPARE(selected(), QStringLiteral("eta\r\nga"));
    // Copying gives the text's own characters.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("eta\r\nga"));
    // Shift and a click move the selection's free end.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, harness.pointAt(harness.rowStart(2) + 8));
    // The anchor is still 7 from the drag; only the caret moved, to 12 + 8 = 20, which adds the
    // text up to "de".
    QCOMPARE(selected(), QStringLiteral("eta\r\ngamma de"));

    // A double click selects the word; the third click of a triple click, the row.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint inDelta = harness.pointAt(harness.rowStart(2) + 8);
    // The double-click event is sent after a complete first click, in the order a real mouse
    // produces. The point lies on the "l" of "delta", so the word has to grow in both directions.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inDelta);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, inDelta);
    QCOMPARE(selected(), QStringLiteral("delta"));
    // The double-click event counts as a press, so the button is let go before the press of the
    // third click.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inDelta);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inDelta);
    // The row is selected without its line terminator.
    QCOMPARE(selected(), QStringLiteral("gamma delta"));

    // A click, in the selection or elsewhere, places the caret.
    for (const qsizetype at : {harness.rowStart(2) + 3, harness.rowStart(3) + 1}) {
        // Needed in each pass: without the pause the click would continue the triple click or the
        // previous pass and select text instead of placing the caret.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(at));
        QVERIFY(!text->textCursor().hasSelection());
        QCOMPARE(text->textCursor().position, at);
    }
}

void TestCodeViewInteraction::findKeysWorkWhileTheTextHasFocus()
{
    // The owner's find bar over the view: its keys work while it is open, wherever the focus is
    // in the view.
    Harness harness(numberedRows(50));
    harness.make();
    // The bar is a separate widget built over the view, which belongs to the test here. The view's
    // text has to let Return and Escape through to it.
    CodeFindBar bar(harness.view.get());
    // The match count of 50 equals the number of rows, as "row" occurs once in each. The active
    // index starts at 0.
    FindState state{true, QStringLiteral("row"), 0, 50};
    // Plays the owner of the find state: it stores what the bar reports and hands it back, so that
    // the next key press starts from the result of the last one.
    QObject::connect(&bar, &CodeFindBar::stateChanged, [&](const FindState &edited) {
        state = edited;
        bar.setState(state);
    });
    bar.setState(state);
    bar.show();
    // Keyboard focus needs an active window. Processing events afterwards lets the show and the
    // activation take effect before the first key is sent.
    harness.view->activateWindow();
    QCoreApplication::processEvents();

    // Where the focus is, which key is sent, and the active index expected afterwards.
    struct Step {
        QWidget *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int activeIndex;
    };
    // The steps build on one another: Return moves from match 0 to 1 and Shift+Return back to 0,
    // first with the focus in the text, then in the bar's field. The last step goes back to the
    // text to show that having used the field does not matter.
    for (const Step &step : {Step{harness.text(), Qt::Key_Return, Qt::NoModifier, 1},
                             Step{harness.text(), Qt::Key_Return, Qt::ShiftModifier, 0},
                             Step{bar.field(), Qt::Key_Return, Qt::NoModifier, 1},
                             Step{bar.field(), Qt::Key_Return, Qt::ShiftModifier, 0},
                             Step{harness.text(), Qt::Key_Return, Qt::NoModifier, 1}}) {
        step.focus->setFocus();
        QTest::keyClick(step.focus, step.key, step.modifiers);
        QCOMPARE(state.activeIndex, step.activeIndex);
    }
    harness.text()->setFocus();
    QTest::keyClick(harness.text(), Qt::Key_Escape);
    // Escape reaches the bar through the text as well, and the whole state is reset, not just the
    // open flag.
    QCOMPARE(state, FindState::closed());

    // A closed (hidden) bar leaves the keys alone.
    bar.hide();
    // Sets only the test's copy and does not pass it to the bar. The index could therefore change
    // only if the hidden bar still reacted to the key and emitted stateChanged.
    state = FindState{true, QStringLiteral("row"), 0, 50};
    QTest::keyClick(harness.text(), Qt::Key_Return);
    QCOMPARE(state.activeIndex, 0);
}

void TestCodeViewInteraction::selectionReportsWholeRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("startLine");
    QTest::addColumn<int>("endLine");
    QTest::addColumn<QString>("selected"); // empty: no context

    // Rows start at offsets 0, 6, 20, 21 and 27, and the text is 31 characters long. Row 3 is
    // empty: its only character is the LF at 20.
    const QString text = QStringLiteral("alpha\nbravo charlie\n\ndelta\necho");
    // Two characters inside row 2 are widened to the full row.
    QTest::newRow("middle of a row") << text << 8 << 10 << 2 << 2 << QStringLiteral("bravo charlie");
    QTest::newRow("across rows") << text << 3 << 8 << 1 << 2 << QStringLiteral("alpha\nbravo charlie");
    // The selection ends at offset 6, the very start of row 2, without covering any of its
    // characters. Row 2 is therefore not counted.
    QTest::newRow("ending after a terminator") << text << 0 << 6 << 1 << 1 << QStringLiteral("alpha");
    QTest::newRow("whole row dragged to next row start")
        << text << 6 << 20 << 2 << 2 << QStringLiteral("bravo charlie");
    // Covers just the LF of the empty row, so there is no text to report. The zero lines are
    // fillers: the test returns before comparing them.
    QTest::newRow("only an empty row") << text << 20 << 21 << 0 << 0 << QString();
    // The range starts on the empty row, so the lines are 3 to 4, while the reported text is
    // "delta" without the line break in front of it.
    QTest::newRow("empty row then text keeps inner terminators")
        << text << 20 << 23 << 3 << 4 << QStringLiteral("delta");
    // The last row has no terminator; the selection runs to the end of the text at 31.
    QTest::newRow("last row") << text << 29 << 31 << 5 << 5 << QStringLiteral("echo");
    // With CR LF, row 2 starts at 5. The reported text must drop the CR as well as the LF.
    QTest::newRow("CR LF rows") << QStringLiteral("one\r\ntwo\r\nthree") << 5 << 6 << 2 << 2
                                << QStringLiteral("two");
}

void TestCodeViewInteraction::selectionReportsWholeRows()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, startLine);
    QFETCH(int, endLine);
    QFETCH(QString, selected);
    Harness harness(text);
    harness.make();
    // The listener has been recording since construction. Clearing the list makes sure that the
    // entry examined below was caused by select().
    harness.selections.clear();
    harness.select(from, to);
    QVERIFY(!harness.selections.isEmpty());
    const std::optional<CodeSelectionContext> context = harness.selections.last();
    // An empty expected text marks the rows that must give no context. The comment button then has
    // to be hidden too, since it would have nothing to pass on.
    if (selected.isEmpty()) {
        QVERIFY(!context);
        QVERIFY(!harness.selection()->isCommentButtonShown());
        return;
    }
    QVERIFY(context);
    QCOMPARE(context->startLine, startLine);
    QCOMPARE(context->endLine, endLine);
    QCOMPARE(context->text, selected);
    // The file and the content kind come from the view's inputs, not from the selection.
    QCOMPARE(context->fileURL, harness.inputs.fileURL);
    QCOMPARE(context->contentKind, CodeContentKind::diff);
    QVERIFY(harness.selection()->isCommentButtonShown());
}

void TestCodeViewInteraction::selectionContextJson()
{
    const CodeSelectionContext context{QStringLiteral("/repo/a.ts"), CodeContentKind::source, 3, 5,
                                       QStringLiteral("x\ny")};
    // QJsonObject keeps its keys sorted, so the compact output has a fixed order that differs from
    // the order of the struct's fields. In the raw string below, \n is the two-character JSON
    // escape, not a line break.
    const QJsonObject json = context.toJson();
    QCOMPARE(
        QJsonDocument(json).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"contentKind":"source","endLine":5,"fileURL":"/repo/a.ts","startLine":3,"text":"x\ny"})"));
    QCOMPARE(CodeSelectionContext::fromJson(json), context);

    CodeSelectionContext withoutFile = context;
    // The file is optional. Without one the key is left out of the JSON altogether, and reading
    // that JSON back must give an equal context.
    withoutFile.fileURL.reset();
    withoutFile.contentKind = CodeContentKind::diff;
    QVERIFY(!withoutFile.toJson().contains(QStringLiteral("fileURL")));
    QCOMPARE(withoutFile.toJson().value(QStringLiteral("contentKind")).toString(), QStringLiteral("diff"));
    QCOMPARE(CodeSelectionContext::fromJson(withoutFile.toJson()), withoutFile);
    // An object with an unknown content kind gives an empty result instead of falling back to one
    // of the known kinds.
    QVERIFY(!CodeSelectionContext::fromJson(
        QJsonObject{{QStringLiteral("contentKind"), QStringLiteral("other")}}));
}

void TestCodeViewInteraction::commentButtonFrame_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<qreal>("textReach");
    QTest::addColumn<QPointF>("origin");
    // Stands for "no text beside the button". Being the lowest value, it can never exceed the
    // selection's right edge, which then decides the position alone.
    const qreal noText = std::numeric_limits<qreal>::lowest();
    // A 400 by 300 view: a 50-wide gutter, scroll bars 12 wide at the right and the bottom.
    QTest::newRow("right of the selection, centred")
        << QRectF(60, 100, 100, 40) << 160.0 << QPointF(168, 105);
    // The selection ends at x = 110 but text in the button's rows reaches 200, so the button
    // starts 8 past the text, at 208. Vertically it is centred: 110 - 15 = 95.
    QTest::newRow("past the rest of a partly selected row")
        << QRectF(60, 100, 50, 20) << 200.0 << QPointF(208, 95);
    // 390 + 8 + 30 would go beyond the text column, which ends at 388. The button moves into the
    // 50-wide gutter and is centred there: (50 - 30) / 2 = 10.
    QTest::newRow("rows reaching the right edge: in the gutter")
        << QRectF(60, 100, 330, 20) << 390.0 << QPointF(10, 95);
    // 340 + 8 + 30 = 378, exactly 10 short of the column's right edge at 388. The limit itself
    // still counts as fitting.
    QTest::newRow("just fits 10 inside the text column")
        << QRectF(60, 100, 50, 20) << 340.0 << QPointF(348, 95);
    // One more than the row above: the button would end at 379, past the limit of 378.
    QTest::newRow("one point too wide: in the gutter") << QRectF(60, 100, 50, 20) << 341.0 << QPointF(10, 95);
    // Centring would give -40 - 15 = -55, so y is held at 10. The selection's right edge of 90
    // plus 8 gives x = 98.
    QTest::newRow("at the very top stays 10 below") << QRectF(60, -50, 30, 20) << noText << QPointF(98, 10);
    // Centring would give 310 - 15 = 295. The text area ends at 288, so y is held at 288 - 10 - 30
    // = 248.
    QTest::newRow("at the bottom stays 10 above the scroll bar")
        << QRectF(60, 290, 30, 40) << noText << QPointF(98, 248);
    // Text reaching only to -150 would put the button at -142, out of sight. It is held at 8 right
    // of the gutter, 50 + 8 = 58.
    QTest::newRow("rows scrolled out to the left: beside the gutter")
        << QRectF(-200, 100, 20, 20) << -150.0 << QPointF(58, 95);
}

void TestCodeViewInteraction::commentButtonFrame()
{
    QFETCH(QRectF, selection);
    QFETCH(qreal, textReach);
    QFETCH(QPointF, origin);
    // First the whole view, then the text area inside it, which ends at x = 388 and y = 288.
    const CodeSelectionTracker::ButtonRoom room{QRectF(0, 0, 400, 300), QRectF(50, 10, 338, 278)};
    QList<std::pair<qreal, qreal>> asked;
    // The callback stands in for the text layout: given a vertical band, it returns how far right
    // the text in that band reaches. The band is recorded so it can be compared with the frame.
    const QRectF frame =
        CodeSelectionTracker::commentButtonFrame(room, selection, [&](qreal top, qreal bottom) {
            asked << std::pair(top, bottom);
            return textReach;
        });
    QCOMPARE(frame.topLeft(), origin);
    QCOMPARE(frame.size(), QSizeF(30, 30));
    // The rows asked about are those beside the button.
    QCOMPARE(asked.size(), 1);
    // The band asked about equals the final frame, so the vertical position, limits included, has
    // to be settled before the horizontal one is looked up.
    QCOMPARE(asked[0].first, frame.top());
    QCOMPARE(asked[0].second, frame.bottom());
}

void TestCodeViewInteraction::commentButtonFollowsSelection()
{
    Harness harness(numberedRows(500));
    harness.make();
    harness.select(harness.rowStart(3) + 1, harness.rowStart(4) + 2);
    QToolButton *button = harness.selection()->commentButton();
    QVERIFY(button->isVisible());
    // The rectangle is optional and is dereferenced directly; it exists here because a selection
    // has just been made.
    const QRectF selection = *harness.selection()->selectionRect();
    // Rows of one length: 8 right of the selection, centred on it.
    QCOMPARE(button->geometry(), QRectF(selection.right() + 8, selection.center().y() - 15, 30, 30).toRect());
    QCOMPARE(button->objectName(), QStringLiteral("add-comment-button"));
    QCOMPARE(button->toolTip(), QStringLiteral("Add comment on selection"));

    // Far out of view: hidden; back in view: shown again.
    harness.text()->verticalScrollBar()->setValue(200);
    // The scroll bar counts rows, so 200 takes rows 3 and 4 far out of view. The selection itself
    // stays, which is why scrolling back is enough to show the button again.
    QVERIFY(!button->isVisible());
    harness.text()->verticalScrollBar()->setValue(0);
    QVERIFY(button->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(harness.comments.size(), 1);
    QCOMPARE(harness.comments[0]->startLine, 3);
    QCOMPARE(harness.comments[0]->endLine, 4);
    // The selection began one character into row 3 and ended inside row 4, but the comment gets
    // both rows whole.
    QCOMPARE(harness.comments[0]->text, QStringLiteral("row 3\nrow 4"));
}

void TestCodeViewInteraction::commentButtonNeverCoversText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    // True for the pane that shows the old version, which has no vertical scroll bar and so a
    // wider area for text.
    QTest::addColumn<bool>("splitOldSide");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("lastRow");
    // 0 selects whole rows from firstRow to lastRow. Above 0, four characters are selected from
    // that column of firstRow, and lastRow is used only for the final check of the vertical
    // position.
    QTest::addColumn<int>("fromColumn");
    // When true, the two row numbers in the table are fillers, and the test picks the last row
    // that is wholly in view.
    QTest::addColumn<bool>("atBottom");
    QTest::addColumn<bool>("inGutter");
    const QString shortRows = numberedRows(200);
    // The 300 extra characters make the rows wider than the view, leaving no room to the right of
    // the text.
    const QString longRows = numberedRows(200, QStringLiteral("x").repeated(300));
    const QString words = numberedRows(200, QStringLiteral("alpha beta gamma delta epsilon"));
    // A row of 0 to 2 selects whole rows from the first column; other columns select part of one.
    QTest::newRow("short rows") << shortRows << QSize(800, 400) << false << 5 << 7 << 0 << false << false;
    // Selects 4 characters from column 6, so the row's text goes on well past the selection. A
    // button placed just beside the selection would cover it.
    QTest::newRow("the rest of a partly selected row")
        << words << QSize(800, 400) << false << 5 << 5 << 6 << false << false;
    QTest::newRow("rows reaching the right edge")
        << longRows << QSize(800, 400) << false << 5 << 6 << 0 << false << true;
    QTest::newRow("split, new-version side, short rows")
        << shortRows << QSize(500, 400) << false << 5 << 7 << 0 << false << false;
    QTest::newRow("split, new-version side, rows reaching the divider")
        << longRows << QSize(500, 400) << false << 5 << 7 << 0 << false << true;
    QTest::newRow("split, old-version side, short rows")
        << shortRows << QSize(500, 400) << true << 5 << 7 << 0 << false << false;
    QTest::newRow("split, old-version side, rows reaching the divider")
        << longRows << QSize(500, 400) << true << 5 << 7 << 0 << false << true;
    QTest::newRow("selection at the bottom edge, short rows")
        << shortRows << QSize(800, 300) << false << 0 << 0 << 0 << true << false;
    QTest::newRow("selection at the bottom edge, rows reaching the right edge")
        << longRows << QSize(800, 300) << false << 0 << 0 << 0 << true << true;
}

void TestCodeViewInteraction::commentButtonNeverCoversText()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(bool, splitOldSide);
    QFETCH(int, firstRow);
    QFETCH(int, lastRow);
    QFETCH(int, fromColumn);
    QFETCH(bool, atBottom);
    QFETCH(bool, inGutter);
    Harness harness(text);
    // The panes of the split layout: diff rows with markers in the gutter; only the new-version
    // pane has a vertical scroll bar.
    harness.inputs.render.rowKinds = QList<RowKind>(200, RowKind::context);
    harness.inputs.showsVerticalScroller = !splitOldSide;
    harness.make(size);
    if (atBottom) {
        // The last row wholly in view.
        const QWidget *viewport = harness.text()->viewport();
        // The viewport's lower edge is converted to view coordinates, because the row positions it
        // is compared with, like the button's geometry, are relative to the view.
        const qreal bottom = viewport->mapTo(harness.view.get(), QPoint(0, viewport->height())).y();
        // The last visible row may be cut off by the edge, so the loop below steps up until a
        // row's lower edge fits above it.
        lastRow = harness.text()->visibleRows().last;
        while (harness.text()->rowTop(lastRow) + harness.text()->rowHeight() > bottom)
            --lastRow;
        firstRow = lastRow;
    }
    const CodeLineIndex &index = harness.text()->lineIndex();
    harness.select(index.start(firstRow) + fromColumn,
                   fromColumn > 0 ? index.start(firstRow) + fromColumn + 4 : index.end(lastRow));
    QToolButton *button = harness.selection()->commentButton();
    QVERIFY(button->isVisible());
    const QRect frame = button->geometry();
    QVERIFY2(harness.view->rect().contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(frame.x())
                                                                  .arg(frame.y())
                                                                  .arg(frame.width())
                                                                  .arg(frame.height())));
    // No text of a selected row, nor of any row in view, lies under the button; text scrolled
    // out of the viewport (under the gutter, past the edge) is not drawn.
    const QWidget *viewport = harness.text()->viewport();
    // The viewport's rectangle in view coordinates, used to clip the row rectangles. Without
    // clipping, a long row scrolled under the gutter would seem to collide with a button placed
    // there.
    const QRectF shown(QRect(viewport->mapTo(harness.view.get(), QPoint(0, 0)), viewport->size()));
    const auto [visibleFirst, visibleLast] = harness.text()->visibleRows();
    for (int row = visibleFirst; row <= visibleLast; ++row) {
        const QRectF rowText = harness.text()->rangeRect(index.start(row), index.end(row)) & shown;
        QVERIFY2(!QRectF(frame).intersects(rowText), qPrintable(QStringLiteral("row %1").arg(row)));
    }
    const int gutter = harness.text()->leftInset();
    // QRect::right() is the last pixel covered, so the comparison is true only when the whole
    // button lies left of the text column.
    QCOMPARE(frame.right() < gutter, inGutter);
    // Vertically beside the selection, wherever the view leaves room for that.
    const QRectF selected = harness.text()->rangeRect(index.start(firstRow), index.end(lastRow));
    // Asks for some vertical overlap only, since near an edge the button is shifted and no longer
    // centred on the selection.
    QVERIFY(frame.top() < selected.bottom() && frame.bottom() > selected.top());
}

void TestCodeViewInteraction::commentButtonNeedsCommenting()
{
    Harness harness(numberedRows(20));
    harness.inputs.allowsCommenting = false;
    harness.make();
    harness.select(harness.rowStart(2), harness.rowStart(5));
    // Turning commenting off hides the button but does not stop the reports: the selection still
    // has a context.
    QVERIFY(harness.selections.last().has_value());
    QVERIFY(!harness.selection()->commentButton()->isVisible());

    // The selection is left as it was. update() alone has to bring the button back.
    harness.inputs.allowsCommenting = true;
    harness.update();
    QVERIFY(harness.selection()->commentButton()->isVisible());
}

void TestCodeViewInteraction::commentButtonFollowsAppearance()
{
    Harness harness(numberedRows(20));
    harness.make();
    QToolButton *button = harness.selection()->commentButton();
    // Nothing is selected, so the button is shown by hand to be drawn and sampled.
    button->show();
    // The round background, just inside its top edge (the icon sits in the middle).
    const auto background = [&] { return button->grab().toImage().pixelColor(15, 3); };
    QVERIFY(background().lightness() > 200);
    // The ink colour can be invalid when none is found in the icon; the accent check further down
    // is then skipped.
    const QColor lightInk = iconInk(button->icon(), 14);
    const QPalette light = harness.view->palette();

    // Only the palette changes, with no update() call, so the button has to restyle itself when
    // the view's palette changes.
    harness.view->setPalette(darkPalette(light));
    QVERIFY(background().lightness() < 60);
    if (lightInk.isValid())
        QCOMPARE(iconInk(button->icon(), 14).rgb(),
                 Palette::color(Palette::Color::accent, Palette::Appearance::dark).rgb());

    harness.view->setPalette(light);
    QVERIFY(background().lightness() > 200);
}

void TestCodeViewInteraction::headerClicksToggle()
{
    Harness harness(QStringLiteral("\n\nint a;\nint b;"));
    harness.inputs.render.rowKinds = {RowKind::fileHeader, RowKind::fileHeader, RowKind::addition,
                                      RowKind::context};
    harness.make();
    QWidget *viewport = harness.text()->viewport();

    // Row 2 is the second of the two header rows, so a click on either row must toggle, and the
    // signal carries the row clicked, not the first row of the header.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(2)));
    QCOMPARE(harness.toggles, QList<int>{2});
    QVERIFY(!harness.text()->textCursor().hasSelection());

    // Other rows select normally.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(3) + 2));
    // The list still holds just the earlier toggle: a click on an addition or context row places
    // the caret instead.
    QCOMPARE(harness.toggles, QList<int>{2});
    QCOMPARE(harness.text()->textCursor().position, harness.rowStart(3) + 2);

    // A double click toggles once: its second click gets the normal handling.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Widgets receive a double click as press, release, double-click event, release.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(1)));
    // The first click has already toggled row 1. The double-click event must not toggle again, or
    // a double click would undo itself.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(1)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(1)));
    QCOMPARE(harness.toggles, (QList<int>{2, 1}));

    // Source content never toggles.
    harness.inputs.render.contentKind = CodeContentKind::source;
    // The row kinds still mark rows 1 and 2 as file headers, so it is the content kind alone that
    // turns toggling off.
    harness.update();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(1)));
    QCOMPARE(harness.toggles.size(), 2);
}

void TestCodeViewInteraction::rawDiffHeaderLinesToggle()
{
    // No row kinds are given here. The first two rows are recognised as headers by the triangle
    // they begin with, whichever of the two it is, while the added and context rows are not.
    Harness harness(QStringLiteral("\u25B8 src/a.cpp\n\u25BE src/b.cpp\n+added\n context"));
    harness.make();
    QWidget *viewport = harness.text()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(1) + 3));
    // Keeps the clicks apart, as a click taken for the second of a double click would not toggle
    // and the expected list would come out short.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(2) + 3));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, harness.pointAt(harness.rowStart(3) + 3));
    QCOMPARE(harness.toggles, (QList<int>{1, 2}));
}

void TestCodeViewInteraction::commandClickReportsRowColumnAndRect()
{
    Harness harness(QStringLiteral("first\n\U0001F600 second\nthird"));
    harness.make();
    QWidget *viewport = harness.text()->viewport();
    // Row 2, after the surrogate pair and the space: UTF-16 column 4.
    const int position = harness.rowStart(2) + 3;
    // The emoji takes two UTF-16 units and the space one, so the "s" is at offset 3 of its row,
    // which is column 4 counted from 1.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, harness.pointAt(position));
    QCOMPARE(harness.commandClicks.size(), 1);
    QCOMPARE(harness.commandClicks[0].row, 2);
    QCOMPARE(harness.commandClicks[0].column, 4);
    QVERIFY(!harness.text()->textCursor().hasSelection());
    // The rectangle must equal what the selection tracker gives for the same offset, so that
    // something anchored to the click and something anchored to the selection line up.
    QCOMPARE(harness.commandClicks[0].rect, harness.selection()->anchorRect(position));
    QVERIFY(harness.commandClicks[0].rect.width() > 0);
    QVERIFY(harness.view->rect().contains(harness.commandClicks[0].rect.center().toPoint()));

    // Past the end of the text: the last character.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, QPoint(700, 300));
    QCOMPARE(harness.commandClicks.size(), 2);
    // "third" is the last row and has 5 characters, so the column is 5, that of the "d", and not 6
    // for the position after it.
    QCOMPARE(harness.commandClicks[1].row, 3);
    QCOMPARE(harness.commandClicks[1].column, 5);
}

void TestCodeViewInteraction::gutterDigitsAndNumbers()
{
    Harness harness(numberedRows(12), CodeContentKind::diff);
    harness.make();
    LineNumberGutterView *gutter = harness.overlays()->gutter();
    // 12 rows would need two digits; the gutter keeps room for at least three, so its width does
    // not jump between short texts.
    QCOMPARE(gutter->digits(), 3);
    QCOMPARE(gutter->thickness(), std::ceil(gutter->charWidth() * 3 + 16));
    // Without line maps the label is the row's own number.
    QCOMPARE(gutter->label(1).number, 1);
    QCOMPARE(gutter->label(12).number, 12);
    QCOMPARE(gutter->label(12).marker, QString());
    QCOMPARE(harness.text()->leftInset(), int(gutter->thickness()));

    // Line maps: primary numbers, secondary ones in red, markers for changed rows.
    harness.inputs.render.rowKinds = {RowKind::hunkBreak, RowKind::deletion, RowKind::addition,
                                      RowKind::context};
    harness.inputs.render.text = QStringLiteral("···\nold\nnew\nsame");
    // The maps are indexed from 0 by row. Text, kinds and both maps describe the same four rows,
    // so all of them are replaced before the single update().
    harness.inputs.render.primaryLineMap = {std::nullopt, std::nullopt, 7, 8};
    harness.inputs.render.secondaryLineMap = {std::nullopt, 6, std::nullopt, 7};
    harness.update();
    QCOMPARE(gutter->label(1), (LineNumberGutterView::RowLabel{std::nullopt, false, QString()}));
    // Row 2 has no primary number, so its secondary number 6 is shown, and the flag says so.
    QCOMPARE(gutter->label(2), (LineNumberGutterView::RowLabel{6, true, QStringLiteral("-")}));
    QCOMPARE(gutter->label(3), (LineNumberGutterView::RowLabel{7, false, QStringLiteral("+")}));
    // Row 4 has a number in both maps, 8 and 7. The primary one wins.
    QCOMPARE(gutter->label(4), (LineNumberGutterView::RowLabel{8, false, QString()}));
    // With row kinds the gutter is one character and 4 points wider than the plain one, which
    // gives the + and - markers their room.
    QCOMPARE(gutter->thickness(), std::ceil(gutter->charWidth() * 4 + 16 + 4));
}

void TestCodeViewInteraction::gutterGrowsWithLargeLineNumbers()
{
    Harness harness(QStringLiteral("a\nb\nc"));
    harness.inputs.render.rowKinds = {RowKind::context, RowKind::context, RowKind::context};
    harness.inputs.render.primaryLineMap = {1, 2, 3};
    harness.make();
    LineNumberGutterView *gutter = harness.overlays()->gutter();
    const qreal narrow = gutter->thickness();
    harness.text()->horizontalScrollBar()->setValue(0);

    harness.inputs.render.primaryLineMap = {12'000, 12'001, 12'002};
    harness.update();
    // The digits follow the largest number displayed, not the row count: there are still three
    // rows, but 12,002 needs five digits.
    QCOMPARE(gutter->digits(), 5);
    QVERIFY(gutter->thickness() > narrow);
    // The text column starts right of the wider gutter.
    QCOMPARE(harness.text()->leftInset(), int(gutter->thickness()));
    QCOMPARE(gutter->geometry().width(), int(gutter->thickness()));
}

void TestCodeViewInteraction::pinnedHeaderY_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("nextRow"); // 0: none
    QTest::addColumn<qreal>("s");
    QTest::addColumn<qreal>("y");
    // Row height 16, two header rows: bars are 26 high.
    QTest::newRow("unscrolled") << 1 << 0 << 0.0 << 11.0;
    // At 400 the row's top is at 8 - 400 = -392, so the bar stops at 6 instead of following it.
    QTest::newRow("scrolled past sticks 6 below the top") << 1 << 0 << 400.0 << 6.0;
    QTest::newRow("next header far away") << 1 << 100 << 400.0 << 6.0;
    // Row 30 has its top at 8 + 464 - 440 = 32, so its bar is at 35. The bar above must end 4
    // before that: 35 - 4 - 26 = 5, which is less than the sticking position of 6.
    QTest::newRow("next header pushes it up") << 1 << 30 << 440.0 << qreal(8 + 16 * 29 - 440 + 3 - 26 - 4);
    // The row's top is at 8 + 624 - 100 = 532. The bar is still far below the top edge, so it just
    // sits 3 lower, at 535.
    QTest::newRow("below the top, in place") << 40 << 0 << 100.0 << qreal(8 + 16 * 39 - 100 + 3);
}

void TestCodeViewInteraction::pinnedHeaderY()
{
    QFETCH(int, row);
    QFETCH(int, nextRow);
    QFETCH(qreal, s);
    QFETCH(qreal, y);
    // Rows 16 high below an 8-point margin; bars two rows high less 6.
    const auto top = [&](int r) { return 8 + 16.0 * (r - 1) - s; };
    // Row 0 in the table means that no header follows, so nothing can push the bar up.
    const auto next = nextRow ? std::optional<qreal>(top(nextRow)) : std::nullopt;
    QCOMPARE(CodeOverlayLayout::pinnedHeaderY(top(row), next, 26, 0), y);
}

void TestCodeViewInteraction::headerBarsPinWhileScrolling()
{
    const int rows = 2000;
    Harness harness(numberedRows(rows));
    harness.inputs.render.rowKinds = QList<RowKind>(rows, RowKind::context);
    // A header covers the given row and the one after it; with the list counting from 0, those are
    // the indexes header - 1 and header.
    for (int header : {1, 21, 1500})
        harness.inputs.render.rowKinds[header - 1] = harness.inputs.render.rowKinds[header] =
            RowKind::fileHeader;
    auto model = [](const QString &path, int row) {
        return DiffSectionHeaderModel{
            path, row, path,  QString(), std::nullopt, DiffSectionHeaderModel::StatusTint::blue,
            1,    1,   false, 0};
    };
    harness.inputs.sectionHeaders = {model(QStringLiteral("a"), 1), model(QStringLiteral("b"), 21),
                                     model(QStringLiteral("c"), 1500)};
    harness.make();
    // Looked up anew each time, as scrolling adds, removes and reassigns bars.
    auto bars = [&] { return harness.overlays()->headerBars(); };
    const qreal h = harness.text()->rowHeight();

    // Only headers near the visible area have bars.
    QVERIFY(bars().contains(QStringLiteral("a")));
    QVERIFY(bars().contains(QStringLiteral("b")));
    // Row 1500 is far below the view, so its header has a model but no bar yet.
    QVERIFY(!bars().contains(QStringLiteral("c")));
    // The 8-point margin above row 1 plus the 3-point inset of a bar within its two rows.
    QCOMPARE(bars()[QStringLiteral("a")]->y(), qRound(8 + 3.0));

    // Scrolled into the first file: its bar sticks 6 below the top.
    harness.text()->verticalScrollBar()->setValue(5);
    QCOMPARE(bars()[QStringLiteral("a")]->y(), 6);

    // The second header comes up and pushes the first one out, keeping a 4-point gap.
    harness.text()->verticalScrollBar()->setValue(18);
    const QWidget *a = bars()[QStringLiteral("a")];
    const QWidget *b = bars()[QStringLiteral("b")];
    QVERIFY2(a->y() < 6, qPrintable(QString::number(a->y())));
    // One pixel of tolerance, because both positions are rounded to whole pixels separately.
    QVERIFY(qAbs(b->y() - (a->y() + a->height() + 4)) <= 1);
    QCOMPARE(b->height(), qRound(2 * h - 6));

    harness.text()->verticalScrollBar()->setValue(40);
    QVERIFY(!bars().contains(QStringLiteral("a")));
    QCOMPARE(bars()[QStringLiteral("b")]->y(), 6);

    // Still in the second file: its bar stays pinned while the third comes near.
    harness.text()->verticalScrollBar()->setValue(1495);
    // Both bars exist at this point: the third is near enough to be needed, while the second is
    // still pinned.
    QVERIFY(bars().contains(QStringLiteral("c")));
    QCOMPARE(bars()[QStringLiteral("b")]->y(), 6);
    // Well into the third file the second one's bar is pushed far above and removed.
    harness.text()->verticalScrollBar()->setValue(1530);
    QVERIFY(!bars().contains(QStringLiteral("b")));
    QCOMPARE(bars()[QStringLiteral("c")]->y(), 6);

    // A bar that left the view serves the next header: no more bars exist than were ever in view
    // at once, and the one now showing the third file speaks for it.
    QCOMPARE(harness.view->findChildren<DiffSectionHeaderBar *>().size(), 2);
    QStringList toggled;
    QObject::connect(harness.view.get(), &CodeTextView::sectionToggled,
                     [&](const QString &path) { toggled << path; });
    // Only two bars exist, and the second file's was in use when the third came near, so this one
    // showed the first file before. Reporting "a" here would mean that a reused bar kept its old
    // path.
    emit bars()[QStringLiteral("c")]->toggled();
    QCOMPARE(toggled, QStringList{QStringLiteral("c")});

    // A file that leaves the models loses its bar.
    harness.inputs.sectionHeaders.removeLast();
    // The view is still scrolled into the third file, so the bar goes because its model is gone,
    // not because of its position.
    harness.update();
    QVERIFY(!bars().contains(QStringLiteral("c")));
}

void TestCodeViewInteraction::headerBarControls()
{
    Harness harness(numberedRows(50));
    harness.inputs.render.rowKinds = QList<RowKind>(50, RowKind::context);
    harness.inputs.render.rowKinds[0] = harness.inputs.render.rowKinds[1] = RowKind::fileHeader;
    QStringList toggled;
    QStringList opened;
    QObject::connect(harness.view.get(), &CodeTextView::sectionToggled,
                     [&](const QString &path) { toggled << path; });
    QObject::connect(harness.view.get(), &CodeTextView::sectionOpened,
                     [&](const QString &path) { opened << path; });
    // A collapsed file: three added and two removed lines, with 37 lines hidden. The path
    // identifies the bar and is what the signals carry.
    harness.inputs.sectionHeaders = {DiffSectionHeaderModel{
        QStringLiteral("src/lib/a.cpp"), 1, QStringLiteral("a.cpp"), QStringLiteral("src/lib"),
        QStringLiteral("Added"), DiffSectionHeaderModel::StatusTint::green, 3, 2, true, 37}};
    harness.make();
    DiffSectionHeaderBar *bar = harness.overlays()->headerBars().value(QStringLiteral("src/lib/a.cpp"));
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QStringLiteral("section-header-src/lib/a.cpp"));
    QCOMPARE(bar->toolTip(), QStringLiteral("Expand a.cpp"));
    QVERIFY(bar->findChildren<QLabel *>().size() > 0);
    bool hiddenShown = false;
    // The label is found by its text. Visibility is checked as well, because a label can exist in
    // the bar without being shown.
    for (QLabel *label : bar->findChildren<QLabel *>())
        hiddenShown |= label->isVisible() && label->text() == QStringLiteral("37 lines hidden");
    QVERIFY(hiddenShown);
    QCheckBox *reviewed = bar->reviewedCheckBox();
    QCOMPARE(reviewed->objectName(), QStringLiteral("reviewed-checkbox-src/lib/a.cpp"));
    // The check box mirrors the collapsed state of the model: collapsed means reviewed.
    QVERIFY(reviewed->isChecked());
    QCOMPARE(reviewed->toolTip(), QStringLiteral("Mark as not reviewed and expand"));

    reviewed->click();
    QCOMPARE(toggled, QStringList{QStringLiteral("src/lib/a.cpp")});
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    QCOMPARE(opened, QStringList{QStringLiteral("src/lib/a.cpp")});
    // A click on the open button must not fall through to the bar behind it, which would toggle
    // the section as well.
    QCOMPARE(toggled.size(), 1);
    // The middle of the bar, away from the check box and the open button, toggles like the check
    // box does.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    QCOMPARE(toggled.size(), 2);

    // Expanded: counts, no hidden-line count, the other tooltip.
    harness.inputs.sectionHeaders[0].isCollapsed = false;
    // The path is unchanged, so the same bar is updated in place, and the bar and check box
    // pointers from before are used on.
    harness.update();
    QCOMPARE(bar->toolTip(), QStringLiteral("Collapse a.cpp"));
    QStringList shown;
    for (QLabel *label : bar->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            shown << label->text();
    QVERIFY(shown.contains(QStringLiteral("+3")));
    // The removed count is written with the Unicode minus sign U+2212, so a search for an ordinary
    // hyphen would not find it.
    QVERIFY(shown.contains(QStringLiteral("\u22122")));
    QVERIFY(!shown.contains(QStringLiteral("37 lines hidden")));
    QVERIFY(!reviewed->isChecked());
}

void TestCodeViewInteraction::commentMarkers()
{
    Harness harness(numberedRows(400));
    QList<RowRange> clicked;
    QObject::connect(harness.view.get(), &CodeTextView::commentMarkerClicked,
                     [&](RowRange range) { clicked << range; });
    harness.inputs.render.commentedLineRanges = {{3, 3}, {10, 12}, {300, 301}};
    harness.make();
    const auto markers = harness.overlays()->commentMarkers();
    // Markers exist for all three ranges at once, including the one far out of view, which is
    // merely hidden. Header bars work differently and are created only near the view.
    QCOMPARE(markers.size(), 3);
    const qreal h = harness.text()->rowHeight();
    QCOMPARE(markers[0]->height(), qRound(h - 2));
    // Row 3 starts two rows below the 8-point margin. The marker is inset by 1 at the top and,
    // being 2 shorter than the row, by 1 at the bottom.
    QCOMPARE(markers[0]->y(), qRound(8 + 2 * h + 1));
    QVERIFY(markers[0]->isVisible());
    QVERIFY(!markers[2]->isVisible());

    QTest::mouseClick(markers[1], Qt::LeftButton);
    // The signal carries the full range of the marker, not the single row under the mouse.
    QCOMPARE(clicked, (QList<RowRange>{{10, 12}}));
    QVERIFY(!harness.text()->textCursor().hasSelection());

    // Scrolled above the view: hidden.
    harness.text()->verticalScrollBar()->setValue(100);
    QVERIFY(!markers[0]->isVisible());

    harness.inputs.render.commentedLineRanges = {{3, 3}};
    harness.update();
    // The list is fetched again after the update, since the one taken earlier still describes the
    // old three ranges.
    QCOMPARE(harness.overlays()->commentMarkers().size(), 1);
}

// Supplies main(), which creates the application object and runs the slots. The class is declared
// in a .cpp file, so the moc output has to be included below for its Q_OBJECT parts to be
// compiled.
QTEST_MAIN(TestCodeViewInteraction)
#include "tst_codeviewinteraction.moc"
