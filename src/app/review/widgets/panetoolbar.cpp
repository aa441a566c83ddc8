/*
 * Builds the review's toolbar, paints its flat buttons and turns clicks into signals. State comes
 * in through the setters, which store it and update the widgets; a click on a picker or toggle
 * only asks for a change, and the buttons go on showing the stored state until a setter brings the
 * new one. The commit and base pickers open popups that are kept in step with the same state. The
 * follow status also has a clock, started and stopped as its label appears, disappears or gets a
 * new status.
 */
#include "review/widgets/panetoolbar.h"

#include "review/widgets/basepickerpopup.h"
#include "review/widgets/commitpickermodel.h"
#include "review/widgets/commitpickerpopup.h"
#include "theme/elidedlabel.h"
#include "theme/focusring.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/shortcuttext.h"
#include "theme/textstyle.h"

#include <QAction>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

namespace {

constexpr int buttonHeight = 28;
constexpr int symbolPixels = 16;

bool isDark(const QWidget *widget)
{
    return Palette::appearance(widget->palette()) == Palette::Appearance::dark;
}

// A toolbar button drawn flat: a tinted symbol, optionally a title and a menu chevron, and a soft
// rounded highlight when hovered, pressed or (in a segmented control) selected.
class ToolbarButton : public QToolButton {
public:
    ToolbarButton(QString symbol, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
    {
        // Reached with Tab but not by clicking, so a click on the toolbar leaves the keyboard
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setAutoRaise(true);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(buttonHeight);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    void setSymbol(const QString &symbol)
    {
        // Only the name is kept; paintEvent() makes the icon from it, in the tint that the
        // button's state calls for at that moment.
        m_symbol = symbol;
        update();
    }

    // Buttons of a group share the group's background and draw only their own highlight.
    void setInGroup(bool inGroup) { m_inGroup = inGroup; }
    // Shows the title beside the symbol.
    void setShowsTitle(bool shows)
    {
        m_showsTitle = shows;
        // Both size hints depend on this flag, so the layout has to ask for them again.
        updateGeometry();
    }
    // A chevron after the title says that the button opens a list.
    void setShowsChevron(bool shows)
    {
        m_showsChevron = shows;
        updateGeometry();
    }
    // A longer title is shortened with an ellipsis; the button may shrink to the minimum width
    // of title when the toolbar has no more room.
    void setTitleWidths(int minimum, int maximum)
    {
        m_minimumTitleWidth = minimum;
        m_maximumTitleWidth = maximum;
        updateGeometry();
    }

    // The title as it fits beside the symbol at the current width.
    QString shownTitle() const
    {
        // With a chevron the chrome takes 57, so a button 200 wide leaves 143 for the title. A
        // button narrower than its chrome gets a width of 0 here, not a negative one.
        return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(width() - chromeWidth(), 0));
    }

    QSize sizeHint() const override
    {
        if (!m_showsTitle)
            return {m_inGroup ? 30 : 32, buttonHeight};
        // With title widths of 110 and 300, a title 400 wide asks for 57 + 300 = 357 if there is a
        // chevron, and one 80 wide for 57 + 80 = 137.
        return {chromeWidth() + std::min(titleWidth(), m_maximumTitleWidth), buttonHeight};
    }

    QSize minimumSizeHint() const override
    {
        if (!m_showsTitle)
            return sizeHint();
        // Taking the smaller value keeps a short title from claiming the whole minimum: a title 80
        // wide needs 80, not 110.
        return {chromeWidth() + std::min(titleWidth(), m_minimumTitleWidth), buttonHeight};
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QToolButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QToolButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        const bool dark = appearance == Palette::Appearance::dark;
        // Within a group the highlight is inset by 2, so that the well's background stays visible
        // around it.
        const QRectF frame = QRectF(rect()).adjusted(m_inGroup ? 2 : 0.5, m_inGroup ? 2 : 0.5,
                                                     m_inGroup ? -2 : -0.5, m_inGroup ? -2 : -0.5);
        QPainterPath path;
        path.addRoundedRect(frame, m_inGroup ? 5 : 6, m_inGroup ? 5 : 6);
        // A toggle of its own (hiding whitespace changes) shows that it is on in the accent.
        const bool toggledOn = isChecked() && !m_inGroup;
        // The order of the cases matters. A selected segment keeps its look under the pointer, a
        // toggle of its own only gets a stronger tint, and the plain hover highlight is left for
        // unchecked, enabled buttons.
        if (isChecked() && m_inGroup) {
            painter.fillPath(path, dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255));
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 30), 0.8));
            painter.drawPath(path);
        } else if (toggledOn) {
            painter.fillPath(
                path, Palette::color(Palette::Color::blue, appearance, isDown() || m_hovered ? 0.26 : 0.18));
        } else if (isEnabled() && (isDown() || m_hovered)) {
            const int alpha = isDown() ? 30 : 16;
            // The dark appearance gets slightly more: 22 hovered and 36 pressed, against 16 and 30
            // in the light one.
            painter.fillPath(path, dark ? QColor(255, 255, 255, alpha + 6) : QColor(0, 0, 0, alpha));
        }

        if (FocusRing::isShown(this)) {
            const qreal inset = m_inGroup ? 2 : 0;
            FocusRing::paint(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                             m_inGroup ? 5 : 6, FocusRing::color(appearance));
        }

        // Three strengths: the accent for a toggle that is on, the label colour for a selected
        // segment or a button of its own, and the weaker secondary colour for a segment that is
        // not selected.
        const QColor tint = toggledOn ? Palette::textColor(Palette::Color::blue, appearance)
                            : isChecked() || !m_inGroup
                                ? Palette::color(Palette::Color::label, appearance, dark ? 0.82 : 0.72)
                                : Palette::color(Palette::Color::secondaryLabel, appearance);
        // Set after the background and the focus ring are painted, so only the symbol, title and
        // chevron fade.
        if (!isEnabled())
            painter.setOpacity(0.4);
        const QIcon icon = Icons::icon(m_symbol, tint, symbolPixels, 1.75);
        // Without a title the symbol is centred: a button 32 wide puts it at (32 - 16) / 2 = 8.
        // With one it starts at the left margin of 10, which chromeWidth() counts too.
        int x = m_showsTitle ? 10 : (width() - symbolPixels) / 2;
        const int iconTop = (height() - symbolPixels) / 2;
        // When there is no icon for the name, the first letter of the button's text takes its
        // place, so even buttons without a title need a text.
        if (!icon.isNull())
            icon.paint(&painter, QRect(x, iconTop, symbolPixels, symbolPixels));
        else
            painter.drawText(QRect(x, 0, symbolPixels, height()), Qt::AlignCenter, text().left(1));
        if (!m_showsTitle)
            return;
        x += symbolPixels + 6;
        painter.setPen(tint);
        const QString title = shownTitle();
        // Measured after shortening, so the chevron follows the text as drawn and not the button's
        // right edge. A shown title 100 wide starts at 32 and puts the chevron at 32 + 100 + 6 =
        // 138.
        const int titleWidth = fontMetrics().horizontalAdvance(title);
        painter.drawText(QRect(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        if (m_showsChevron) {
            const QIcon chevron =
                Icons::icon(QStringLiteral("chevron.down"),
                            Palette::color(Palette::Color::secondaryLabel, appearance), 10, 2.2);
            chevron.paint(&painter, QRect(x + titleWidth + 6, (height() - 10) / 2, 10, 10));
        }
    }

private:
    // The whole title's width, rounded up: elision measures in fractions of a pixel.
    int titleWidth() const { return qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 1; }
    // Everything of a titled button but its title: the margins, the symbol and the chevron.
    int chromeWidth() const { return 10 + symbolPixels + 6 + (m_showsChevron ? 6 + 9 : 0) + 10; }

    QString m_symbol;
    bool m_inGroup = false;
    bool m_showsTitle = false;
    bool m_showsChevron = false;
    // Until setTitleWidths() is called neither limit takes effect, and both size hints ask for the
    // whole title.
    int m_minimumTitleWidth = QWIDGETSIZE_MAX;
    int m_maximumTitleWidth = QWIDGETSIZE_MAX;
    bool m_hovered = false;
};

// A rounded well holding buttons side by side (the change navigation, the layout picker).
class ButtonGroupWell : public QWidget {
public:
    explicit ButtonGroupWell(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // The buttons' height plus the layout's margin of 1 above and below.
        setFixedHeight(buttonHeight + 2);
    }

    void add(ToolbarButton *button)
    {
        // Set before the button joins the layout, so that it is measured with its width for a
        // group; setInGroup() does not ask for a new layout itself.
        button->setInGroup(true);
        layout()->addWidget(button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(path, isDark(this) ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14));
    }
};

} // namespace

PaneToolbar::PaneToolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("review-toolbar"));
    setFixedHeight(toolbarHeight);
    auto *layout = new QHBoxLayout(this);
    // The margin of 1 at the bottom keeps the children off the separator line that paintEvent()
    // draws there.
    layout->setContentsMargins(12, 0, 12, 1);
    layout->setSpacing(10);

    auto *commentsToggle = new ToolbarButton(QStringLiteral("sidebar.leading"), this);
    commentsToggle->setObjectName(QStringLiteral("comments-panel-toggle"));
    // The click only asks; the button's text changes when setShowCommentsPanel() is called. The
    // file navigator's toggle works the same way.
    connect(commentsToggle, &QToolButton::clicked, this, &PaneToolbar::commentsPanelToggleRequested);
    m_commentsToggle = commentsToggle;
    auto *filesToggle = new ToolbarButton(QStringLiteral("list.bullet.indent"), this);
    filesToggle->setObjectName(QStringLiteral("file-navigator-toggle"));
    connect(filesToggle, &QToolButton::clicked, this, &PaneToolbar::fileNavigatorToggleRequested);
    m_fileNavigatorToggle = filesToggle;

    // Change navigation: the shortcuts work wherever the focus is in the window.
    const QKeySequence previousKeys(Qt::CTRL | Qt::ALT | Qt::Key_Up);
    const QKeySequence nextKeys(Qt::CTRL | Qt::ALT | Qt::Key_Down);
    m_previousChange = new QAction(QStringLiteral("Previous Change"), this);
    m_previousChange->setShortcut(previousKeys);
    m_previousChange->setShortcutContext(Qt::WindowShortcut);
    m_nextChange = new QAction(QStringLiteral("Next Change"), this);
    m_nextChange->setShortcut(nextKeys);
    m_nextChange->setShortcutContext(Qt::WindowShortcut);
    // A shortcut takes effect only once its action belongs to a widget. The buttons below merely
    // trigger these actions and do not carry them.
    addAction(m_previousChange);
    addAction(m_nextChange);
    connect(m_previousChange, &QAction::triggered, this,
            [this] { emit changeJumpRequested(ChangeJumpRequest::make(false)); });
    connect(m_nextChange, &QAction::triggered, this,
            [this] { emit changeJumpRequested(ChangeJumpRequest::make(true)); });

    auto *navigation = new ButtonGroupWell(this);
    navigation->setObjectName(QStringLiteral("change-navigation"));
    auto *previous = new ToolbarButton(QStringLiteral("chevron.up"), navigation);
    previous->setObjectName(QStringLiteral("jump-previous-change"));
    // Not drawn as a title, since setShowsTitle() is not called here; it supplies the letter, "P",
    // that stands in for a missing symbol.
    previous->setText(m_previousChange->text());
    previous->setAccessibleName(m_previousChange->text());
    previous->setToolTip(
        QStringLiteral("Jump to the previous change (%1)").arg(ShortcutText::of(previousKeys)));
    auto *next = new ToolbarButton(QStringLiteral("chevron.down"), navigation);
    next->setObjectName(QStringLiteral("jump-next-change"));
    next->setText(m_nextChange->text());
    next->setAccessibleName(m_nextChange->text());
    next->setToolTip(QStringLiteral("Jump to the next change (%1)").arg(ShortcutText::of(nextKeys)));
    navigation->add(previous);
    navigation->add(next);
    // Clicks go through the actions, so button and shortcut share one path to
    // changeJumpRequested().
    connect(previous, &QToolButton::clicked, m_previousChange, &QAction::trigger);
    connect(next, &QToolButton::clicked, m_nextChange, &QAction::trigger);
    m_navigationGroup = navigation;
    m_previousButton = previous;
    m_nextButton = next;

    auto *picker = new ToolbarButton(QStringLiteral("clock.arrow.circlepath"), this);
    picker->setObjectName(QStringLiteral("commit-scope-picker"));
    picker->setToolTip(QStringLiteral("Choose which commit\u2019s changes to review"));
    picker->setShowsTitle(true);
    picker->setShowsChevron(true);
    // Room for a subject's first words; on a narrow window the hash and a few letters.
    picker->setTitleWidths(110, 300);
    // Preferred lets the layout shrink the button from its size hint to its minimum: for a long
    // title from 57 + 300 = 357 down to 57 + 110 = 167.
    picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_commitPopup = new CommitPickerPopup(picker);
    // The member is read at the time of the click, so it does not matter that it is assigned only
    // further down.
    connect(picker, &QToolButton::clicked, this, [this] { m_commitPopup->popUp(m_commitPicker); });
    connect(m_commitPopup, &CommitPickerPopup::scopeChosen, this, [this](const GitDiffScope &scope) {
        // Puts the label and the popup's mark back to m_scope before asking. The choice shows only
        // once setScope() has been called with it.
        refreshCommitPicker();
        emit scopeSelected(scope);
    });
    m_commitPicker = picker;

    // What is compared, and the base it is compared with.
    m_comparisonLabel = new ElidedLabel(Qt::ElideMiddle, this);
    m_comparisonLabel->setObjectName(QStringLiteral("comparison-label"));
    m_comparisonLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_comparisonLabel->hide();
    auto *basePicker = new ToolbarButton(QStringLiteral("arrow.triangle.pull"), this);
    basePicker->setObjectName(QStringLiteral("base-picker"));
    basePicker->setToolTip(QStringLiteral("Choose what the branch is compared with"));
    basePicker->setShowsTitle(true);
    basePicker->setShowsChevron(true);
    // The base stays readable; a long line of what is compared gives up its room first.
    basePicker->setTitleWidths(180, 180);
    // With equal title widths both size hints agree, and Fixed holds the button to them: at most
    // 57 + 180 = 237.
    basePicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    basePicker->hide();
    m_basePopup = new BasePickerPopup(basePicker);
    connect(basePicker, &QToolButton::clicked, this, &PaneToolbar::openBasePicker);
    // Passed straight on; the button's label waits for setBaseChoice().
    connect(m_basePopup, &BasePickerPopup::baseChosen, this, &PaneToolbar::baseSelected);
    m_basePicker = basePicker;
    // Uses both the button and its popup, so it can run only after the two exist.
    setBaseChoice(QString(), QString(), false);

    auto *layoutPicker = new ButtonGroupWell(this);
    layoutPicker->setObjectName(QStringLiteral("diff-layout-picker"));
    layoutPicker->setAccessibleName(QStringLiteral("Diff Layout"));
    auto *split = new ToolbarButton(QStringLiteral("rectangle.split.2x1"), layoutPicker);
    split->setObjectName(QStringLiteral("diff-layout-split"));
    split->setToolTip(QStringLiteral("Split view"));
    split->setAccessibleName(QStringLiteral("Split view"));
    split->setCheckable(true);
    auto *unified = new ToolbarButton(QStringLiteral("text.justify"), layoutPicker);
    unified->setObjectName(QStringLiteral("diff-layout-unified"));
    unified->setToolTip(QStringLiteral("Unified view"));
    unified->setAccessibleName(QStringLiteral("Unified view"));
    unified->setCheckable(true);
    layoutPicker->add(split);
    layoutPicker->add(unified);
    // The buttons show the configured layout only; a click asks for the other one.
    connect(split, &QToolButton::clicked, this, [this] {
        // The click has already flipped the checkable button. Without this step, clicking the
        // selected layout would leave neither button checked.
        refreshLayoutPicker();
        emit diffLayoutSelected(DiffLayoutMode::split);
    });
    connect(unified, &QToolButton::clicked, this, [this] {
        refreshLayoutPicker();
        emit diffLayoutSelected(DiffLayoutMode::unified);
    });
    m_layoutPicker = layoutPicker;
    m_splitButton = split;
    m_unifiedButton = unified;

    // Its key belongs to the View menu's item, which works wherever the focus is.
    auto *whitespace = new ToolbarButton(QStringLiteral("space"), this);
    whitespace->setObjectName(QStringLiteral("hide-whitespace-toggle"));
    whitespace->setAccessibleName(QStringLiteral("Hide Whitespace Changes"));
    whitespace->setToolTip(QStringLiteral("Hide whitespace changes (%1)")
                               .arg(ShortcutText::of(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W))));
    whitespace->setCheckable(true);
    connect(whitespace, &QToolButton::clicked, this, [this] {
        m_whitespaceToggle->setChecked(m_hidesWhitespace); // it shows the configuration only
        // Asks for the opposite of the stored setting, not of the button's state. Two clicks with
        // no call of setHidesWhitespaceChanges() between them therefore ask for the same thing.
        emit hideWhitespaceChangesToggled(!m_hidesWhitespace);
    });
    m_whitespaceToggle = whitespace;

    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("review-progress"));
    m_progressLabel->setToolTip(
        QStringLiteral("Files collapsed as reviewed whose changes have not changed since"));
    m_progressLabel->hide();

    m_followLabel = new QLabel(this);
    m_followLabel->setObjectName(QStringLiteral("follow-status"));
    m_followLabel->setToolTip(QStringLiteral("The review follows the branch as files change"));
    m_followLabel->hide();
    m_followLabel->installEventFilter(this); // the age is kept up to date only while shown
    auto *pause = new ToolbarButton(QStringLiteral("pause.fill"), this);
    pause->setObjectName(QStringLiteral("follow-pause-toggle"));
    pause->hide();
    connect(pause, &QToolButton::clicked, this, [this] {
        // Without a status there is nothing to pause. Otherwise the request is the opposite of the
        // stored state, which stays as it is until setFollowStatus() is called.
        if (m_followStatus)
            emit pauseFollowingRequested(!m_followStatus->isPaused);
    });
    m_pauseButton = pause;
    // Only the interval is set here; refreshFollowStatus() decides whether the clock runs.
    m_followClock.setInterval(1000);
    connect(&m_followClock, &QTimer::timeout, this, &PaneToolbar::refreshFollowStatus);

    // Tab goes through the buttons as they stand from left to right.
    const std::initializer_list<QWidget *> leftToRight{
        filesToggle, commentsToggle, basePicker, pause, previous, next, picker, whitespace, split, unified};
    // Links each button to its right neighbour and stops one short of the end: ten buttons give
    // nine links. A button added to the toolbar belongs in this list at its place in the layout,
    // or Tab reaches it out of order.
    for (auto first = leftToRight.begin(); first + 1 != leftToRight.end(); ++first)
        QWidget::setTabOrder(*first, *(first + 1));

    layout->addWidget(filesToggle);
    layout->addWidget(commentsToggle);
    layout->addWidget(m_comparisonLabel, 0, Qt::AlignVCenter);
    layout->addWidget(basePicker);
    layout->addWidget(m_progressLabel);
    // Spare width gathers here and pushes what follows to the right edge.
    layout->addStretch(1);
    layout->addWidget(m_followLabel);
    layout->addWidget(pause);
    layout->addWidget(navigation);
    layout->addWidget(picker);
    layout->addWidget(whitespace);
    layout->addWidget(layoutPicker);

    // The setters have not run yet, so these calls give the buttons their first texts, visibility
    // and checks from the members' initial values.
    refreshCommentsToggle();
    refreshFileNavigatorToggle();
    refreshCommitPicker();
    refreshLayoutPicker();
    // One point below the toolbar's font but at least 9: 13 gives 12, 9.5 gives 9. A font sized in
    // pixels reports -1 as its point size and also ends at 9.
    const QFont small = TextStyle::sized(font(), std::max<qreal>(font().pointSizeF() - 1, 9));
    m_progressLabel->setFont(small);
    m_followLabel->setFont(small);
    m_comparisonLabel->setFont(small);
    applyStatusColors();
}

QString PaneToolbar::commitMenuLabel(const GitDiffScope &scope, const QList<GitCommitSummary> &commits)
{
    // Rounds come first, then everything that is not a single commit. A commit is looked up by its
    // full hash to get its short hash and subject; one that is not in the list, for example while
    // the commits are still to be set, shows the first seven characters of its ref.
    if (scope.kind == GitDiffScope::Kind::round)
        return CommitPickerModel::roundTitle(scope.roundNumber());
    if (scope.kind != GitDiffScope::Kind::commit)
        return QStringLiteral("All commits");
    for (const GitCommitSummary &commit : commits) {
        if (commit.sha == scope.ref)
            return commit.shortSHA + QStringLiteral("  ") + commit.subject;
    }
    return scope.ref.left(7);
}

void PaneToolbar::setShowCommentsPanel(bool shown)
{
    m_showCommentsPanel = shown;
    refreshCommentsToggle();
}

void PaneToolbar::setShowFileNavigator(bool shown)
{
    m_showFileNavigator = shown;
    refreshFileNavigatorToggle();
}

void PaneToolbar::setCommits(const QList<GitCommitSummary> &commits)
{
    // An equal list stops here, so setting the same commits again does not hand the popup a new
    // list.
    if (m_commits == commits)
        return;
    m_commits = commits;
    m_commitPopup->setCommits(m_commits);
    refreshCommitPicker();
}

void PaneToolbar::setRounds(const QList<ReviewRound> &rounds)
{
    if (m_rounds == rounds)
        return;
    m_rounds = rounds;
    m_commitPopup->setRounds(m_rounds);
    refreshCommitPicker();
}

void PaneToolbar::setScope(const GitDiffScope &scope)
{
    m_scope = scope;
    refreshCommitPicker();
}

void PaneToolbar::setDiffLayout(DiffLayoutMode layout)
{
    m_layout = layout;
    refreshLayoutPicker();
}

void PaneToolbar::setHidesWhitespaceChanges(bool hidden)
{
    m_hidesWhitespace = hidden;
    // Setting the check from code emits no clicked(), so this cannot come back as a request to
    // change the setting.
    m_whitespaceToggle->setChecked(hidden);
}

void PaneToolbar::setReviewProgress(const ReviewedFiles::Progress &progress)
{
    m_progressLabel->setText(ReviewedFiles::progressText(progress));
    m_progressLabel->setAccessibleName(m_progressLabel->text());
    // With no files in total there is no progress to show, and the label gives up its place in the
    // toolbar.
    m_progressLabel->setVisible(progress.total > 0);
}

void PaneToolbar::setFollowStatus(const std::optional<FollowStatus> &status)
{
    // Stored before the visibility changes, because showing or hiding the label can run
    // refreshFollowStatus() through the event filter, and that reads this member.
    m_followStatus = status;
    m_followLabel->setVisible(status.has_value());
    m_pauseButton->setVisible(status.has_value());
    if (status) {
        // The cast holds because the constructor creates this button as a ToolbarButton;
        // setSymbol() is not part of QToolButton.
        auto *pause = static_cast<ToolbarButton *>(m_pauseButton);
        // Symbol and text name what a click will do, not the present state: a paused review offers
        // to resume.
        pause->setSymbol(status->isPaused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        pause->setText(status->isPaused ? QStringLiteral("Resume Following")
                                        : QStringLiteral("Pause Following"));
        pause->setAccessibleName(pause->text());
        pause->setToolTip(status->isPaused
                              ? QStringLiteral("Resume following the branch and bring in what changed")
                              : QStringLiteral("Pause following the branch and keep this picture still"));
    }
    refreshFollowStatus();
    applyStatusColors();
}

void PaneToolbar::setChangeNavigationShown(bool shown)
{
    m_showsChangeNavigation = shown;
    m_navigationGroup->setVisible(shown);
    // Hiding the buttons does not switch off the shortcuts, which belong to actions of the
    // toolbar, so the actions are disabled as well.
    m_previousChange->setEnabled(shown);
    m_nextChange->setEnabled(shown);
}

void PaneToolbar::setComparison(const QString &text)
{
    const QString shown = CommitPickerModel::shownLine(text);
    m_comparisonLabel->setText(shown);
    m_comparisonLabel->setToolTip(shown);
    m_comparisonLabel->setAccessibleName(shown);
    m_comparisonLabel->setVisible(!shown.isEmpty());
}

QString PaneToolbar::comparisonText() const
{
    // Asks whether the label would show if the toolbar did, so the answer is right even before the
    // window is on screen.
    return m_comparisonLabel->isVisibleTo(this) ? m_comparisonLabel->text() : QString();
}

QString PaneToolbar::baseButtonLabel(const QString &chosenBase)
{
    return QStringLiteral("Base: %1")
        .arg(chosenBase.isEmpty() ? QStringLiteral("Automatic") : CommitPickerModel::shownLine(chosenBase));
}

void PaneToolbar::setBaseChoice(const QString &chosenBase, const QString &discovered, bool shown)
{
    const QString label = baseButtonLabel(chosenBase);
    m_basePicker->setText(label);
    m_basePicker->setAccessibleName(label);
    m_basePicker->setVisible(shown);
    m_basePicker->updateGeometry();
    // The popup is told even while the button is hidden, so it is up to date when the button
    // appears.
    m_basePopup->setCurrent(chosenBase, discovered);
}

void PaneToolbar::setBaseRefs(const QList<GitRefSummary> &refs)
{
    m_basePopup->setRefs(refs);
}

void PaneToolbar::openBasePicker()
{
    // Stricter than the text getters: the popup opens at the button, so the button must really be
    // on screen.
    if (!m_basePicker->isVisible())
        return;
    // Sent before the popup opens, so a directly connected receiver can still call setBaseRefs()
    // in time.
    emit basePickerOpening();
    m_basePopup->popUp(m_basePicker);
}

QString PaneToolbar::reviewProgressText() const
{
    return m_progressLabel->isVisibleTo(this) ? m_progressLabel->text() : QString();
}

QString PaneToolbar::followStatusText() const
{
    return m_followLabel->isVisibleTo(this) ? m_followLabel->text() : QString();
}

void PaneToolbar::refreshFollowStatus()
{
    // The clock may still be running from an earlier status; without one there is no text to keep
    // up to date.
    if (!m_followStatus) {
        m_followClock.stop();
        return;
    }
    m_followLabel->setText(m_followStatus->text(QDateTime::currentDateTime()));
    m_followLabel->setAccessibleName(m_followLabel->text());
    // Ages change with time; nothing else does, so the clock runs only while one is shown.
    const bool showsAge = m_followStatus->updatedAt && !m_followStatus->hasWaitingChanges;
    // Reached from the setter, the event filter and the clock itself. A status set while the
    // toolbar is hidden leaves the clock stopped, and the label's Show event then starts it.
    if (showsAge && m_followLabel->isVisible())
        m_followClock.start();
    else
        m_followClock.stop();
}

void PaneToolbar::applyStatusColors()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    // The labels keep the colour they are given, unlike the buttons, which choose theirs on
    // painting. It has to be set again when the palette changes and, for the orange of waiting
    // changes, when the status does.
    TextStyle::setColor(m_progressLabel, Palette::color(Palette::Color::secondaryLabel, appearance));
    TextStyle::setColor(m_comparisonLabel, Palette::color(Palette::Color::label, appearance, 0.82));
    const bool waiting = m_followStatus && m_followStatus->hasWaitingChanges;
    TextStyle::setColor(m_followLabel, waiting ? Palette::textColor(Palette::Color::orange, appearance)
                                               : Palette::color(Palette::Color::secondaryLabel, appearance));
}

bool PaneToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and goes on to the base class, so the label is shown or hidden as
    // usual.
    if (watched == m_followLabel && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        refreshFollowStatus();
    return QWidget::eventFilter(watched, event);
}

void PaneToolbar::refreshCommentsToggle()
{
    m_commentsToggle->setText(m_showCommentsPanel ? QStringLiteral("Hide Comments")
                                                  : QStringLiteral("Show Comments"));
    m_commentsToggle->setAccessibleName(m_commentsToggle->text());
    m_commentsToggle->setToolTip(m_showCommentsPanel ? QStringLiteral("Hide the review comments")
                                                     : QStringLiteral("Show the review comments"));
}

void PaneToolbar::refreshFileNavigatorToggle()
{
    m_fileNavigatorToggle->setText(m_showFileNavigator ? QStringLiteral("Hide File Navigator")
                                                       : QStringLiteral("Show File Navigator"));
    m_fileNavigatorToggle->setAccessibleName(m_fileNavigatorToggle->text());
    m_fileNavigatorToggle->setToolTip(m_showFileNavigator ? QStringLiteral("Hide the changed files")
                                                          : QStringLiteral("Show the changed files"));
}

void PaneToolbar::refreshCommitPicker()
{
    const QString label = CommitPickerModel::shownLine(commitMenuLabel(m_scope, m_commits));
    m_commitPicker->setText(label);
    m_commitPicker->setAccessibleName(label);
    // Either list is enough to show the picker; with both empty there is nothing to choose from.
    m_commitPicker->setVisible(!m_commits.isEmpty() || !m_rounds.isEmpty());
    m_commitPicker->updateGeometry();
    m_commitPopup->setCurrentScope(m_scope);
}

QString PaneToolbar::shownCommitLabel() const
{
    // May be shorter than the button's text, as it is cut to the present width. The cast relies on
    // the constructor creating a ToolbarButton.
    return static_cast<const ToolbarButton *>(m_commitPicker)->shownTitle();
}

void PaneToolbar::refreshLayoutPicker()
{
    // The buttons do not exclude each other by themselves; setting both from m_layout keeps them
    // from being checked together.
    m_splitButton->setChecked(m_layout == DiffLayoutMode::split);
    m_unifiedButton->setChecked(m_layout == DiffLayoutMode::unified);
}

void PaneToolbar::repaintForAppearance()
{
    // The symbols are tinted for one appearance when painted; the other needs them again.
    update();
    // The search goes through all levels, so it also reaches the buttons inside the wells.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void PaneToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_commentsToggle) {
        // The labels need new colours, while for the painted buttons a repaint is enough.
        applyStatusColors();
        repaintForAppearance();
    }
}

void PaneToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The bottom row of pixels, drawn over the background that was filled first.
    painter.fillRect(QRect(0, height() - 1, width(), 1),
                     Palette::color(Palette::Color::separator, Palette::appearance(palette()), 0.12));
}
