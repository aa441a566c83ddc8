/*
 * Drives the comments pane and the inline composer as real widgets on top of a live controller,
 * and checks what the user sees, hears through accessibility and can do by mouse or key. Comments
 * enter through the controller's draft calls, the pane builds cards from them, and widgets are
 * then found again by object name, so those names are a contract with the widget code. Actions on
 * the widgets are checked back in the controller, in its store on disk or in drawn pixels. Results
 * that arrive later, such as saves, scrolling and rebuilt cards, are awaited with the QTRY macros.
 */
#include "comments/commentspaneview.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "theme/contrast.h"
#include "theme/elidedlabel.h"
#include "theme/focusring.h"
#include "theme/palette.h"
#include "theme/panelbutton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

// Takes the same route as a user: open a draft, fill in its text, commit it. The result of the
// commit is dereferenced unchecked, so the body must be text the controller agrees to commit;
// blank text is not. The new comment is also left selected, which is why several tests reset the
// selection after calling this.
ReviewComment add(ReviewCommentsController &controller, const QString &path, qint64 start, qint64 end,
                  const QString &body, const QString &code = QStringLiteral("    int x = 1;\n    return x;"))
{
    controller.beginDraft(CommentDraft{path, ReviewComment::Origin::diff, start, end, code});
    controller.setDraftText(body);
    return *controller.commitDraft();
}

// Collects the cards that are in the list now, from top to bottom, so an index into the result is
// a position on screen. The list is a snapshot: after a change to the comments or the filter it
// has to be fetched again.
QList<QWidget *> cards(const CommentsPaneView &pane)
{
    QList<QWidget *> found;
    for (QWidget *widget : pane.findChildren<QWidget *>(QStringLiteral("comment-card"))) {
        // isHidden() tells whether the card itself was hidden, whereas isVisible() would also be
        // false when just a parent is not shown.
        if (!widget->isHidden())
            found.append(widget);
    }
    // findChildren() gives no promise about screen order, so the cards are sorted by y. That
    // coordinate is relative to the parent, so the order holds for cards that share one.
    std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return found;
}

// The card carries its comment's id as a dynamic property, written without braces. Comparisons
// therefore need toString(QUuid::WithoutBraces) on the other side.
QString cardId(const QWidget *card)
{
    return card->property("commentId").toString();
}

// Sends the enter or leave event straight to the widget, so the outcome does not depend on where
// the real pointer is. sendEvent() delivers at once, and the caller can check the effect on the
// next line.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// A controller and its pane, shown.
struct ShownPane {
    // The controller is declared first because the pane takes a pointer to it: members are built
    // in this order and destroyed in reverse, so the pointer stays valid for the pane's whole
    // life.
    ReviewCommentsController controller;
    CommentsPaneView pane{&controller};

    explicit ShownPane(int height = 600)
    {
        // The width is the same for each test; the height decides how many cards fit, and tests
        // about scrolling pass a small one.
        pane.resize(320, height);
        pane.show();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another with _data added
// supplies its rows. Each test builds its own controller, so no comments carry over from one to
// the next.
class TestCommentsPane : public QObject {
    Q_OBJECT

private slots:
    // How a card says where its comment stands now.
    void placementText_data()
    {
        using State = CommentPlacement::State;
        // The state travels as an int and placementText() casts it back to the enum. The two
        // ranges are the rows the comment covers now and the rows it was written on.
        QTest::addColumn<int>("state");
        QTest::addColumn<RowRange>("now");
        QTest::addColumn<RowRange>("written");
        QTest::addColumn<QString>("text");
        // An unchanged comment on its old lines has nothing to report, so the text is empty. With
        // the same state but other lines, as in the next row, the text names both ranges.
        QTest::newRow("where it was")
            << int(State::unchanged) << RowRange{2, 5} << RowRange{2, 5} << QString();
        QTest::newRow("moved down by lines above")
            << int(State::unchanged) << RowRange{5, 8} << RowRange{2, 5} << "Unchanged · lines 5–8, was 2–5";
        // The 1/4 comes from editedLines and totalLines, which placementText() sets to 1 and 4 for
        // each row; this is the row whose text shows them.
        QTest::newRow("edited") << int(State::edited) << RowRange{2, 6} << RowRange{2, 5}
                                << "Edited 1/4 · lines 2–6, was 2–5";
        QTest::newRow("reformatted in place")
            << int(State::reformatted) << RowRange{3, 3} << RowRange{3, 3} << "Reformatted · line 3";
        // The text shows the bare file name: the placement's path is src/b.cpp and the expected
        // text says b.cpp.
        QTest::newRow("moved to another file") << int(State::moved) << RowRange{1, 2} << RowRange{40, 41}
                                               << "Moved to b.cpp · lines 1–2, was 40–41";
        // The code is gone, so the current range is a hint about where it used to be and is worded
        // as "near". The old range still follows, since 40 differs from 40–41.
        QTest::newRow("removed") << int(State::removed) << RowRange{40, 40} << RowRange{40, 41}
                                 << "Removed · near line 40, was 40–41";
        // The places come from the candidates, 3–4 and 20–21, and not from the current range. Here
        // "was 3–4" stays even though the current range equals the written one, unlike in the
        // reformatted row.
        QTest::newRow("ambiguous") << int(State::ambiguous) << RowRange{3, 4} << RowRange{3, 4}
                                   << "Ambiguous · 2 places: lines 3–4, 20–21, was 3–4";
    }

    void placementText()
    {
        QFETCH(int, state);
        QFETCH(RowRange, now);
        QFETCH(RowRange, written);
        QFETCH(QString, text);
        CommentPlacement::Placement placement;
        placement.state = CommentPlacement::State(state);
        // Just the moved row gets a different path, since the moved text is the one that names a
        // file.
        placement.current = {state == int(CommentPlacement::State::moved) ? "src/b.cpp" : "src/a.cpp", now};
        placement.original = written;
        placement.editedLines = 1;
        placement.totalLines = 4;
        if (placement.state == CommentPlacement::State::ambiguous)
            placement.candidates = {{"src/a.cpp", {3, 4}}, {"src/a.cpp", {20, 21}}};
        QCOMPARE(CommentsPaneView::placementText(placement), text);
    }

    // The card's controls, from the keyboard: Tab reaches them, Space presses them; closed comments
    // leave the list of open ones and are a filter away.
    void closingAndReopeningFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("button"); // pressed on the open comment's card
        QTest::addColumn<int>("status");     // the comment's status afterwards
        // All three rows start from an open comment that carries the agent's proposal. Resolving
        // directly and accepting the proposal end in the same status; turning it down keeps the
        // comment open.
        QTest::newRow("resolved") << "resolve-comment-button" << int(ReviewComment::Status::resolved);
        QTest::newRow("agent's done accepted")
            << "accept-done-button" << int(ReviewComment::Status::resolved);
        QTest::newRow("agent's done turned down") << "reject-done-button" << int(ReviewComment::Status::open);
    }

    void closingAndReopeningFromTheKeyboard()
    {
        QFETCH(QString, button);
        QFETCH(int, status);
        QTemporaryDir folder;
        ShownPane shown;
        ReviewCommentsController &controller = shown.controller;
        // The store lives in a temporary folder that goes away with the test, so a run leaves
        // nothing behind and starts with no comments.
        controller.configurePersistence(
            ReviewCommentStore(QStringLiteral("/project"), QStringLiteral("main"), folder.path()));
        const ReviewComment comment =
            add(controller, QStringLiteral("a.cpp"), 1, 2, QStringLiteral("Rename this"));
        // Writes the new comment out now instead of waiting for the delayed save. The update below
        // edits the first comment of the stored list, so the list must not be empty by then.
        ReviewCommentsController::flushPendingSaves();
        // The agent says it is done, as the command line writes it.
        QVERIFY(controller.store()->update([&](QList<ReviewComment> &comments) {
            // The change is made through the store and not through the controller, which therefore
            // has to notice it as an edit from outside.
            comments.first().doneProposal =
                ReviewComment::DoneProposal{QStringLiteral("Renamed"), Timestamp(5), 1};
            return true;
        }));
        // The controller picks the change up some time later, so the check is repeated until the
        // proposal arrives.
        QTRY_VERIFY(controller.comments().first().doneProposal.has_value());
        shown.pane.activateWindow();
        // A widget gets keyboard focus only in an active window, so the setFocus() calls below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&shown.pane));
        QPushButton *target = nullptr;
        // The assignment inside the condition is intended: the lookup is repeated until the card
        // with this button exists, and target keeps the button that was found.
        QTRY_VERIFY((target = shown.pane.findChild<QPushButton *>(button)));
        // Masking with Qt::TabFocus accepts a wider policy too, such as Qt::StrongFocus, which
        // contains that bit along with the one for clicks.
        QCOMPARE(target->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(int(controller.comments().first().status), status);
        // The row for the rejected proposal ends here: its comment never closed, so there is
        // nothing to look for under the resolved filter and nothing to reopen.
        if (ReviewComment::Status(status) == ReviewComment::Status::open) {
            QVERIFY(!controller.comments().first().doneProposal); // turned down, it is gone
            QCOMPARE(cards(shown.pane).size(), 1);
            return;
        }
        // The filter still shows open comments, so the closed one drops out of the pane while the
        // controller keeps it. That is why comments().first() stays valid further down.
        QTRY_COMPARE(cards(shown.pane).size(), 0);
        QCOMPARE(controller.count(ReviewCommentsController::Filter::open), 0);
        auto *resolved = shown.pane.findChild<QPushButton *>(QStringLiteral("comments-filter-resolved"));
        QVERIFY(resolved && resolved->isVisible());
        QCOMPARE(resolved->text(), QStringLiteral("Resolved 1"));
        resolved->setFocus(Qt::TabFocusReason);
        QTest::keyClick(resolved, Qt::Key_Space);
        // Pressing the filter button has to change the controller's filter, not just the look of
        // the button; the card comes back as a result of that.
        QCOMPARE(controller.filter(), ReviewCommentsController::Filter::resolved);
        QTRY_COMPARE(cards(shown.pane).size(), 1);
        auto *reopen = shown.pane.findChild<QPushButton *>(QStringLiteral("reopen-comment-button"));
        QVERIFY(reopen);
        reopen->setFocus(Qt::TabFocusReason);
        QTest::keyClick(reopen, Qt::Key_Space);
        QCOMPARE(controller.comments().first().status, ReviewComment::Status::open);
        // Reopening must also leave no proposal behind, or the comment would come back with the
        // agent's old claim attached.
        QVERIFY(!controller.comments().first().doneProposal);
        ReviewCommentsController::flushPendingSaves();
        // Loads from disk instead of asking the controller, which proves that the reopened status
        // was saved. The flush before it pushes out the pending save.
        QTRY_COMPARE(controller.store()->load().first().status, ReviewComment::Status::open);
    }

    // The state line, the decision and the thread read at 4.5:1 on the card in both appearances.
    void roundTextsAreReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void roundTextsAreReadable()
    {
        QFETCH(bool, dark);
        QTemporaryDir folder;
        ShownPane shown;
        ReviewCommentsController &controller = shown.controller;
        // The appearance is forced on the pane alone, starting from the application's palette, so
        // both rows run the same way whatever the desktop uses.
        shown.pane.setPalette(Palette::widgetPalette(
            QApplication::palette(), dark ? Palette::Appearance::dark : Palette::Appearance::light));
        controller.configurePersistence(
            ReviewCommentStore(QStringLiteral("/project"), QStringLiteral("main"), folder.path()));
        // Two comments supply the three texts to measure: the open one gets an edited placement
        // and a reply, the closed one shows its decision.
        const ReviewComment open = add(controller, QStringLiteral("a.cpp"), 1, 2, QStringLiteral("Rename"));
        const ReviewComment closed = add(controller, QStringLiteral("b.cpp"), 1, 2, QStringLiteral("Drop"));
        controller.setStatus(closed.id, ReviewComment::Status::wontFix);
        controller.reply(open.id, QStringLiteral("Why?"));
        CommentPlacement::Placement edited;
        edited.state = CommentPlacement::State::edited;
        edited.current = {QStringLiteral("a.cpp"), {1, 3}};
        edited.original = {1, 2};
        edited.editedLines = 1;
        edited.totalLines = 3;
        edited.currentText = QStringLiteral("int y = 2;");
        // Placements are keyed by comment id and given to the pane, not to the controller. The
        // closed comment has no entry and so no state line to count.
        shown.pane.setPlacements({{open.id, edited}});
        // A closed comment is not listed among the open ones, so both cards appear only with the
        // filter set to all.
        controller.setFilter(ReviewCommentsController::Filter::all);
        QTRY_COMPARE(cards(shown.pane).size(), 2);
        const QColor window = shown.pane.palette().color(QPalette::Window);
        const Palette::Appearance appearance = dark ? Palette::Appearance::dark : Palette::Appearance::light;
        // The card's colour is worked out from the bottom up: the list colour at 0.42 opacity over
        // the window, then the card colour at 0.5 over that result. Contrast has to be measured
        // against this opaque mix, because a translucent colour has no contrast of its own. The
        // two opacities are written here and must follow the layers the pane paints.
        const QColor list =
            Contrast::composited(Palette::color(Palette::Color::textBackground, appearance, 0.42), window);
        const QColor card =
            Contrast::composited(Palette::color(Palette::Color::controlBackground, appearance, 0.5), list);
        QStringList checked;
        for (QLabel *label : shown.pane.findChildren<QLabel *>()) {
            const QString text = label->text();
            // Picks the state line, the decision and the author of the reply by their wording. The
            // apostrophe in "Won’t fix" is the typographic one; a plain one would match nothing.
            const bool ours = text.startsWith(QStringLiteral("Edited "))
                              || text == QStringLiteral("Won’t fix")
                              || text.startsWith(QStringLiteral("You"));
            if (!ours || !label->isVisible())
                continue;
            const QColor drawn = label->palette().color(QPalette::WindowText);
            QVERIFY2(Contrast::ratio(drawn, card) >= Contrast::minimumTextRatio,
                     qPrintable(QStringLiteral("%1: %2").arg(text).arg(Contrast::ratio(drawn, card))));
            checked.append(text);
        }
        // Guards the loop above: if the wording changed and a label no longer matched, its
        // contrast would go unmeasured without any failure. The count of three makes that visible.
        QCOMPARE(checked.size(), 3);
        // The code as it reads now is shown, with the code as written a press away.
        auto *toggle = shown.pane.findChild<QPushButton *>(QStringLiteral("comment-card-original-toggle"));
        QVERIFY(toggle && toggle->isVisible());
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(shown.pane.findChild<QWidget *>(QStringLiteral("comment-card-original"))->isVisible());
    }

    void dedentedSnippet_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("snippet");
        // The lines are indented by 8 and 12 spaces. The smaller indent, 8, is taken off both,
        // which leaves 0 and 4 and so keeps the nesting.
        QTest::newRow("common indent removed")
            << QStringLiteral("        if (a) {\n            b();") << QStringLiteral("if (a) {\n    b();");
        // The empty and whitespace-only lines before x and after y go away, while the empty one
        // between them stays. That inner line has no indent, yet 4 spaces are still removed from x
        // and y, so blank lines do not count towards the common indent.
        QTest::newRow("blank lines at both ends dropped")
            << QStringLiteral("\n  \t\n    x\n\n    y\n \n") << QStringLiteral("x\n\ny");
        // Each tab or space is one character of indent: the first line has 2, the second 3. Taking
        // off the common 2 leaves one space before y.
        QTest::newRow("tabs count as one") << QStringLiteral("\t\tx\n\t  y") << QStringLiteral("x\n y");
        QTest::newRow("no indent") << QStringLiteral("x\n  y") << QStringLiteral("x\n  y");
        QTest::newRow("only blank lines") << QStringLiteral("  \n\t\n  ") << QString();
        // The inner line holds 6 spaces and the common indent is 4, but the result is an empty
        // line and not the 2 spaces left over.
        QTest::newRow("blank line inside becomes empty")
            << QStringLiteral("    a\n      \n    b") << QStringLiteral("a\n\nb");
        // A null and an empty QString compare equal, so this row does not care which of them comes
        // back.
        QTest::newRow("empty") << QString() << QString();
    }

    void dedentedSnippet()
    {
        QFETCH(QString, code);
        QFETCH(QString, snippet);
        QCOMPARE(CommentsPaneView::dedentedCodeText(code), snippet);
    }

    void emptyPane()
    {
        ShownPane shown(500);
        CommentsPaneView &pane = shown.pane;
        QCOMPARE(pane.objectName(), QStringLiteral("comments-pane"));
        // The count badge is hidden outright, instead of showing a zero.
        QVERIFY(pane.findChild<QWidget *>(QStringLiteral("comments-count"))->isHidden());
        QVERIFY(!pane.findChild<QWidget *>(QStringLiteral("copy-comments-button"))->isEnabled());
        QVERIFY(!pane.findChild<QWidget *>(QStringLiteral("clear-comments-button"))->isEnabled());
        QWidget *empty = pane.findChild<QWidget *>(QStringLiteral("comments-empty-state"));
        QVERIFY(empty->isVisible());
        QStringList texts;
        for (QLabel *label : empty->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("No comments yet")));
        // The plus sign in the hint is the full-width character U+FF0B, so an ASCII "+" in the
        // widget's text would not match.
        QVERIFY(texts.contains(
            QStringLiteral("Select lines in the diff and press Ctrl+K\nor click the \uFF0B bubble.")));
        QVERIFY(cards(pane).isEmpty());
        // Nothing to clear: no confirmation.
        QTest::mouseClick(pane.findChild<QWidget *>(QStringLiteral("clear-comments-button")), Qt::LeftButton);
        QVERIFY(!pane.isClearConfirmationShown());
    }

    void cardsFollowTheController()
    {
        ShownPane shown(600);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        // The comments are added in reverse path order on purpose. If the pane listed them in the
        // order of arrival, b.cpp would be on top and the id check below would fail.
        const ReviewComment b = add(controller, QStringLiteral("src/b.cpp"), 7, 9, QStringLiteral("Second"));
        const ReviewComment a = add(controller, QStringLiteral("src/a.cpp"), 3, 3, QStringLiteral("First"));
        QCOMPARE(cards(pane).size(), 2);
        QCOMPARE(cardId(cards(pane).at(0)), a.id.toString(QUuid::WithoutBraces)); // sorted by path
        auto *badge = pane.findChild<QLabel *>(QStringLiteral("comments-count"));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("2"));
        QVERIFY(pane.findChild<QWidget *>(QStringLiteral("copy-comments-button"))->isEnabled());
        QVERIFY(!pane.findChild<QWidget *>(QStringLiteral("comments-empty-state"))->isVisible());

        QWidget *second = cards(pane).at(1);
        QCOMPARE(second->findChild<QLabel *>(QStringLiteral("comment-card-body"))->text(),
                 QStringLiteral("Second"));
        QCOMPARE(second->toolTip(), QStringLiteral("Jump to this code"));
        QStringList labels;
        for (QLabel *label : second->findChildren<QLabel *>())
            labels << label->text();
        // The range is joined by an en dash, U+2013. It comes from the start and end passed to
        // add(), 7 and 9.
        QVERIFY(labels.contains(QStringLiteral("lines 7\u20139")));
        QVERIFY(b.id != a.id);
    }

    void clickingACardAsksForAJump()
    {
        ShownPane shown(600);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        add(controller, QStringLiteral("a.cpp"), 1, 1, QStringLiteral("One"));
        const ReviewComment two = add(controller, QStringLiteral("b.cpp"), 1, 1, QStringLiteral("Two"));
        // Adding left the second comment selected. Without this reset, the last check could not
        // tell whether the clicks had changed the selection.
        controller.setSelectedCommentID(std::nullopt);
        QSignalSpy jumps(&pane, &CommentsPaneView::jumpRequested);
        QWidget *card = cards(pane).at(1);
        // Clicks 4 pixels in from the bottom right corner of the card, so that the card's own
        // surface is tried first and the body label separately after it.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, card->height() - 4));
        QCOMPARE(jumps.count(), 1);
        // The signal carries the whole comment, which is compared with the one returned by add(),
        // not just its id.
        QCOMPARE(jumps.first().at(0).value<ReviewComment>(), two);
        // A click on the selectable body counts too.
        QTest::mouseClick(card->findChild<QLabel *>(QStringLiteral("comment-card-body")), Qt::LeftButton);
        QCOMPARE(jumps.count(), 2);
        // The pane leaves the selection to whoever handles the jump.
        QCOMPARE(controller.selectedCommentID(), std::optional<QUuid>());
    }

    void keysOperateTheList_data()
    {
        // The indexes refer to the three comments as they were added, even after a removal.
        // Deleting comment 1 selects the one that was number 2, although it is then second of two.
        QTest::addColumn<int>("selectedBefore"); // of the three comments; -1 for none
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selectedAfter"); // of the three comments as they were
        QTest::addColumn<int>("jumps");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("dark");

        // Each case runs in both appearances because the test ends by measuring the contrast of
        // the focus ring. The look is part of the row name to keep the names distinct.
        for (const bool dark : {false, true}) {
            const char *look = dark ? "dark" : "light";
            QTest::addRow("Down from none selects the first, %s", look)
                << -1 << int(Qt::Key_Down) << 0 << 1 << 3 << dark;
            QTest::addRow("Up from none selects the last, %s", look)
                << -1 << int(Qt::Key_Up) << 2 << 1 << 3 << dark;
            QTest::addRow("Down selects the next, %s", look) << 0 << int(Qt::Key_Down) << 1 << 1 << 3 << dark;
            // At either end the key does nothing at all: the selection stays and no jump is asked
            // for, so the code view is not moved again.
            QTest::addRow("Down at the last stays, %s", look)
                << 2 << int(Qt::Key_Down) << 2 << 0 << 3 << dark;
            QTest::addRow("Up selects the previous, %s", look) << 2 << int(Qt::Key_Up) << 1 << 1 << 3 << dark;
            QTest::addRow("Up at the first stays, %s", look) << 0 << int(Qt::Key_Up) << 0 << 0 << 3 << dark;
            QTest::addRow("Home selects the first, %s", look)
                << 2 << int(Qt::Key_Home) << 0 << 1 << 3 << dark;
            QTest::addRow("End selects the last, %s", look) << 0 << int(Qt::Key_End) << 2 << 1 << 3 << dark;
            // Return asks for a jump even though the selection does not change, so the user can go
            // back to the code of the selected comment.
            QTest::addRow("Return jumps to the selected, %s", look)
                << 1 << int(Qt::Key_Return) << 1 << 1 << 3 << dark;
            QTest::addRow("Enter jumps to the selected, %s", look)
                << 1 << int(Qt::Key_Enter) << 1 << 1 << 3 << dark;
            QTest::addRow("Delete removes it and selects the next, %s", look)
                << 1 << int(Qt::Key_Delete) << 2 << 1 << 2 << dark;
            QTest::addRow("Backspace removes it and selects the next, %s", look)
                << 0 << int(Qt::Key_Backspace) << 1 << 1 << 2 << dark;
            // With no comment after the removed one, the selection falls back to the one before
            // it, here from 2 to 1.
            QTest::addRow("Delete on the last selects the one before, %s", look)
                << 2 << int(Qt::Key_Delete) << 1 << 1 << 2 << dark;
        }
    }

    void keysOperateTheList()
    {
        QFETCH(int, selectedBefore);
        QFETCH(int, key);
        QFETCH(int, selectedAfter);
        QFETCH(int, jumps);
        QFETCH(int, remaining);
        QFETCH(bool, dark);

        // Short: the cards do not all fit, so that the selected one has to be scrolled to.
        ShownPane shown(300);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        pane.setPalette(Palette::widgetPalette(QApplication::palette(), dark ? Palette::Appearance::dark
                                                                             : Palette::Appearance::light));
        QList<ReviewComment> comments;
        // The paths are added in sorted order, so index, card position and the numbers in the rows
        // all agree.
        for (const char *path : {"a.cpp", "b.cpp", "c.cpp"})
            comments << add(controller, QString::fromLatin1(path), 1, 4,
                            QStringLiteral("Note on %1").arg(path));
        // The review pane selects the comment a jump asks for.
        QObject::connect(
            &pane, &CommentsPaneView::jumpRequested, &controller,
            [&controller](const ReviewComment &comment) { controller.setSelectedCommentID(comment.id); });
        // Done after the comments are added, because each new comment selects itself. A negative
        // index stands for no selection.
        controller.setSelectedCommentID(selectedBefore < 0 ? std::nullopt
                                                           : std::optional(comments.at(selectedBefore).id));
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        auto *list = pane.findChild<QScrollArea *>(QStringLiteral("comments-list"));
        list->setFocus(Qt::ShortcutFocusReason);
        QVERIFY(list->hasFocus());
        QTest::qWait(250); // the scroll to the selection made before the key

        // The spy is set up after the preparation, so it counts the jumps caused by the key alone.
        QSignalSpy jumped(&pane, &CommentsPaneView::jumpRequested);
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(jumped.count(), jumps);
        QCOMPARE(controller.comments().size(), remaining);
        if (remaining < 3)
            QVERIFY(!controller.comments().contains(comments.at(selectedBefore)));
        // The pane just asks for a jump; the connection above turns that into a selection. This
        // check therefore covers the comment sent with the signal as well.
        QCOMPARE(controller.selectedCommentID(), std::optional(comments.at(selectedAfter).id));
        if (jumps > 0)
            QCOMPARE(jumped.last().at(0).value<ReviewComment>(), comments.at(selectedAfter));
        // Removing a card must not take the focus away from the list, or the next key press would
        // go elsewhere.
        QVERIFY(list->hasFocus());

        // The card is looked up by id after the key press, since positions shift when a comment is
        // removed.
        QWidget *card = nullptr;
        for (QWidget *candidate : cards(pane)) {
            if (cardId(candidate) == comments.at(selectedAfter).id.toString(QUuid::WithoutBraces))
                card = candidate;
        }
        QVERIFY(card);
        // Scrolled into view, whole.
        const auto cardInView = [&] {
            // The card's rectangle is translated into the viewport's coordinates, and contains()
            // demands that it lies fully inside, so a card that is half scrolled in does not
            // count.
            const QRect shownRect(card->mapTo(list->viewport(), QPoint(0, 0)), card->size());
            return list->viewport()->rect().contains(shownRect);
        };
        QTRY_VERIFY(cardInView());
        // The card can be fully in view before the scrolling ends. The pixel positions below are
        // computed from where the card is, so it must not move any more.
        QTest::qWait(250); // the scroll has come to rest

        // A ring just outside the selected card, standing out at 3:1 from the list beside it.
        QVERIFY(FocusRing::isShown(list));
        const QImage image = pane.grab().toImage();
        // Two points on the card's edge, halfway down the left side and halfway along the top, in
        // the pane's coordinates. They index the grabbed image directly, which fits a device pixel
        // ratio of 1.
        const QPoint cardLeft = card->mapTo(&pane, QPoint(0, card->height() / 2));
        const QPoint cardTop = card->mapTo(&pane, QPoint(card->width() / 2, 0));
        // Six pixels left of the card lies the plain list, past the ring, which is sampled 2
        // pixels out. Checking the left and the top side catches a ring that is cut off on one of
        // them.
        const QColor beside = image.pixelColor(cardLeft - QPoint(6, 0));
        for (const QPoint ring : {cardLeft - QPoint(2, 0), cardTop - QPoint(0, 2)}) {
            const QColor drawn = image.pixelColor(ring);
            QVERIFY2(Contrast::ratio(drawn, beside) >= FocusRing::minimumRatio,
                     qPrintable(QStringLiteral("ring %1 beside %2").arg(drawn.name(), beside.name())));
        }
    }

    void deletingTheOnlyCardByKeyLeavesTheEmptyState()
    {
        ShownPane shown(300);
        const ReviewComment only =
            add(shown.controller, QStringLiteral("a.cpp"), 1, 1, QStringLiteral("One"));
        QSignalSpy jumped(&shown.pane, &CommentsPaneView::jumpRequested);
        auto *list = shown.pane.findChild<QScrollArea *>(QStringLiteral("comments-list"));
        // No selection has to be made first, since the comment just added is the selected one. The
        // key event goes to the list directly, so the window need not be active.
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(shown.controller.comments().isEmpty());
        QCOMPARE(shown.controller.selectedCommentID(), std::optional<QUuid>());
        // There is no neighbour left to select, so unlike other removals by key this one asks for
        // no jump.
        QCOMPARE(jumped.count(), 0);
        QVERIFY(shown.pane.findChild<QWidget *>(QStringLiteral("comments-empty-state"))->isVisible());
        QVERIFY(only.id != QUuid());
    }

    void cardsSayTheirFileAndLines()
    {
        ShownPane shown(400);
        const ReviewComment one =
            add(shown.controller, QStringLiteral("src/model/a.cpp"), 7, 9, QStringLiteral("Rename"));
        add(shown.controller, QStringLiteral("src/b.cpp"), 3, 3, QStringLiteral("Inline"));
        // Adding the second comment moved the selection to it; this moves it back, so that one
        // card is selected and the other is not.
        shown.controller.setSelectedCommentID(one.id);
        QList<QWidget *> shownCards = cards(shown.pane);
        QCOMPARE(shownCards.size(), 2);
        // Sorted by path: src/b.cpp comes first.
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(shownCards.at(1));
        QVERIFY(first);
        QCOMPARE(first->role(), QAccessible::ListItem);
        // The accessible name holds the full path and the lines, and the comment's text is the
        // description, so a screen reader can tell cards in equally named files apart.
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("src/model/a.cpp, lines 7\u20139"));
        QCOMPARE(first->text(QAccessible::Description), QStringLiteral("Rename"));
        QVERIFY(first->state().selectable);
        QVERIFY(first->state().selected);
        QAccessibleInterface *second = QAccessible::queryAccessibleInterface(shownCards.at(0));
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("src/b.cpp, line 3"));
        QVERIFY(!second->state().selected);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(
            shown.pane.findChild<QWidget *>(QStringLiteral("comments-list")));
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Comments"));
    }

    void deleteButtonOnHoveredOrSelectedCards()
    {
        ShownPane shown(600);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        const ReviewComment one = add(controller, QStringLiteral("a.cpp"), 1, 1, QStringLiteral("One"));
        const ReviewComment two = add(controller, QStringLiteral("b.cpp"), 1, 1, QStringLiteral("Two"));
        // Makes the upper card the selected one, leaving the lower card to show the effect of
        // hovering alone.
        controller.setSelectedCommentID(one.id);
        // Searches inside one card, because each card has a button with this same object name.
        const auto deleteButton = [](QWidget *card) {
            return card->findChild<QWidget *>(QStringLiteral("delete-comment-button"));
        };
        QVERIFY(deleteButton(cards(pane).at(0))->isVisible());
        QVERIFY(!deleteButton(cards(pane).at(1))->isVisible());
        hover(cards(pane).at(1), true);
        QVERIFY(deleteButton(cards(pane).at(1))->isVisible());
        hover(cards(pane).at(1), false);
        QVERIFY(!deleteButton(cards(pane).at(1))->isVisible());

        // The button disappeared with the leave event, so the card is hovered again before the
        // click.
        hover(cards(pane).at(1), true);
        QTest::mouseClick(deleteButton(cards(pane).at(1)), Qt::LeftButton);
        QCOMPARE(controller.comments(), QList<ReviewComment>{one});
        QCOMPARE(cards(pane).size(), 1);
        // Removing a card that is not selected leaves the selection alone, in contrast to Delete
        // on the selected card, which moves it to a neighbour.
        QCOMPARE(controller.selectedCommentID(), std::optional(one.id));
        QVERIFY(two.id != one.id);
    }

    void selectedCardIsScrolledToTheCentre()
    {
        ShownPane shown(400);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        QList<ReviewComment> comments;
        // The number is padded to two digits, so that sorting by path gives the order of adding.
        // Unpadded, file10.cpp would sort before file2.cpp and cards().at(12) would not be comment
        // 12.
        for (int i = 0; i < 20; ++i)
            comments << add(controller, QStringLiteral("file%1.cpp").arg(i, 2, 10, QLatin1Char('0')), 1, 1,
                            QStringLiteral("Comment %1").arg(i));
        controller.setSelectedCommentID(std::nullopt);
        // Lets the pending layout work run before the scroll bar is set, so that the bar's range
        // and the card positions are settled.
        QApplication::processEvents();
        auto *list = pane.findChild<QScrollArea *>(QStringLiteral("comments-list"));
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(0);

        controller.setSelectedCommentID(comments.at(12).id);
        QWidget *card = cards(pane).at(12);
        // The scroll value that puts the card's middle on the viewport's middle. A card centred at
        // 900 in a viewport 300 high would need 900 - 150 = 750. Card 12 of 20 is used because,
        // near either end, the bar would stop at its limit before reaching such a value.
        const int centred = card->geometry().center().y() - list->viewport()->height() / 2;
        QTRY_COMPARE(bar->value(), centred);
        QVERIFY(card->property("commentId").toString() == comments.at(12).id.toString(QUuid::WithoutBraces));

        // Clearing the selection does not scroll.
        controller.setSelectedCommentID(std::nullopt);
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
        // unwanted scroll time to show itself.
        QTest::qWait(300);
        QCOMPARE(bar->value(), centred);
    }

    void copyGivesFeedback()
    {
        ReviewCommentsController controller;
        // Shortens the time the "Copied" label stays, so that the wait at the end of the test is
        // brief. The checks right after the click have to run within these 200 ms.
        controller.setCopyFeedbackInterval(std::chrono::milliseconds(200));
        CommentsPaneView pane(&controller);
        pane.show();
        add(controller, QStringLiteral("a.cpp"), 1, 2, QStringLiteral("Rename this"));
        auto *copy = pane.findChild<PanelButton *>(QStringLiteral("copy-comments-button"));
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        QCOMPARE(copy->symbol(), QStringLiteral("doc.on.doc"));
        QTest::mouseClick(copy, Qt::LeftButton);
        // Checks just the opening words of the copied text; the click replaces whatever the
        // clipboard held before.
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("Apply the following ")));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(copy->symbol(), QStringLiteral("checkmark"));
        QTRY_COMPARE(copy->text(), QStringLiteral("Copy"));
    }

    void clearAsksFirst()
    {
        ShownPane shown(500);
        ReviewCommentsController &controller = shown.controller;
        CommentsPaneView &pane = shown.pane;
        const ReviewComment one = add(controller, QStringLiteral("a.cpp"), 1, 1, QStringLiteral("One"));
        add(controller, QStringLiteral("b.cpp"), 1, 1, QStringLiteral("Two"));
        controller.setSelectedCommentID(one.id);
        auto *clear = pane.findChild<QWidget *>(QStringLiteral("clear-comments-button"));

        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(pane.isClearConfirmationShown());
        // The sheet is looked up once and used for all three rounds, so it has to be the same
        // widget each time the question is asked, not one rebuilt for each click.
        QWidget *sheet = pane.findChild<QWidget *>(QStringLiteral("clear-comments-confirmation"));
        QStringList texts;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            texts << label->text();
        // Compares the whole list, so an additional label or a different order in the sheet fails
        // too.
        QCOMPARE(texts, (QStringList{QStringLiteral("Clear all comments?"),
                                     QStringLiteral("This removes every comment in this review.")}));
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("clear-comments-cancel")),
                          Qt::LeftButton);
        QVERIFY(!pane.isClearConfirmationShown());
        // Both ways out, the Cancel button here and Escape below, must close the question and keep
        // both comments.
        QCOMPARE(controller.comments().size(), 2);

        QTest::mouseClick(clear, Qt::LeftButton);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!pane.isClearConfirmationShown());
        QCOMPARE(controller.comments().size(), 2);

        QTest::mouseClick(clear, Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("clear-comments-confirm")),
                          Qt::LeftButton);
        QVERIFY(!pane.isClearConfirmationShown());
        QVERIFY(controller.comments().isEmpty());
        // The first comment was selected when everything was cleared, so this shows that the
        // selection does not keep the id of a removed comment.
        QCOMPARE(controller.selectedCommentID(), std::optional<QUuid>());
        QVERIFY(pane.findChild<QWidget *>(QStringLiteral("comments-empty-state"))->isVisible());
    }

    // The pane says when the comments could not be saved, with the reason, until a save succeeds.
    void failedSaveIsSaidInThePane()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An ordinary file takes the place where the store expects a folder. A folder cannot be
        // created beneath a file, so the save fails the same way for any user, without touching
        // permissions.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ShownPane shown;
        QWidget *status = shown.pane.findChild<QWidget *>(QStringLiteral("comments-save-status"));
        QVERIFY(status);
        QVERIFY(status->isHidden());
        QCOMPARE(shown.pane.saveStatusText(), QString());

        // The store is to live in "blocker/store". The expected message names the blocker itself,
        // since that is the part of the path that is not a folder.
        shown.controller.configurePersistence(ReviewCommentStore(
            dir.path(), QStringLiteral("main"), blocker.fileName() + QStringLiteral("/store")));
        add(shown.controller, QStringLiteral("a.cpp"), 1, 1, QStringLiteral("unsaved"));
        const QString expected =
            QStringLiteral("Couldn’t save comments — %1 is not a folder").arg(blocker.fileName());
        // The save runs some time after the comment is added, so the message is awaited.
        QTRY_COMPARE(shown.pane.saveStatusText(), expected);
        QVERIFY(status->isVisible());
        QCOMPARE(CommentsPaneView::saveFailureText(QStringLiteral("x")),
                 QStringLiteral("Couldn’t save comments — x"));
        // A long path wraps inside the pane instead of widening it.
        QVERIFY(status->sizeHint().width() <= shown.pane.width());

        // With the file gone, the folders of the store can be created. Adding another comment
        // brings about the next save, and its success clears the message.
        QVERIFY(blocker.remove());
        add(shown.controller, QStringLiteral("b.cpp"), 1, 1, QStringLiteral("saved now"));
        QTRY_COMPARE(shown.pane.saveStatusText(), QString());
        QVERIFY(status->isHidden());
        // Writes out what is still pending while the temporary folder exists; the folder is
        // removed when the test returns.
        ReviewCommentsController::flushPendingSaves();
    }

    void cardBorderStrengths_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("state");
        for (const bool dark : {false, true}) {
            for (const QString &state :
                 {QStringLiteral("resting"), QStringLiteral("hovered"), QStringLiteral("selected")}) {
                QTest::addRow("%s, %s", dark ? "dark" : "light", qPrintable(state)) << dark << state;
            }
        }
    }

    void cardBorderStrengths()
    {
        QFETCH(bool, dark);
        QFETCH(QString, state);
        ShownPane shown;
        const ReviewComment comment =
            add(shown.controller, QStringLiteral("a.cpp"), 1, 2, QStringLiteral("note"));
        QTRY_COMPARE(cards(shown.pane).size(), 1);
        QWidget *card = cards(shown.pane).first();
        const Palette::Appearance appearance = dark ? Palette::Appearance::dark : Palette::Appearance::light;
        // Darkens just the card's window colour. The check after it confirms that the appearance
        // is derived from that colour, and also that the light row really starts out light.
        if (dark) {
            QPalette palette = card->palette();
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            card->setPalette(palette);
        }
        QCOMPARE(Palette::appearance(card->palette()), appearance);
        if (state == QLatin1String("hovered"))
            hover(card, true);
        // A new comment is the selected one.
        if (state != QLatin1String("selected"))
            shown.controller.setSelectedCommentID(std::nullopt);
        // Compares two truth values: the comment is selected exactly in the row that says so.
        QCOMPARE(shown.controller.selectedCommentID() == comment.id, state == QLatin1String("selected"));

        // The border's colour laid over the card's own background, in the middle of its top edge.
        const QColor background = Palette::color(Palette::Color::controlBackground, appearance);
        // The image is filled with the opaque card colour first, so that the translucent border
        // has a known colour beneath it. Rendering with DrawChildren alone leaves out the widget's
        // own window background, which would otherwise cover that fill.
        QImage image(card->size(), QImage::Format_ARGB32);
        image.fill(background);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor drawn = image.pixelColor(card->width() / 2, 0);
        // Selected cards use the accent colour at 0.7; the others use the separator colour, at 0.7
        // when hovered and 0.35 at rest.
        const QColor stroke = state == QLatin1String("selected")
                                  ? Palette::color(Palette::Color::accent, appearance, 0.7)
                                  : Palette::color(Palette::Color::separator, appearance,
                                                   state == QLatin1String("hovered") ? 0.7 : 0.35);
        // Ordinary alpha blending for one channel. With 255 beneath, 0 on top and an opacity of
        // 0.35, the result is 255 - 255 * 0.35, about 166.
        const auto blend = [&](int under, int over) { return under + (over - under) * stroke.alphaF(); };
        const QString message = QStringLiteral("drawn %1, expected %2 at %3")
                                    .arg(drawn.name(), stroke.name())
                                    .arg(stroke.alphaF());
        // Each channel may be off by 2 of 255 levels, which leaves room for rounding while
        // painting.
        QVERIFY2(std::abs(drawn.red() - blend(background.red(), stroke.red())) <= 2, qPrintable(message));
        QVERIFY2(std::abs(drawn.green() - blend(background.green(), stroke.green())) <= 2,
                 qPrintable(message));
        QVERIFY2(std::abs(drawn.blue() - blend(background.blue(), stroke.blue())) <= 2, qPrintable(message));
    }

    void composerTitleElidesInTheMiddle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("elided");
        QTest::newRow("a short name, whole")
            << QStringLiteral("src/lexer.cpp") << QStringLiteral("lexer.cpp \u00B7 lines 3\u201312") << false;
        const QString longName =
            QStringLiteral("anExtremelyLongComponentFileNameForTestingTheComposerTitle.tsx");
        // The expected title is the full text, built from the file name without its folders. The
        // shortening shows only in what the label draws, so text() and shownText() are checked
        // separately.
        QTest::newRow("a long path, cut in the middle")
            << QStringLiteral("src/components/very/deeply/nested/folder/structure/") + longName
            << longName + QStringLiteral(" \u00B7 lines 3\u201312") << true;
    }

    void composerTitleElidesInTheMiddle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(bool, elided);
        ReviewCommentsController controller;
        QWidget window;
        window.resize(600, 400);
        // The window owns the composer as its parent and deletes it, so the test does not.
        auto *composer = new InlineCommentComposer(&controller, &window);
        // The fixed width decides which title fits: at 300 the short name does and the long one
        // does not.
        composer->setFixedWidth(300);
        controller.beginDraft(CommentDraft{path, ReviewComment::Origin::diff, 3, 12, QStringLiteral("code")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *label = composer->findChild<ElidedLabel *>(QStringLiteral("comment-composer-title"));
        QVERIFY(label);
        QCOMPARE(label->text(), title);
        // The tool tip keeps the whole path, which the title leaves out even when it is not
        // shortened.
        QCOMPARE(label->toolTip(), path);
        // One line inside the composer's padding, whatever the name's length.
        const QFontMetrics metrics(label->font());
        QCOMPARE(label->height(), metrics.height());
        // The 12 pixels are the padding on each side. The label's geometry is relative to its
        // parent, so the comparison works with the label directly inside the composer.
        QVERIFY(composer->contentsRect().adjusted(12, 12, -12, -12).contains(label->geometry()));
        const QString shown = label->shownText();
        QVERIFY(metrics.horizontalAdvance(shown) <= label->width());
        QCOMPARE(shown.contains(QStringLiteral("\u2026")), elided);
        // Cut in the middle: the name's start and the lines stay.
        QVERIFY2(shown.startsWith(title.left(8)), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("lines 3\u201312")), qPrintable(shown));
    }

    void composerCommitsWithCtrlReturn()
    {
        ReviewCommentsController controller;
        QWidget window;
        window.resize(600, 400);
        auto *composer = new InlineCommentComposer(&controller, &window);
        composer->setFixedWidth(400);
        controller.beginDraft(CommentDraft{QStringLiteral("src/parser/lexer.cpp"),
                                           ReviewComment::Origin::diff, 3, 4, QStringLiteral("code")});
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *editor = composer->findChild<QTextEdit *>(QStringLiteral("comment-composer-input"));
        auto *submit = composer->findChild<QWidget *>(QStringLiteral("comment-composer-submit"));
        // The editor takes the focus by itself when a draft is open; nothing here sets it. That
        // can happen after the window becomes active, so it is awaited.
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(composer->findChild<ElidedLabel *>(QStringLiteral("comment-composer-title"))->text(),
                 QStringLiteral("lexer.cpp \u00B7 lines 3\u20134"));
        QCOMPARE(editor->placeholderText(), QStringLiteral("What should change here?"));
        QVERIFY(!submit->isEnabled());

        QTest::keyClicks(editor, QStringLiteral("   "));
        // Spaces alone do not count as text, so the button stays disabled; Ctrl+Return must then
        // refuse as well, or the key would get round the button.
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(controller.draft()); // blank text: nothing committed

        // Measured with the blanks typed in, as the height of a single line to compare with after
        // the line break.
        const int oneLine = editor->height();
        QTest::keyClicks(editor, QStringLiteral("Use a map"));
        QTest::keyClick(editor, Qt::Key_Return); // a plain Return is a line break
        // The draft keeps the text exactly as typed, with the three leading spaces and the line
        // break at its end.
        QCOMPARE(controller.draftText(), QStringLiteral("   Use a map\n"));
        QVERIFY2(editor->height() > oneLine, "a text ending in a line break shows its fresh line at once");
        QTest::keyClicks(editor, QStringLiteral("here"));
        QVERIFY(submit->isEnabled());
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!controller.draft());
        QCOMPARE(controller.comments().size(), 1);
        // Committing trims the ends: "   Use a map\\nhere" loses its leading spaces, while the
        // line break inside stays.
        QCOMPARE(controller.comments().first().body, QStringLiteral("Use a map\nhere"));
        QCOMPARE(controller.comments().first().filePath, QStringLiteral("src/parser/lexer.cpp"));
    }

    void composerCancelsWithEscapeAndButtons()
    {
        ReviewCommentsController controller;
        QWidget window;
        auto *composer = new InlineCommentComposer(&controller, &window);
        controller.beginDraft(
            CommentDraft{QStringLiteral("a.cpp"), ReviewComment::Origin::diff, 3, 3, QString()});
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *editor = composer->findChild<QTextEdit *>(QStringLiteral("comment-composer-input"));
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("draft"));
        // Escape gives up the draft, and its text goes in both places, the controller and the
        // editor. Otherwise the next draft would open with the old words.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!controller.draft());
        QVERIFY(controller.draftText().isEmpty());
        QVERIFY(editor->toPlainText().isEmpty());
        QVERIFY(controller.comments().isEmpty());

        controller.beginDraft(
            CommentDraft{QStringLiteral("a.cpp"), ReviewComment::Origin::diff, 3, 3, QString()});
        // Text also flows the other way: what is set on the controller appears in the editor, here
        // without any typing.
        controller.setDraftText(QStringLiteral("from elsewhere"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("from elsewhere"));
        QTest::mouseClick(composer->findChild<QWidget *>(QStringLiteral("comment-composer-cancel")),
                          Qt::LeftButton);
        QVERIFY(!controller.draft());
        QVERIFY(controller.comments().isEmpty());
    }

    void composerGrowsUpToSixLines()
    {
        ReviewCommentsController controller;
        InlineCommentComposer composer(&controller);
        composer.setFixedWidth(400);
        controller.beginDraft(
            CommentDraft{QStringLiteral("a.cpp"), ReviewComment::Origin::diff, 1, 1, QString()});
        composer.show();
        auto *editor = composer.findChild<QTextEdit *>(QStringLiteral("comment-composer-input"));
        const int empty = editor->height();
        // With a size of 13 and 12 for padding, the empty editor is at least 25 high; the next
        // check keeps it below two lines.
        QVERIFY(empty >= 13 + 12); // one line at least, never less than the font size and its padding
        QVERIFY(empty < 2 * editor->fontMetrics().lineSpacing() + 8);
        controller.setDraftText(QStringLiteral("1\n2\n3"));
        const int three = editor->height();
        QVERIFY(three > empty);
        controller.setDraftText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
        // Ten lines of text are held to the height of six. Each line counts as the font size plus
        // 5, so the limit is 6 * 18 = 108.
        QCOMPARE(editor->height(), 6 * (13 + 5)); // the most it grows; beyond that it scrolls
        composer.setFontSize(20);
        // The ten lines are still there, so the limit applies at once with the new size: 6 * 25 =
        // 150. A limit computed only when the text changes would fail here.
        QCOMPARE(editor->height(), 6 * (20 + 5));
        QCOMPARE(editor->font().pointSizeF(), 20.0);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestCommentsPane)
#include "tst_commentspane.moc"
