// What assistive technology learns of the code text area: its text read by characters, words
// and rows, its caret and selection, geometry, and the events that tell of their changes.
#include "codeview/codetextaccessible.h"
#include "codeview/codetextarea.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

namespace {

using Boundary = QAccessible::TextBoundaryType;

/// Rows with a CR LF, a lone CR (part of its row) and a final LF: "ab cd" 0–7, "x\ry" 7–11 and
/// the empty row after the last line end at 11.
const QString mixedEnds = QStringLiteral("ab cd\r\nx\ry\n");

/// Qt's own search for boundaries, over a whole text at once: what the area's answers must
/// equal however few rows they read.
class WholeText final : public QAccessibleTextInterface {
public:
    explicit WholeText(QString text)
        : m_text(std::move(text))
    {
    }
    // The base class builds its boundary searches on text() and characterCount(), so these two
    // feed the search with the whole text. The range is half open: from start up to but without
    // end.
    QString text(int start, int end) const override { return m_text.mid(start, end - start); }
    int characterCount() const override { return int(m_text.size()); }
    // The overrides from here down to attributes() are pure virtual in the interface and have to
    // exist for the class to be created. They report a text without selection, caret, geometry or
    // attributes.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = -1;
        return {};
    }

private:
    QString m_text;
};

// What one boundary search returned: the piece of text and its half-open range. The defaults mean
// "nothing found", so Found{} is the expected value wherever no unit lies; an empty row differs
// from it, as its range is real, such as 11–11.
struct Found {
    QString text;
    int start = -1;
    int end = -1;
    bool operator==(const Found &) const = default;
};

// Line ends are written out as \r and \n so that a failure message stays on one line:
// Found{"\r\n", 5, 7} reads "\r\n" 5–7 with the backslashes visible.
QString describe(const Found &found)
{
    QString text = found.text;
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return QStringLiteral("\"%1\" %2–%3").arg(text).arg(found.start).arg(found.end);
}

// QCOMPARE finds this overload through the namespace of its argument and prints both values with
// it. Qt Test frees the returned buffer with delete[], so it has to be a copy made by qstrdup.
char *toString(const Found &found)
{
    return qstrdup(describe(found).toUtf8());
}

// The values appear as numbers in the failure message of the comparison with the whole text: 0
// before, 1 at, 2 after.
enum class Side { before, at, after };

// Calls one of the interface's three searches, so that a data row can choose it by value. The area
// and the plain text both go through here and are asked in the same way.
Found search(QAccessibleTextInterface *text, Side side, int offset, Boundary boundary)
{
    Found found;
    if (side == Side::before)
        found.text = text->textBeforeOffset(offset, boundary, &found.start, &found.end);
    else if (side == Side::at)
        found.text = text->textAtOffset(offset, boundary, &found.start, &found.end);
    else
        found.text = text->textAfterOffset(offset, boundary, &found.start, &found.end);
    return found;
}

// A code area with its text shown at a fixed size. With 320 by 160 pixels a short text fits in the
// view, while 200 rows or a row of 310 characters has to be scrolled.
struct Area {
    CodeTextArea area;
    explicit Area(const QString &text)
    {
        area.resize(320, 160);
        area.showText(text, CodeTextArea::viewFont(12));
    }
    // Qt keeps the interface in its cache and owns it, so callers must not delete it, nor use it
    // after this Area is gone. Asking again gives the same object.
    QAccessibleInterface *interface() { return QAccessible::queryAccessibleInterface(&area); }
    // Expects both interfaces to exist; readOnlySelectableText() checks each pointer before it is
    // used.
    QAccessibleTextInterface *text() { return interface()->textInterface(); }
};

// One accessibility event reduced to values that can be compared. Fields that a kind of event
// doesn't carry keep their defaults, so a comparison also covers their absence.
struct SeenEvent {
    QAccessible::Event type;
    int cursor = -1;
    int start = -1; // selection start, or where a text changed
    int end = -1;   // selection end
    // The number of characters removed, not the text itself; the inserted text is kept whole.
    int removed = -1;
    QString inserted{};
    bool operator==(const SeenEvent &) const = default;
};

char *toString(const SeenEvent &event)
{
    return qstrdup(QStringLiteral("type %1 cursor %2 start %3 end %4 removed %5 \"%6\"")
                       .arg(int(event.type))
                       .arg(event.cursor)
                       .arg(event.start)
                       .arg(event.end)
                       .arg(event.removed)
                       .arg(event.inserted)
                       .toUtf8());
}

} // namespace

// Test data columns hold their values as QVariant, which needs these types registered. The macro
// has to stand outside the namespace.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(Found)

class TestCodeTextAccessible : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, even when a failed check has returned
    // early. The observer set in events() refers to that function's local variables and must not
    // outlive them into the next test.
    void cleanup() { CodeTextAccessible::setEventObserver({}); }
    void readOnlySelectableText();
    void textAndBoundaries_data();
    void textAndBoundaries();
    void boundariesAsOverTheWholeText_data();
    void boundariesAsOverTheWholeText();
    void caretAndSelection();
    void geometry();
    void scrollToSubstringKeepsTheSelection();
    void events();
};

void TestCodeTextAccessible::readOnlySelectableText()
{
    Area area(mixedEnds);
    QAccessibleInterface *interface = area.interface();
    QVERIFY(interface);
    QVERIFY(interface->textInterface());
    // Without an editable interface, assistive technology is offered no way to change the text,
    // although the role below is that of a text editor. The read-only state makes the difference
    // known.
    QVERIFY(!interface->editableTextInterface());
    QCOMPARE(interface->role(), QAccessible::EditableText);
    QCOMPARE(interface->text(QAccessible::Name), QStringLiteral("code-text"));
    QCOMPARE(interface->text(QAccessible::Value), mixedEnds);
    const QAccessible::State state = interface->state();
    QVERIFY(state.readOnly);
    QVERIFY(state.selectableText);
    QVERIFY(state.multiLine);
    QVERIFY(state.focusable);
    QVERIFY(!state.editable);

    area.area.show();
    area.area.activateWindow();
    // A widget has the focus only in the active window, so the window must be active before
    // setFocus() can show in the state.
    QVERIFY(QTest::qWaitForWindowActive(&area.area));
    area.area.setFocus();
    // The state is asked for anew, because the one read above is a copy from before the focus
    // came.
    QVERIFY(interface->state().focused);
}

void TestCodeTextAccessible::textAndBoundaries_data()
{
    QTest::addColumn<Side>("side");
    // The boundary travels as a plain int and is cast back in the test, so only Side and Found
    // need registering.
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<Found>("expected");

    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    const int character = QAccessible::CharBoundary;
    QTest::newRow("row with its CR LF") << Side::at << line << 3 << Found{"ab cd\r\n", 0, 7};
    QTest::newRow("row with a lone CR") << Side::at << line << 8 << Found{"x\ry\n", 7, 11};
    // Offset 11 is the end of the text, yet a row begins there, so the answer is an empty piece
    // with a real range. A character search at the same offset finds nothing, as a later row
    // expects.
    QTest::newRow("empty row after the final LF") << Side::at << line << 11 << Found{"", 11, 11};
    QTest::newRow("end of the text (-1)") << Side::at << line << -1 << Found{"", 11, 11};
    QTest::newRow("row before") << Side::before << line << 8 << Found{"ab cd\r\n", 0, 7};
    QTest::newRow("no row before the first") << Side::before << line << 2 << Found{};
    QTest::newRow("row after") << Side::after << line << 3 << Found{"x\ry\n", 7, 11};
    QTest::newRow("paragraphs are rows")
        << Side::at << int(QAccessible::ParagraphBoundary) << 9 << Found{"x\ry\n", 7, 11};
    QTest::newRow("word") << Side::at << word << 1 << Found{"ab", 0, 2};
    QTest::newRow("word after a space") << Side::at << word << 4 << Found{"cd", 3, 5};
    // Offsets 7 to 9 hold x, CR and y. The CR doesn't end the row, which runs on to 11, but it
    // does part the words: x is 7–8 and y is 9–10.
    QTest::newRow("lone CR ends a word") << Side::at << word << 7 << Found{"x", 7, 8};
    QTest::newRow("word after a lone CR") << Side::at << word << 9 << Found{"y", 9, 10};
    QTest::newRow("CR LF is one character") << Side::at << character << 5 << Found{"\r\n", 5, 7};
    // Stepping back from 7 has to pass both LF at 6 and CR at 5; a step of one would land inside
    // the line end.
    QTest::newRow("character before a row") << Side::before << character << 7 << Found{"\r\n", 5, 7};
    QTest::newRow("no character at the end") << Side::at << character << 11 << Found{};
    QTest::newRow("whole text") << Side::at << int(QAccessible::NoBoundary) << 4 << Found{mixedEnds, 0, 11};
    QTest::newRow("offset past the end") << Side::at << word << 12 << Found{};
}

void TestCodeTextAccessible::textAndBoundaries()
{
    QFETCH(Side, side);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(Found, expected);
    Area area(mixedEnds);
    QAccessibleTextInterface *text = area.text();
    QCOMPARE(text->characterCount(), 11);
    QCOMPARE(text->text(0, 5), QStringLiteral("ab cd"));
    QCOMPARE(text->text(5, 7), QStringLiteral("\r\n"));
    // An end of -1 means the end of the text, and an end past it, such as 99 below, is cut to it.
    QCOMPARE(text->text(3, -1), QStringLiteral("cd\r\nx\ry\n"));
    QCOMPARE(text->text(7, 99), QStringLiteral("x\ry\n"));
    QCOMPARE(search(text, side, offset, Boundary(boundary)), expected);
}

void TestCodeTextAccessible::boundariesAsOverTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF, lone CR, final LF") << mixedEnds;
    // The runs of blank rows force a search for the next or previous word to read on over several
    // rows before it meets one.
    QTest::newRow("blank rows between words") << QStringLiteral("x = 1;\n\n\n  y\n\n\n\n\n\nz");
    QTest::newRow("sentences") << QStringLiteral("// One. Two!\nint main() {\n    return 0; // Done.\n}\n");
    // The e with its combining accent takes offsets 0–2 and the emoji's surrogate pair 5–7. Since
    // each offset is tried, some searches start inside such a character.
    QTest::newRow("marks, surrogates, CR LF rows")
        << QStringLiteral("e\u0301t\u00e9 \U0001F600x\r\n\r\n\r\ny");
    QTest::newRow("one row") << QStringLiteral("single");
    QTest::newRow("only a line end") << QStringLiteral("\n");
    QTest::newRow("only blanks") << QStringLiteral("  \n \n\n   ");
}

void TestCodeTextAccessible::boundariesAsOverTheWholeText()
{
    QFETCH(QString, text);
    Area area(text);
    WholeText whole(text);
    // The same text one place further on: offset n of the text is n + 1 here, and ranges found
    // here are one too high.
    WholeText led(QLatin1Char('\n') + text);
    for (const Boundary boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                    QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
        // The end of the text is included, as a caret can stand there.
        for (int offset = 0; offset <= text.size(); ++offset) {
            for (const Side side : {Side::before, Side::at, Side::after}) {
                // Qt's search never returns from the end of a text that ends in a word.
                if (side == Side::at && offset == text.size() && boundary != QAccessible::CharBoundary)
                    continue;
                Found expected;
                if (side != Side::at) {
                    expected = search(&whole, side, offset, boundary);
                } else {
                    // Qt's search loops for ever looking back from the start of a text: it
                    // looks from after a line feed put before it.
                    expected = search(&led, side, offset + 1, boundary);
                    // The found piece began with the added line feed, which isn't part of the text
                    // and has to go before the comparison.
                    if (expected.start == 0)
                        expected.text.remove(0, 1);
                    // Moves the range back by one. For "ab" at offset 1 the search runs at 2 and
                    // finds 1–3, which becomes 0–2. The lower limit of 0 covers a piece that began
                    // at the added line feed, and also turns a -1 for nothing found into 0; the
                    // check below then goes by the empty text.
                    expected.start = std::max(0, expected.start - 1);
                    expected.end = std::max(0, expected.end - 1);
                }
                const Found found = search(area.text(), side, offset, boundary);
                // Qt's search reports finding nothing in more than one way; here it is always none.
                QVERIFY2(found == expected || (found == Found{} && expected.text.isEmpty()),
                         qPrintable(QStringLiteral("boundary %1, side %2, offset %3: %4, not %5")
                                        .arg(int(boundary))
                                        .arg(int(side))
                                        .arg(offset)
                                        .arg(describe(found), describe(expected))));
            }
        }
    }
    // At the end, a word or a sentence is the one that ends there.
    if (!text.isEmpty() && text.back().isLetter()) {
        // The loop above leaves out this offset, so it is compared with the area's own answer one
        // letter earlier: in "single", offset 6 has to give the same word as offset 5.
        const Found word = search(area.text(), Side::at, int(text.size()), QAccessible::WordBoundary);
        QCOMPARE(word, search(area.text(), Side::at, int(text.size()) - 1, QAccessible::WordBoundary));
    }
}

void TestCodeTextAccessible::caretAndSelection()
{
    Area area(mixedEnds);
    QAccessibleTextInterface *text = area.text();
    // The first number is the fixed end of the selection, the second the caret; equal numbers mean
    // no selection.
    area.area.setTextCursor({2, 2});
    QCOMPARE(text->cursorPosition(), 2);
    QCOMPARE(text->selectionCount(), 0);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    // Without a selection both values are still written, so the -1 set before doesn't remain.
    QCOMPARE(std::pair(start, end), std::pair(0, 0));

    // A selection made backwards: its range in order, the caret at its moving end.
    area.area.setTextCursor({9, 1});
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(1, 9));
    QCOMPARE(text->cursorPosition(), 1);

    text->setSelection(0, 3, 5);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{3, 5}));
    text->setSelection(1, 0, 2); // there is one selection only
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{3, 5}));
    // With room for one selection, adding one replaces 3–5 by 0–2.
    text->addSelection(0, 2);
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{0, 2}));
    // The selection collapses onto the caret at its moving end, 2, and not onto its start, 0.
    text->removeSelection(0);
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{2, 2}));
    QCOMPARE(text->selectionCount(), 0);
    text->setCursorPosition(8);
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{8, 8}));
    // A position never falls inside a CR LF.
    text->setCursorPosition(6);
    QCOMPARE(text->cursorPosition(), 5);
}

void TestCodeTextAccessible::geometry()
{
    Area area(mixedEnds);
    area.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area.area));
    QAccessibleTextInterface *text = area.text();
    // Accessibility speaks in screen coordinates. rangeRect() counts from the corner of the area
    // and cursorRect() from that of its viewport, so each needs its own origin. Both are taken
    // after the window is exposed, when its position is settled.
    const QPoint origin = area.area.mapToGlobal(QPoint(0, 0));
    for (const int offset : {0, 1, 4, 7, 9}) {
        const QRect rect = text->characterRect(offset);
        QCOMPARE(rect, area.area.rangeRect(offset, offset + 1).toAlignedRect().translated(origin));
        QVERIFY(rect.width() > 1);
        // A quarter of the width left of the centre lies in the left half of the character. There
        // the character under the point and the nearest caret position have the same offset.
        QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), offset);
    }
    // A line end and the end of the text: where the caret stands there.
    const QPoint viewportOrigin = area.area.viewport()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(text->characterRect(5), area.area.cursorRect(5).translated(viewportOrigin));
    QCOMPARE(text->characterRect(11), area.area.cursorRect(11).translated(viewportOrigin));
    // The text has 11 characters: 11 is its end and still has a place, 12 is beyond it and gives a
    // null rectangle.
    QCOMPARE(text->characterRect(12), QRect());
    // Outside the view, and below the last row, no character lies.
    QCOMPARE(text->offsetAtPoint(viewportOrigin - QPoint(5, 5)), -1);
    QCOMPARE(text->offsetAtPoint(viewportOrigin + QPoint(20, area.area.viewport()->height() - 2)), -1);
}

void TestCodeTextAccessible::scrollToSubstringKeepsTheSelection()
{
    QStringList rows;
    for (int i = 1; i <= 200; ++i)
        rows << QStringLiteral("row %1").arg(i)
                    + (i == 150 ? QString(300, u'x') + QStringLiteral("end") : QString());
    Area area(rows.join(u'\n'));
    area.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area.area));
    // A small selection far from the places scrolled to; it has to be unchanged after the
    // scrolling.
    area.area.setTextCursor({1, 3});
    QAccessibleTextInterface *text = area.text();

    // Rows count from one. Before row 150 lie 9 rows of 6 characters, 90 of 7 and 50 of 8, each
    // with its line feed, so it starts at 1084.
    const int row150 = int(area.area.lineIndex().start(150));
    text->scrollToSubstring(row150, row150 + 3);
    // The range is half open: last is the first row no longer visible.
    auto [first, last] = area.area.visibleRows();
    QVERIFY(first <= 150 && 150 < last);
    QCOMPARE(area.area.horizontalScrollBar()->value(), 0);
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{1, 3}));

    // Far along a long row the view moves sideways too.
    const int end = row150 + int(area.area.rowText(150).size()) - 3;
    // The row holds 7 + 300 + 3 = 310 characters, so its closing "end" starts 307 characters in,
    // far outside a view 320 pixels wide.
    text->scrollToSubstring(end, end + 3);
    const QRect caret = area.area.cursorRect(end);
    QVERIFY(caret.x() >= 0 && caret.x() < area.area.viewport()->width());

    // Going back to the start has to undo both movements, the sideways one included.
    text->scrollToSubstring(0, 2);
    QCOMPARE(area.area.verticalScrollBar()->value(), 0);
    QCOMPARE(area.area.horizontalScrollBar()->value(), 0);
    QCOMPARE(area.area.textCursor(), (CodeTextArea::TextCursor{1, 3}));
}

void TestCodeTextAccessible::events()
{
    Area area(QStringLiteral("a\nb\nc\n"));
    area.interface(); // as a screen reader would have asked for it
    QList<SeenEvent> seen;
    // A failed check in here leaves only this lambda, so that event isn't recorded and the list
    // compared later is short as well.
    CodeTextAccessible::setEventObserver([&](QAccessibleEvent *event) {
        QCOMPARE(event->object(), &area.area);
        SeenEvent entry{event->type()};
        if (event->type() == QAccessible::TextCaretMoved) {
            entry.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        } else if (event->type() == QAccessible::TextSelectionChanged) {
            const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
            entry = {event->type(), selection->cursorPosition(), selection->selectionStart(),
                     selection->selectionEnd()};
        } else if (event->type() == QAccessible::TextUpdated) {
            // The dynamic cast also checks that the event is of the class that carries both the
            // removed and the inserted text.
            const auto *update = dynamic_cast<QAccessibleTextUpdateEvent *>(event);
            QVERIFY(update);
            entry = {event->type(),
                     update->cursorPosition(),
                     update->changePosition(),
                     -1,
                     int(update->textRemoved().size()),
                     update->textInserted()};
        }
        seen << entry;
    });
    // Hands over the events seen so far and empties the list, so each comparison covers only what
    // happened since the last one.
    const auto take = [&] { return std::exchange(seen, {}); };

    area.area.setTextCursor({2, 2});
    QCOMPARE(take(), (QList<SeenEvent>{{QAccessible::TextCaretMoved, 2}}));
    area.area.setTextCursor({2, 4});
    // The order counts: the change of selection is told before the movement of the caret.
    QCOMPARE(take(), (QList<SeenEvent>{{QAccessible::TextSelectionChanged, 4, 2, 4},
                                       {QAccessible::TextCaretMoved, 4}}));
    area.area.setTextCursor({2, 4});
    // Setting the same cursor again must stay silent.
    QCOMPARE(take(), QList<SeenEvent>{});

    // Rows 2 to 3 become three others; the selection inside them goes to their start.
    QVERIFY(area.area.editRows(QStringLiteral("a\nX\nY\nZ\n"), RowEdit{2, 2, 3}));
    // In "a\nb\nc\n" row 2 starts at 2, and "b\nc\n" makes the 4 characters removed. The text
    // change comes first, so that the positions told after it refer to the new text. The last
    // event, with start and end both 2, says that the selection is gone.
    QCOMPARE(take(), (QList<SeenEvent>{{QAccessible::TextUpdated, 2, 2, -1, 4, QStringLiteral("X\nY\nZ\n")},
                                       {QAccessible::TextCaretMoved, 2},
                                       {QAccessible::TextSelectionChanged, 2, 2, 2}}));

    area.area.setTextCursor({3, 3});
    // Drops the event of placing the caret, which isn't under test here.
    take();
    area.area.showText(QStringLiteral("new"), CodeTextArea::viewFont(12));
    // The whole text is replaced: 8 characters, "a\nX\nY\nZ\n", go and the caret returns from 3 to
    // 0. As nothing was selected, no selection event follows.
    QCOMPARE(take(), (QList<SeenEvent>{{QAccessible::TextUpdated, 0, 0, -1, 8, QStringLiteral("new")},
                                       {QAccessible::TextCaretMoved, 0}}));
}

QTEST_MAIN(TestCodeTextAccessible)
#include "tst_codetextaccessible.moc"
