/*
 * Exercises the widgets around the review panes one by one: the split handle, the toolbar with its
 * commit picker, the status capsule, the overlay fade and the placeholder. Each test builds its
 * own widget, drives it with synthetic input or setters, and reads back signals, texts, geometry
 * or drawn pixels. A slot ending in _data fills the table whose rows the test of the same name
 * fetches. In the toolbar a click only sends a request, and the display follows when the matching
 * setter is called, so the tests check both halves. Fades need the event loop, so their end states
 * are waited for with the QTRY macros.
 */
#include "review/widgets/commitpickermodel.h"
#include "review/widgets/commitpickerpopup.h"
#include "review/widgets/panesplithandle.h"
#include "review/widgets/panetoolbar.h"
#include "review/widgets/statuscapsule.h"
#include "theme/glass.h"
#include "theme/overlaytransition.h"
#include "theme/palette.h"
#include "theme/placeholderview.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The full SHA identifies a commit in a scope, while the short one appears in labels. The two
// subjects differ in their first word, so a filter such as "older" leaves a single commit.
const QList<GitCommitSummary> commits{{.sha = QStringLiteral("1111111aaaa"),
                                       .shortSHA = QStringLiteral("1111111"),
                                       .subject = QStringLiteral("Newest change")},
                                      {.sha = QStringLiteral("2222222bbbb"),
                                       .shortSHA = QStringLiteral("2222222"),
                                       .subject = QStringLiteral("Older change")}};

// The picker's rows as "{label}", with "*" after the one under review.
QStringList rowTexts(const CommitPickerModel *model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        // The star makes the marked row part of the text, so one list comparison checks labels,
        // order and mark together.
        texts << index.data().toString() + (index.data(CommitPickerModel::isCurrentRole).toBool() ? "*" : "");
    }
    return texts;
}

// Opens the picker from its button and chooses the row that the filter text leaves first.
void choose(PaneToolbar &toolbar, const QString &filter)
{
    // The click opens the popup that the filter field belongs to. The keys then go straight to
    // that field, whichever widget has the focus, and Return is pressed without moving the
    // selection first.
    QTest::mouseClick(toolbar.findChild<QToolButton *>(QStringLiteral("commit-scope-picker")),
                      Qt::LeftButton);
    QLineEdit *field = toolbar.commitPopup()->filterField();
    QTest::keyClicks(field, filter);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// There are no fields and no init or cleanup slots, so no test depends on another having run
// before it.
class TestReviewWidgets : public QObject {
    Q_OBJECT

private slots:
    void splitFraction_data()
    {
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("after");
        // The drag is taken as a share of the width: 0.5 + 100 / 1000 = 0.6.
        QTest::newRow("100 right in 1000") << 0.5 << 100.0 << 1000.0 << 0.6;
        // Unlimited, this would be 0.5 + 5000 / 1000 = 5.5; the result stops at 0.85, and at 0.15
        // on the other side.
        QTest::newRow("far right stops") << 0.5 << 5000.0 << 1000.0 << 0.85;
        QTest::newRow("far left stops") << 0.5 << -5000.0 << 1000.0 << 0.15;
        // A width of zero can't be divided by, so the fraction has to come back as it was.
        QTest::newRow("no width, no change") << 0.42 << 100.0 << 0.0 << 0.42;
    }

    void splitFraction()
    {
        QFETCH(qreal, fraction);
        QFETCH(qreal, dx);
        QFETCH(qreal, width);
        QFETCH(qreal, after);
        // The sums are floating point and need not hit 0.6 exactly. The comparison is relative,
        // which works here because no expected value is zero.
        QVERIFY(qFuzzyCompare(PaneSplitHandle::fractionAfterDrag(fraction, dx, width), after));
    }

    void leftPaneWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<int>("left");
        QTest::newRow("half of 1000") << 1000 << 0.5 << 500;
        // 0.85 of 1000 would be 850 and leave the right side 150; the left is cut to 1000 - 240 =
        // 760.
        QTest::newRow("0.85 leaves 240") << 1000 << 0.85 << 760;
        // 0.15 of 300 is 45, which is raised to 200. Keeping 240 for the right would allow only
        // 60, so the left pane's minimum wins when both can't be met.
        QTest::newRow("never narrower than 200") << 300 << 0.15 << 200;
    }

    void leftPaneWidth()
    {
        QFETCH(int, width);
        QFETCH(qreal, fraction);
        QFETCH(int, left);
        QCOMPARE(PaneSplitHandle::leftPaneWidth(width, fraction), left);
    }

    void splitHandleReportsDragsAndDoubleClicks()
    {
        QWidget window;
        // The window is the parent and deletes the handle.
        auto *handle = new PaneSplitHandle(&window);
        handle->setGeometry(100, 0, PaneSplitHandle::handleWidth, 300);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(handle->width(), 10);
        QCOMPARE(handle->cursor().shape(), Qt::SplitHCursor);
        // Without focus of its own, the handle leaves the keyboard with the pane the reader is in
        // when it is dragged.
        QCOMPARE(handle->focusPolicy(), Qt::NoFocus);

        QSignalSpy drags(handle, &PaneSplitHandle::dragged);
        QSignalSpy doubles(handle, &PaneSplitHandle::doubleClicked);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 50));
        QVERIFY(handle->isDragging());
        // The move is built by hand so that it carries the held left button in its button state,
        // with no button as its cause, as in a real drag. The global position is derived from the
        // local one so that the two agree.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 50), handle->mapToGlobal(QPointF(35, 50)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent back(QEvent::MouseMove, QPointF(25, 50), handle->mapToGlobal(QPointF(25, 50)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &back);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(25, 50));
        QVERIFY(!handle->isDragging());
        QCOMPARE(drags.count(), 2);
        // Each signal carries the step since the previous position, not the distance from the
        // press: 35 - 5 = 30, then 25 - 35 = -10. A receiver therefore has to add the steps up.
        // The release at 25 moves nothing and sends no third signal.
        QCOMPARE(drags.at(0).at(0).toReal(), 30.0);
        QCOMPARE(drags.at(1).at(0).toReal(), -10.0);

        // A double click contains ordinary presses as well, so the dragging state has to be
        // cleared again by its end.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(5, 50));
        QCOMPARE(doubles.count(), 1);
        QVERIFY(!handle->isDragging());
    }

    void splitHandleLine_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("light, resting") << false << false;
        QTest::newRow("light, hovered") << false << true;
        QTest::newRow("dark, resting") << true << false;
        QTest::newRow("dark, hovered") << true << true;
    }

    void splitHandleLine()
    {
        QFETCH(bool, dark);
        QFETCH(bool, hovered);
        const Palette::Appearance appearance = dark ? Palette::Appearance::dark : Palette::Appearance::light;
        QWidget window;
        // The handle is not told the appearance; a dark window colour in the palette it inherits
        // is the only hint. The light rows keep the palette as it is.
        if (dark) {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            window.setPalette(palette);
        }
        auto *handle = new PaneSplitHandle(&window);
        handle->setGeometry(100, 0, PaneSplitHandle::handleWidth, 300);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (hovered) {
            // Sent directly to the handle, so the result does not hang on where the real pointer
            // is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(handle, &enter);
        }
        QCOMPARE(handle->isHovering(), hovered);

        // One line down the middle, over the text background of the panes beside it.
        const QColor background = Palette::color(Palette::Color::textBackground, appearance);
        QImage image(handle->size(), QImage::Format_ARGB32);
        image.fill(background);
        // Only DrawChildren is passed: with the window background drawn too, the fill above would
        // be covered, and the line would be blended over a different colour than the one expected.
        handle->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor line = hovered ? Palette::color(Palette::Color::accent, appearance, 0.7)
                                    : Palette::color(Palette::Color::separator, appearance, 0.6);
        // Plain blending of a translucent colour over an opaque one. With 255 under, 0 over and an
        // alpha of 0.6 it gives 255 - 153 = 102.
        const auto expected = [&](int under, int over) { return under + (over - under) * line.alphaF(); };
        QList<int> lineColumns;
        for (int x = 0; x < image.width(); ++x) {
            // The handle is 300 high, so row 150 is its middle, away from both ends of the line.
            const QColor drawn = image.pixelColor(x, 150);
            if (drawn == background)
                continue;
            lineColumns << x;
            const QString message = QStringLiteral("column %1 drawn %2").arg(x).arg(drawn.name());
            // One step of tolerance per channel takes up the rounding to whole colour values.
            QVERIFY2(std::abs(drawn.red() - expected(background.red(), line.red())) <= 1,
                     qPrintable(message));
            QVERIFY2(std::abs(drawn.green() - expected(background.green(), line.green())) <= 1,
                     qPrintable(message));
            QVERIFY2(std::abs(drawn.blue() - expected(background.blue(), line.blue())) <= 1,
                     qPrintable(message));
        }
        // Hovering widens the line from one pixel to two. The handle is 10 wide, so two pixels fit
        // the middle exactly, with columns 4 and 5 leaving 4 on either side. A single pixel can't:
        // column 4 leaves 4 and 5, which is why the check below accepts a difference of 1.
        QCOMPARE(lineColumns.size(), hovered ? 2 : 1);
        // Centred: as far from either edge as whole pixels allow.
        QVERIFY(std::abs(lineColumns.first() - (image.width() - 1 - lineColumns.last())) <= 1);
    }

    void toolbarCommentsToggle()
    {
        PaneToolbar toolbar;
        auto *toggle = toolbar.findChild<QToolButton *>(QStringLiteral("comments-panel-toggle"));
        QCOMPARE(toggle->text(), QStringLiteral("Show Comments"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show the review comments"));
        QSignalSpy toggles(&toolbar, &PaneToolbar::commentsPanelToggleRequested);
        toolbar.show();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggles.count(), 1);
        QCOMPARE(toggle->text(), QStringLiteral("Show Comments")); // the owner decides
        // The text and the tooltip name what the next press will do, so they say "Hide" while the
        // comments are shown.
        toolbar.setShowCommentsPanel(true);
        QCOMPARE(toggle->text(), QStringLiteral("Hide Comments"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide the review comments"));
    }

    void toolbarChangeNavigation()
    {
        // The toolbar sits in a window of its own because its keyboard shortcuts only fire in an
        // active window; hence also the activation and the wait for it below.
        QWidget window;
        auto *toolbar = new PaneToolbar(&window);
        window.resize(800, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy jumps(toolbar, &PaneToolbar::changeJumpRequested);
        auto *previous = toolbar->findChild<QToolButton *>(QStringLiteral("jump-previous-change"));
        auto *next = toolbar->findChild<QToolButton *>(QStringLiteral("jump-next-change"));
        QCOMPARE(previous->toolTip(), QStringLiteral("Jump to the previous change (Ctrl+Alt+\u2191)"));
        QCOMPARE(next->toolTip(), QStringLiteral("Jump to the next change (Ctrl+Alt+\u2193)"));
        QCOMPARE(next->text(), QStringLiteral("Next Change"));

        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(previous, Qt::LeftButton);
        // The keys go to the window and not to the toolbar: the shortcuts have to work wherever
        // the focus is in it.
        QTest::keyClick(&window, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(&window, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(jumps.count(), 5);
        QList<bool> directions;
        QSet<QUuid> ids;
        for (const QList<QVariant> &jump : jumps) {
            const auto request = jump.at(0).value<ChangeJumpRequest>();
            directions << request.forward;
            ids << request.id;
        }
        // In the order of the input: next, next, previous, then Down as next and Up as previous.
        // Keys and buttons share one signal.
        QCOMPARE(directions, (QList<bool>{true, true, false, true, false}));
        // The ids go into a set, so a repeated one would leave fewer than five. Two presses in the
        // same direction are otherwise equal and could not be told apart by a receiver.
        QCOMPARE(ids.size(), 5); // every press is a new request
    }

    void toolbarCommitPicker()
    {
        PaneToolbar toolbar;
        toolbar.show();
        auto *picker = toolbar.findChild<QToolButton *>(QStringLiteral("commit-scope-picker"));
        QVERIFY(!picker->isVisible()); // no commits, no picker
        QCOMPARE(picker->toolTip(), QStringLiteral("Choose which commit\u2019s changes to review"));

        toolbar.setCommits(commits);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        const CommitPickerModel *model = toolbar.commitPopup()->model();
        // The row for the whole branch comes before the commits and carries the mark, as no scope
        // has been set yet. The commits keep the order they were given in.
        QCOMPARE(rowTexts(model),
                 (QStringList{QStringLiteral("All branch changes*"), QStringLiteral("1111111  Newest change"),
                              QStringLiteral("2222222  Older change")}));

        QSignalSpy scopes(&toolbar, &PaneToolbar::scopeSelected);
        // The filter ignores case: "older" finds "Older change".
        choose(toolbar, QStringLiteral("older"));
        QCOMPARE(scopes.count(), 1);
        // The request carries the full SHA although the row shows the short one.
        QCOMPARE(scopes.first().at(0).value<GitDiffScope>(),
                 GitDiffScope::commit(QStringLiteral("2222222bbbb")));
        // The picker shows the scope it is given, not the one asked for.
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QCOMPARE(rowTexts(model).first(), QStringLiteral("All branch changes*"));

        // Now the owner's answer arrives, and only this moves both the button's label and the
        // mark.
        toolbar.setScope(GitDiffScope::commit(QStringLiteral("2222222bbbb")));
        QCOMPARE(picker->text(), QStringLiteral("2222222  Older change"));
        QCOMPARE(rowTexts(model).last(), QStringLiteral("2222222  Older change*"));
        choose(toolbar, QStringLiteral("all branch"));
        QCOMPARE(scopes.last().at(0).value<GitDiffScope>(), GitDiffScope::branch());

        // A scope since a revision has no row of its own. The button falls back to "All commits",
        // but no row may be marked, since the branch row would claim a different scope.
        toolbar.setScope(GitDiffScope::since(QStringLiteral("main")));
        QCOMPARE(picker->text(), QStringLiteral("All commits"));
        QVERIFY(!rowTexts(model).join(QString()).contains(QLatin1Char('*')));

        // An emptied list hides the picker again, even after it has been used.
        toolbar.setCommits({});
        QVERIFY(!picker->isVisible());
    }

    void toolbarShowsTheChosenSubjectElided_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short subject, whole") << QStringLiteral("Fix the parser") << false;
        QTest::newRow("long subject, shortened at its end") << QStringLiteral(
            "Keep the reader\u2019s place when the layout changes from split to unified and "
            "back again, also with the comments pane open") << true;
        QTest::newRow("tab shown as a space") << QStringLiteral("Tabs\tin subjects") << false;
    }

    void toolbarShowsTheChosenSubjectElided()
    {
        QFETCH(QString, subject);
        QFETCH(bool, elided);
        PaneToolbar toolbar;
        // The width is fixed, so whether the label has to be shortened depends on the subject
        // alone.
        toolbar.resize(1100, PaneToolbar::toolbarHeight);
        toolbar.show();
        const GitCommitSummary commit{.sha = QStringLiteral("abcdef0123456789"),
                                      .shortSHA = QStringLiteral("abcdef0"),
                                      .subject = subject};
        // The label needs both calls: the list supplies the short SHA and the subject, the scope
        // says which commit is meant.
        toolbar.setCommits({commit});
        toolbar.setScope(GitDiffScope::commit(commit.sha));
        auto *picker = toolbar.findChild<QToolButton *>(QStringLiteral("commit-scope-picker"));
        QTRY_VERIFY(picker->isVisible());
        // The subject is copied first because replace() changes the string it is called on.
        const QString label =
            QStringLiteral("abcdef0  ") + QString(subject).replace(QLatin1Char('\t'), QLatin1Char(' '));
        // The text and the accessible name keep the whole label. Shortening concerns only what is
        // drawn, which shownCommitLabel() reports, so a screen reader still gets the full subject.
        QCOMPARE(picker->text(), label);
        QCOMPARE(picker->accessibleName(), label);
        QCOMPARE(picker->toolTip(), QStringLiteral("Choose which commit\u2019s changes to review"));
        QApplication::sendPostedEvents(); // the toolbar lays itself out again for the new label
        const QString shown = toolbar.shownCommitLabel();
        QVERIFY2(shown.startsWith(QStringLiteral("abcdef0  ")), qPrintable(shown));
        if (elided) {
            // The ellipsis has to be at the end, so that the SHA and the start of the subject stay
            // readable.
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            QVERIFY(picker->width() <= 400); // the rest of the toolbar keeps its room
        } else {
            QCOMPARE(shown, label);
        }
    }

    void commitMenuLabel_data()
    {
        QTest::addColumn<GitDiffScope>("scope");
        QTest::addColumn<QString>("label");
        QTest::newRow("branch") << GitDiffScope::branch() << QStringLiteral("All commits");
        // Neither this scope nor the branch names a single commit, so both share the general
        // label.
        QTest::newRow("since") << GitDiffScope::since(QStringLiteral("v1")) << QStringLiteral("All commits");
        QTest::newRow("listed commit") << GitDiffScope::commit(QStringLiteral("1111111aaaa"))
                                       << QStringLiteral("1111111  Newest change");
        // Without a list entry there is no subject to show. The label is then the first seven
        // characters of the SHA: "abcdef0123456" becomes "abcdef0".
        QTest::newRow("unlisted commit")
            << GitDiffScope::commit(QStringLiteral("abcdef0123456")) << QStringLiteral("abcdef0");
    }

    void commitMenuLabel()
    {
        QFETCH(GitDiffScope, scope);
        QFETCH(QString, label);
        QCOMPARE(PaneToolbar::commitMenuLabel(scope, commits), label);
    }

    void toolbarLayoutPicker()
    {
        PaneToolbar toolbar;
        toolbar.show();
        auto *split = toolbar.findChild<QToolButton *>(QStringLiteral("diff-layout-split"));
        auto *unified = toolbar.findChild<QToolButton *>(QStringLiteral("diff-layout-unified"));
        QVERIFY(toolbar.findChild<QWidget *>(QStringLiteral("diff-layout-picker")));
        QCOMPARE(split->toolTip(), QStringLiteral("Split view"));
        QCOMPARE(unified->toolTip(), QStringLiteral("Unified view"));
        QVERIFY(unified->isChecked());
        QSignalSpy layouts(&toolbar, &PaneToolbar::diffLayoutSelected);
        // A checkable button would normally check itself on a click. Here the click may only send
        // the wish, and the old choice stays checked.
        QTest::mouseClick(split, Qt::LeftButton);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(layouts.first().at(0).value<DiffLayoutMode>(), DiffLayoutMode::split);
        QVERIFY(unified->isChecked()); // until the configuration says otherwise
        // The setter has to move the check from one button to the other, so that exactly one of
        // the two is on.
        toolbar.setDiffLayout(DiffLayoutMode::split);
        QVERIFY(split->isChecked());
        QVERIFY(!unified->isChecked());
    }

    void statusCapsuleSitsAtTheTopCentre()
    {
        QWidget area;
        area.resize(800, 500);
        auto *capsule = new StatusCapsule(&area);
        area.show();
        // Without a status the capsule stays hidden, even when its parent is shown.
        QVERIFY(!capsule->isVisible());
        capsule->setStatus(QStringLiteral("Change 2 of 7"));
        QVERIFY(capsule->isVisible());
        QCOMPARE(capsule->text(), QStringLiteral("Change 2 of 7"));
        QCOMPARE(capsule->y(), StatusCapsule::topOffset);
        // The middle is half the parent's width, 800 / 2 = 400, whatever width the text gives the
        // capsule.
        QCOMPARE(capsule->x() + capsule->width() / 2, 400);
        // The capsule is visible at once, but its opacity gets to 1 through a fade, so this has to
        // wait.
        QTRY_COMPARE(capsule->opacity(), 1.0);
        // Nothing is called on the capsule here: it has to follow its parent's resize by itself,
        // to 600 / 2 = 300.
        area.resize(600, 500);
        QCOMPARE(capsule->x() + capsule->width() / 2, 300);
        capsule->setStatus(std::nullopt);
        QCOMPARE(capsule->text(), QStringLiteral("Change 2 of 7")); // kept while it fades
        // Hiding comes only at the end of the fade; until then the widget is still visible and
        // needs its text.
        QTRY_VERIFY(!capsule->isVisible());
    }

    void overlayTransitionShowsHidesAndKeepsTheShadow_data()
    {
        QTest::addColumn<QList<bool>>("requests");
        QTest::addColumn<bool>("endsShown");
        QTest::newRow("show") << QList<bool>{true} << true;
        QTest::newRow("show, then hide") << QList<bool>{true, false} << false;
        // Nothing is on screen to fade out here, and the transition still has to end at 0 with the
        // overlay hidden.
        QTest::newRow("hide while hidden") << QList<bool>{false} << false;
        QTest::newRow("turned round twice") << QList<bool>{true, false, true} << true;
        QTest::newRow("show twice") << QList<bool>{true, true} << true;
    }

    void overlayTransitionShowsHidesAndKeepsTheShadow()
    {
        QFETCH(QList<bool>, requests);
        QFETCH(bool, endsShown);
        QWidget host;
        host.resize(300, 200);
        auto *overlay = new QWidget(&host);
        overlay->setGeometry(20, 20, 100, 40);
        overlay->hide();
        // The shadow is the overlay's graphics effect, and a widget can have only one. Setting
        // another, for instance to fade with, would delete the shadow, which the last checks of
        // this test would notice.
        Glass::addShadow(overlay, 0.2, 12, 3);
        host.show();
        // Declared after the host, so it is destroyed first, while the overlay it works on still
        // exists.
        OverlayTransition transition(overlay, 60, 0.98);
        // The requests follow each other without running the event loop, so a later one meets a
        // transition that has not finished and has to turn it round.
        for (bool shown : requests) {
            transition.setShown(shown);
            // Showing is immediate, so focus can go into the overlay at once; hiding waits for the fade.
            if (shown)
                QVERIFY(overlay->isVisible());
            // This reports the latest request and not what is on screen: after a hide it is false
            // while the overlay may still be fading.
            QCOMPARE(transition.isShown(), shown);
        }
        // Only the last request counts for the end state, however often the direction changed on
        // the way.
        QTRY_COMPARE(transition.progress(), endsShown ? 1.0 : 0.0);
        QTRY_COMPARE(overlay->isVisible(), endsShown);
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(overlay->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 12.0);
        QCOMPARE(shadow->offset(), QPointF(0, 3));
    }

    void placeholders()
    {
        PlaceholderView view;
        view.resize(600, 400);
        view.show();
        // The object name changes with what is shown, from "empty-state" to "content-message", so
        // whoever looks the view up by name has to use the one for its present state.
        QCOMPARE(view.objectName(), QStringLiteral("empty-state"));
        QCOMPARE(view.text(), QStringLiteral("Open a repository with branch changes"));
        view.showMessage(QStringLiteral("No changed files on this branch."));
        QCOMPARE(view.objectName(), QStringLiteral("content-message"));
        QCOMPARE(view.text(), QStringLiteral("No changed files on this branch."));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("placeholder-panel"))->isVisible());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("loading-indicator"))->isVisible());
        // Loading takes the place of the message: the text is emptied and the panel hidden, so the
        // old message can't be read beside the indicator.
        view.showLoading();
        QCOMPARE(view.mode(), PlaceholderView::Mode::loading);
        QVERIFY(view.text().isEmpty());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("placeholder-panel"))->isVisible());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("loading-indicator"))->isVisible());
    }

    // A message that wraps to several lines shows every one of them.
    void placeholderMessageWrapsWhole_data()
    {
        QTest::addColumn<int>("words");
        // The line counts in the row names are only a guide. The test checks that the height
        // suffices, not how many lines there are, as that depends on the font.
        QTest::newRow("one line") << 3;
        QTest::newRow("two lines") << 16;
        QTest::newRow("three lines") << 30;
        QTest::newRow("five lines") << 50;
    }

    void placeholderMessageWrapsWhole()
    {
        QFETCH(int, words);
        PlaceholderView view;
        view.resize(900, 600);
        view.show();
        QStringList text;
        for (int word = 0; word < words; ++word)
            text.append(QStringLiteral("word%1").arg(word));
        // Spaces between the words give the label places to wrap at.
        view.showMessage(text.join(QLatin1Char(' ')));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *label = view.findChild<QLabel *>(QStringLiteral("placeholder-text"));
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        // heightForWidth() tells how high the wrapped text is at the width the label really got. A
        // label lower than that would cut off its last lines; a higher one does no harm.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 high, needs %2 at width %3")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->width())));
    }
};

// Widgets, the style and the fades need a full QApplication, which this macro creates before the
// tests run.
QTEST_MAIN(TestReviewWidgets)
#include "tst_reviewwidgets.moc"
