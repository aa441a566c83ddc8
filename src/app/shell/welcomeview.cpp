/*
 * Builds the page shown while no project is open and keeps it in step with two sources: the
 * folders passed to setRecentProjects and the state of the installer. The constructor makes the
 * widgets once; later calls change only their contents, colours and visibility. Choosing, opening
 * or forgetting a project leaves as a signal, while the card's button calls the installer, whose
 * stateChanged leads back to updateInstallerCard. A palette change runs applyAppearance, which
 * ends in that same update. Missing folders are looked up on a worker, and the answer counts only
 * for the list it was asked about.
 */
#include "shell/welcomeview.h"

#include "background/backgroundtask.h"
#include "foundation/paths.h"
#include "shell/cliinstaller.h"
#include "shell/recentprojectslist.h"
#include "theme/palette.h"
#include "theme/panelbutton.h"
#include "theme/widgetstyle.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Kind = CLIInstaller::State::Kind;

// Works on a copy, so the family and other traits of `base` stay. The weight is always set: a bold
// base comes out normal unless a weight is passed.
QFont sizedFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// One of these stands above the content and one below, so they split the spare height evenly and
// centre the page. 24 is the preferred height; the expanding policy also lets it shrink when room
// is short. The layout it is added to owns it.
QSpacerItem *flexibleSpace()
{
    return new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// The widget as wide as the room allows up to its maximum width, centred in the room.
QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    // Against side stretches of 1, a stretch of 1000 gives the widget nearly all the width until
    // it reaches its maximum; what is left then goes to the sides equally. In a room of 1000
    // pixels a widget limited to 560 leaves 440, so 220 on each side.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

// The rounded, faintly filled background of the command-line card.
class CardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so the card keeps no colour that a palette change would leave stale.
        const Palette::Appearance appearance = Palette::appearance(palette());
        QPainterPath path;
        // A one-pixel pen is centred on its path. The half-pixel inset puts the outline on whole
        // pixels inside the widget; along the bare edge, half of it would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, Palette::color(Palette::Color::label, appearance,
                                              appearance == Palette::Appearance::dark ? 0.06 : 0.04));
        painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
        painter.drawPath(path);
    }
};

// A one-pixel line in the separator colour.
class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::color(Palette::Color::separator, Palette::appearance(palette())));
    }
};

// A small spinning arc: the platform's indeterminate progress indicator.
class ProgressSpinner : public QWidget {
public:
    explicit ProgressSpinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees make a turn, which at 40 ms each takes 480 ms. The
            // remainder keeps the angle between 0 and 330.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is shown, so a card that is not installing causes no
    // wake-ups. Showing or hiding the widget is all a caller has to do.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(Palette::color(Palette::Color::tertiaryLabel, appearance), 2));
        painter.drawEllipse(box);
        painter.setPen(
            QPen(Palette::color(Palette::Color::secondaryLabel, appearance), 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle turns
        // the arc clockwise. At an angle of 30 it starts at -480 and spans 1600, which is 100
        // degrees.
        painter.drawArc(box, -m_angle * 16, 100 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

// Keeps the bare pointer to the installer, which must not be null and must outlive the view's use
// of it: its state is read before the constructor returns and again at each card update.
WelcomeView::WelcomeView(CLIInstaller *installer, QWidget *parent)
    : QWidget(parent)
    , m_installer(installer)
{
    setObjectName(QStringLiteral("welcome-view"));
    // The page fills the window while it fits and scrolls once the window is shorter.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("welcome-page"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the viewport's size. Without it the page would keep its own size and
    // the flexible spaces would have nothing to share out.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // No stop of its own for Tab, where nothing would show that it has the keys: the controls on
    // the page are the stops, and the page scrolls to each one the focus comes to.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(m_scroll);
    page->setAutoFillBackground(false);
    m_scroll->setWidget(page);
    frame->addWidget(m_scroll);

    // Widgets below are created with the view as parent, but adding them to this layout moves them
    // to the page, so they scroll with it.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(28);
    outer->addItem(flexibleSpace());

    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    m_symbol = new QLabel(this);
    m_title = new QLabel(QStringLiteral("Welcome to Cendry"), this);
    m_title->setFont(sizedFont(font(), 30, QFont::Bold));
    m_subtitle = new QLabel(QStringLiteral("Open a Git project to review your branch changes."), this);
    m_subtitle->setFont(sizedFont(font(), 15));
    for (QLabel *label : {m_symbol, m_title, m_subtitle})
        header->addWidget(label, 0, Qt::AlignHCenter);
    outer->addLayout(header);

    auto *openButton = new PanelButton(PanelButton::Style::prominent, this);
    openButton->setText(QStringLiteral("Open Project Folder…"));
    openButton->setSymbol(QStringLiteral("folder"));
    openButton->setSymbolSize(18);
    openButton->setCornerRadius(10);
    openButton->setPadding(22, 9);
    openButton->setMinimumWidth(190);
    m_openButton = openButton;
    m_openButton->setObjectName(QStringLiteral("welcome-open-project"));
    m_openButton->setAccessibleName(QStringLiteral("welcome-open-project"));
    // Must come after setText, which replaces a button's shortcut with the mnemonic in its text,
    // or with none.
    m_openButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Return presses it as Space does, as Return chooses a recent project below it.
    m_openButton->setAutoDefault(true);
    m_openButton->setCursor(Qt::PointingHandCursor);
    m_openButton->setFont(sizedFont(font(), 15, QFont::DemiBold));
    connect(m_openButton, &QPushButton::clicked, this, &WelcomeView::openProjectRequested);
    outer->addWidget(m_openButton, 0, Qt::AlignHCenter);
    // The filter uses m_recentSection and m_recentList for key presses only. Those arrive from the
    // event loop, by which time the constructor has made both.
    m_openButton->installEventFilter(this);

    m_recentSection = new QWidget(this);
    m_recentSection->setMaximumWidth(560);
    m_recentSection->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *recentLayout = new QVBoxLayout(m_recentSection);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->setSpacing(6);
    m_recentTitle = new QLabel(QStringLiteral("Recent Projects"), m_recentSection);
    m_recentTitle->setFont(sizedFont(font(), 13, QFont::DemiBold));
    m_recentTitle->setContentsMargins(10, 0, 10, 0);
    m_recentList = new RecentProjectsList(m_recentSection);
    // Ties the title to the list, so that assistive technology can announce it as the list's
    // label.
    m_recentTitle->setBuddy(m_recentList);
    m_recentNotice = new QLabel(m_recentSection);
    m_recentNotice->setObjectName(QStringLiteral("welcome-recent-notice"));
    m_recentNotice->setTextFormat(Qt::PlainText); // folder names are shown as they are
    m_recentNotice->setWordWrap(true);
    m_recentNotice->setFont(sizedFont(font(), 12));
    m_recentNotice->setContentsMargins(10, 0, 10, 0);
    m_recentNotice->hide();
    recentLayout->addWidget(m_recentTitle);
    recentLayout->addWidget(m_recentList);
    recentLayout->addWidget(m_recentNotice);
    outer->addLayout(centredRow(m_recentSection));
    connect(m_recentList, &RecentProjectsList::folderChosen, this, &WelcomeView::recentProjectChosen);
    connect(m_recentList, &RecentProjectsList::forgetRequested, this,
            &WelcomeView::forgetRecentProjectRequested);
    // The focus goes to an earlier stop on the page, hence the Backtab reason.
    connect(m_recentList, &RecentProjectsList::leftUpwards, m_openButton,
            [this] { moveFocusByKey(m_openButton, Qt::BacktabFocusReason); });
    connect(m_recentList, &QListWidget::currentRowChanged, this,
            &WelcomeView::keepCurrentRecentProjectInView);
    // Nothing to show yet: setRecentProjects or showRecentProjectGone brings the section up.
    m_recentSection->hide();

    m_divider = new Divider(this);
    m_divider->setFixedHeight(1);
    m_divider->setMaximumWidth(520);
    m_divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addLayout(centredRow(m_divider));

    auto *card = new CardFrame(this);
    card->setObjectName(QStringLiteral("welcome-cli-card"));
    card->setMaximumWidth(560);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(16);
    m_terminalSymbol = new QLabel(card);
    m_terminalSymbol->setFixedWidth(40);
    m_terminalSymbol->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(m_terminalSymbol, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(5);
    m_headline = new QLabel(QStringLiteral("Use Cendry from Terminal"), card);
    m_headline->setFont(sizedFont(font(), 13, QFont::DemiBold));
    m_detail = new QLabel(card);
    m_detail->setObjectName(QStringLiteral("welcome-cli-detail"));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText); // installer messages are shown verbatim
    m_detail->setFont(sizedFont(font(), 12));
    m_command = new QLabel(QStringLiteral("cendry ."), card);
    m_command->setObjectName(QStringLiteral("welcome-cli-command"));
    m_command->setFont(sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 13));
    // The command can be selected and copied with the mouse, without becoming a stop for Tab.
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setCursor(Qt::IBeamCursor);
    column->addWidget(m_headline);
    column->addWidget(m_detail);
    column->addWidget(m_command);
    cardLayout->addLayout(column, 1);

    auto *installerButton = new PanelButton(PanelButton::Style::bordered, card);
    installerButton->setCornerRadius(7);
    installerButton->setPadding(14, 5);
    m_installerButton = installerButton;
    m_installerButton->setCursor(Qt::PointingHandCursor);
    m_installerButton->setFont(sizedFont(font(), 13));
    connect(m_installerButton, &QPushButton::clicked, this, &WelcomeView::installerButtonClicked);
    m_progress = new ProgressSpinner(card);
    m_progress->setObjectName(QStringLiteral("welcome-cli-progress"));
    m_installed = new QWidget(card);
    m_installed->setObjectName(QStringLiteral("welcome-cli-installed"));
    auto *installedLayout = new QHBoxLayout(m_installed);
    installedLayout->setContentsMargins(0, 0, 0, 0);
    installedLayout->setSpacing(5);
    m_installedSymbol = new QLabel(m_installed);
    m_installedText = new QLabel(QStringLiteral("Installed"), m_installed);
    m_installedText->setFont(sizedFont(font(), 13, QFont::DemiBold));
    installedLayout->addWidget(m_installedSymbol);
    installedLayout->addWidget(m_installedText);
    // These share the right end of the card. updateInstallerCard shows at most one of them, and a
    // hidden widget takes no room in the layout. The list's type is spelled out because the
    // pointers differ in type.
    for (QWidget *control : std::initializer_list<QWidget *>{m_installerButton, m_progress, m_installed})
        cardLayout->addWidget(control, 0, Qt::AlignVCenter);
    outer->addLayout(centredRow(card));

    outer->addItem(flexibleSpace());

    connect(m_installer, &CLIInstaller::stateChanged, this, &WelcomeView::updateInstallerCard);
    // Has to follow the making of the widgets, as it uses the labels and symbols created above.
    // changeEvent repeats it only for later palette changes.
    applyAppearance();
    updateInstallerCard();
}

void WelcomeView::setRecentProjects(const QStringList &folders)
{
    m_recentList->setFolders(folders);
    // A notice alone keeps the section up. If the only folder is gone, showRecentProjectGone
    // followed by an empty list still leaves the explanation on screen. The text is tested, not
    // isVisible(), which is false while the window itself is hidden.
    m_recentSection->setVisible(!folders.isEmpty() || !m_recentNotice->text().isEmpty());
    // Comes after setFolders because it reads the folders back from the list.
    lookForMissingRecentProjects();
}

QString WelcomeView::goneNotice(const QString &folder)
{
    return QStringLiteral("The folder %1 no longer exists, so it was removed from Recent Projects.")
        .arg(Paths::homeAbbreviated(folder));
}

// Only reports; the list itself changes through setRecentProjects. A later notice replaces the
// earlier one. The section is shown too, since it may be hidden for want of folders.
void WelcomeView::showRecentProjectGone(const QString &folder)
{
    m_recentNotice->setText(goneNotice(folder));
    m_recentNotice->show();
    m_recentSection->show();
}

void WelcomeView::lookForMissingRecentProjects()
{
    // A folder on a disk that hangs must not hold the window up: the look happens on a worker.
    const QStringList folders = m_recentList->folders();
    // The first function works on its own copy of the folders and touches no widget, as widgets
    // may be used only on the GUI thread. The second receives the view as `self` to hand over the
    // result.
    runInBackground(
        this,
        [folders] {
            QStringList missing;
            for (const QString &folder : folders) {
                // A path that now leads to a plain file, or to a link whose target is gone, counts
                // as missing too.
                if (!QFileInfo(folder).isDir())
                    missing.append(folder);
            }
            return missing;
        },
        [folders](WelcomeView *self, const QStringList &missing) {
            // The list may have changed while the worker was busy. If A and B were looked up and
            // the list is now B and C, the answer is dropped; setRecentProjects has started
            // another look for the new list.
            if (self->m_recentList->folders() == folders)
                self->m_recentList->setMissing(missing);
        });
}

// Moving between rows leaves the focus on the list, so no focus change makes the page follow. This
// scrolls the outer page to the current row.
void WelcomeView::keepCurrentRecentProjectInView()
{
    // The current row also changes to none, for instance when the list is emptied.
    QListWidgetItem *current = m_recentList->currentItem();
    if (!current)
        return;
    const QRect row = m_recentList->visualItemRect(current);
    // The item's rectangle is in the coordinates of the list's viewport, whereas ensureVisible
    // expects those of the page.
    const QPoint centre = m_recentList->viewport()->mapTo(m_scroll->widget(), row.center());
    // The vertical margin counts from the row's centre. For a row 40 pixels high, 40 pixels above
    // and below the centre come into view: the row and 20 more on either side.
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, row.height());
}

void WelcomeView::moveFocusByKey(QWidget *control, Qt::FocusReason reason)
{
    // An arrow key moved the focus as Tab does, and it shows where it went as after Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    // A Tab reason given outside a real Tab press does not set the window attribute, which
    // FocusRing::isShown tests; hence it is set separately above.
    control->setFocus(reason);
}

bool WelcomeView::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the open button goes on to the recent projects, as Up from the first of them
    // comes back.
    if (watched == m_openButton && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A visible section is not enough: it may hold just a notice and no rows. The key then
        // takes its usual course.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && m_recentSection->isVisible()
            && m_recentList->count() > 0) {
            moveFocusByKey(m_recentList, Qt::TabFocusReason);
            // A row that is already current stays so, and the user returns to where they left the
            // list.
            if (m_recentList->currentRow() < 0)
                m_recentList->setCurrentRow(0);
            // Consumes the key; otherwise the button would handle Down as well and move the focus
            // itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString WelcomeView::installerDetailText() const
{
    const CLIInstaller::State &state = m_installer->state();
    switch (state.kind) {
    case Kind::installing:
        return QStringLiteral("Installing /usr/local/bin/cendry…");
    case Kind::installed:
        return QStringLiteral("The cendry command is installed and ready to use.");
    case Kind::available:
        return state.existingCommand
                   ? QStringLiteral("Replace the existing /usr/local/bin/cendry command with this copy.")
                   : QStringLiteral(
                       "Install the cendry command in /usr/local/bin so it’s available from any project.");
    case Kind::unavailable:
    case Kind::failed:
        return state.message;
    }
    // Reached only for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new kind lacks a text.
    return {};
}

// Derives the whole card from the installer's present state, so it may run at any time and
// repeatedly. The detail's colour depends on both state and appearance, which is why a change of
// either leads here.
void WelcomeView::updateInstallerCard()
{
    const CLIInstaller::State &state = m_installer->state();
    m_detail->setText(installerDetailText());
    const Palette::Appearance appearance = Palette::appearance(palette());
    WidgetStyle::setTextColor(
        m_detail,
        Palette::textColor(state.kind == Kind::failed ? Palette::Color::red : Palette::Color::secondaryLabel,
                           appearance));

    const bool available = state.kind == Kind::available;
    m_installerButton->setVisible(available || state.kind == Kind::failed);
    if (available) {
        m_installerButton->setText(state.existingCommand ? QStringLiteral("Replace CLI")
                                                         : QStringLiteral("Install CLI"));
        m_installerButton->setObjectName(QStringLiteral("install-cendry-cli"));
    } else {
        // Also runs while installing, installed or unavailable, where the button is hidden; only
        // after a failure is this text seen.
        m_installerButton->setText(QStringLiteral("Try Again"));
        m_installerButton->setObjectName(QString());
    }
    // Follows the object name set just above. With an empty name, accessibility falls back to the
    // button's text.
    m_installerButton->setAccessibleName(m_installerButton->objectName());
    m_progress->setVisible(state.kind == Kind::installing);
    m_installed->setVisible(state.kind == Kind::installed);
}

// The same call serves all the button's labels; which one was showing is not passed on.
void WelcomeView::installerButtonClicked()
{
    m_installer->installOrRetry();
}

void WelcomeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyAppearance();
}

// Symbols and label colours are fixed when set, unlike the card, divider and spinner, which look
// up their colours as they paint. They must therefore be set again for each palette change.
void WelcomeView::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const auto color = [appearance](Palette::Color name) { return Palette::color(name, appearance); };

    WidgetStyle::setSymbol(m_symbol, QStringLiteral("pencil.and.outline"), color(Palette::Color::red), 56,
                           1.75);
    WidgetStyle::setSymbol(m_terminalSymbol, QStringLiteral("terminal"),
                           color(Palette::Color::secondaryLabel), 28, 1.75);
    WidgetStyle::setSymbol(m_installedSymbol, QStringLiteral("checkmark.circle.fill"),
                           color(Palette::Color::green), 15, 2.25);
    WidgetStyle::setTextColor(m_title, color(Palette::Color::label));
    WidgetStyle::setTextColor(m_subtitle, color(Palette::Color::secondaryLabel));
    WidgetStyle::setTextColor(m_recentTitle, color(Palette::Color::secondaryLabel));
    WidgetStyle::setTextColor(m_recentNotice, color(Palette::Color::secondaryLabel));
    WidgetStyle::setTextColor(m_headline, color(Palette::Color::label));
    WidgetStyle::setTextColor(m_command, color(Palette::Color::label));
    // The word takes green's text variant, while the symbol beside it keeps the plain colour.
    WidgetStyle::setTextColor(m_installedText, Palette::textColor(Palette::Color::green, appearance));

    // Sets the detail's colour, which is left out above because it turns red after a failure.
    updateInstallerCard();
}
