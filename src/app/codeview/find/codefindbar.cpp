/*
 * Turns typing, button clicks and keys into edits of a single FindState. The bar's own changes go
 * through edit, which stores them with setState and then reports them, whereas setState called
 * from outside only updates the display, so an owner can hand a state back without starting a
 * loop. Keys arrive through one event filter installed on both the field and the key scope. Fonts,
 * icons and child palettes are derived from the font size and the appearance, and are rebuilt when
 * either changes.
 */
#include "codeview/find/codefindbar.h"

#include "theme/glass.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

CodeFindBar::CodeFindBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("find-bar"));
    setAccessibleName(QStringLiteral("find-bar"));
    setFixedHeight(34);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);

    m_icon = new QLabel(this);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setFrame(false);
    m_field->setObjectName(QStringLiteral("find-input"));
    m_field->setAccessibleName(QStringLiteral("find-input"));
    m_field->setMinimumWidth(fieldMinimumWidth);
    m_field->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("find-count"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto makeButton = [this](const QString &toolTip) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolTip(toolTip);
        // Clicking a button leaves the focus where it is, so typing in the field can go on between
        // steps.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_previous = makeButton(QStringLiteral("Previous match (⇧⏎)"));
    m_previous->setObjectName(QStringLiteral("find-previous"));
    m_next = makeButton(QStringLiteral("Next match (⏎)"));
    m_next->setObjectName(QStringLiteral("find-next"));
    m_close = makeButton(QStringLiteral("Close (esc)"));
    m_close->setObjectName(QStringLiteral("find-close"));

    layout->addWidget(m_icon);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.14 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);

    // textEdited is emitted for the user's edits but not for setText, so a query that comes in
    // through setState is not reported back as a new search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        FindState state = m_state;
        state.query = text;
        state.activeIndex = 0; // a new search starts at its first match
        edit(state);
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_close, &QToolButton::clicked, this, [this] { edit(FindState::closed()); });
    // Needs the field, the labels and all three buttons to exist, because it ends in styleIcons,
    // which styles each of them.
    setFontSize(13);
    setKeyScope(parent);
}

// Moves the key filter from the old scope to the new one. With a null scope only the field's own
// filter is left, so the keys then work in the field alone.
void CodeFindBar::setKeyScope(QWidget *scope)
{
    if (m_keyScope)
        m_keyScope->removeEventFilter(this);
    m_keyScope = scope;
    if (scope)
        scope->installEventFilter(this);
}

// The position is zero-based and shown from one: position 2 of 10 counted matches, with more
// beyond them, reads "3/10+".
QString CodeFindBar::countLabel(const FindState &state)
{
    if (state.query.isEmpty())
        return {};
    if (state.matchCount < 1)
        return QStringLiteral("0");
    // Past the limit the total is not known: the count says at least.
    return QStringLiteral("%1/%2%3")
        .arg(state.activePosition() + 1)
        .arg(state.matchCount)
        .arg(state.hasMoreMatches ? QStringLiteral("+") : QString());
}

// The result depends on the current query, count text and fonts, so it can differ after setState
// or setFontSize. For example, if the items beside the field need 110, the least width is 20 for
// margins + 30 for spacing + 96 + 110 = 256. A short query wants 320: with 300 available the bar
// takes 300, and with 200 it still takes 256.
int CodeFindBar::widthFor(int available) const
{
    // Everything but the field keeps its own width, with the spacing between all of them.
    const QList<const QWidget *> beside{m_icon, m_count, m_previous, m_next, m_close};
    const auto widthWithField = [&](int fieldWidth) {
        const QMargins margins = layout()->contentsMargins();
        // Six items in a row have five gaps, which is the number of items beside the field. A
        // widget added to the layout must join that list too, or the width comes out too small.
        int width = margins.left() + margins.right() + fieldWidth + int(beside.size()) * layout()->spacing();
        for (const QWidget *item : beside)
            width += item->sizeHint().width();
        return width;
    };
    // The field takes what its text needs, with room for the caret after it.
    const QString shown = m_field->text().isEmpty() ? m_field->placeholderText() : m_field->text();
    const QMargins textMargins = m_field->textMargins();
    const int textWidth = m_field->fontMetrics().horizontalAdvance(shown) + textMargins.left()
                          + textMargins.right() + 2 * m_field->fontMetrics().averageCharWidth();
    const int least = widthWithField(fieldMinimumWidth);
    const int wanted =
        std::clamp(widthWithField(std::max(fieldMinimumWidth, textWidth)), narrowestWidth, widestWidth);
    // Never so narrow that the count and the buttons overlap the field.
    return std::max(least, std::min(wanted, available));
}

void CodeFindBar::setState(const FindState &state)
{
    // Compared before m_state is overwritten. While the user types, the field already holds the
    // new query, and skipping setText then keeps the caret in place, as setText would move it to
    // the end.
    const bool queryChanged = state.query != m_state.query;
    m_state = state;
    if (queryChanged && m_field->text() != state.query) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(state.query);
    }
    refresh();
}

// The count is three points smaller than the field but at least 9: a size of 13 gives 10, and 11
// gives 9 rather than 8.
void CodeFindBar::setFontSize(qreal fontSize)
{
    m_fontSize = fontSize;
    QFont fieldFont = font();
    fieldFont.setPointSizeF(fontSize);
    m_field->setFont(fieldFont);
    QFont countFont = font();
    countFont.setPointSizeF(std::max<qreal>(9, fontSize - 3));
    countFont.setStyleHint(QFont::Monospace); // digits of equal width
    m_count->setFont(countFont);
    styleIcons();
}

// Colours set explicitly on a child no longer follow the bar's palette, so they are assigned again
// at each appearance change. Only the children's palettes are set here; setting the bar's own
// would bring changeEvent back into this method.
void CodeFindBar::styleIcons()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    // The field lies on the bar's own background, in the bar's text colour.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Palette::color(Palette::Color::label, appearance));
    fieldPalette.setColor(QPalette::PlaceholderText,
                          Palette::color(Palette::Color::tertiaryLabel, appearance));
    m_field->setPalette(fieldPalette);
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, Palette::color(Palette::Color::secondaryLabel, appearance));
    m_count->setPalette(countPalette);
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    // A symbol without an icon falls back to a character, and the text is cleared again once an
    // icon is available.
    const auto styleButton = [](QToolButton *button, const QString &symbol, const QColor &color,
                                const QString &fallback) {
        button->setIcon(Icons::icon(symbol, color, 14));
        button->setText(button->icon().isNull() ? fallback : QString());
    };
    styleButton(m_previous, QStringLiteral("chevron.up"), secondary, QStringLiteral("\u2191"));
    styleButton(m_next, QStringLiteral("chevron.down"), secondary, QStringLiteral("\u2193"));
    styleButton(m_close, QStringLiteral("xmark.circle.fill"),
                Palette::color(Palette::Color::tertiaryLabel, appearance), QStringLiteral("\u00D7"));
    // The search icon follows the font size.
    const int iconSize = int(std::max<qreal>(10, m_fontSize - 2));
    const QIcon icon = Icons::icon(QStringLiteral("magnifyingglass"), secondary, iconSize);
    m_icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize));
}

void CodeFindBar::changeEvent(QEvent *event)
{
    // m_previous is null until the constructor has made it, and styleIcons dereferences it, so an
    // earlier palette change is passed over.
    QWidget::changeEvent(event);
    // The icons are drawn in one appearance's colours; a switch to the other redraws them.
    if (event->type() == QEvent::PaletteChange && m_previous)
        styleIcons();
}

// The old state is copied first because setState overwrites it. An edit that changes nothing, such
// as closing a bar whose state is already the closed one, emits no signal.
void CodeFindBar::edit(const FindState &state)
{
    const FindState previous = m_state;
    setState(state);
    if (m_state != previous)
        emit stateChanged(m_state);
}

// The index is neither wrapped nor clamped, so stepping back from 0 gives -1. CodeFinder wraps it
// when it looks up the match: with 10 matches, all found and counted from the first, -1 is the
// last one.
void CodeFindBar::step(int delta)
{
    FindState state = m_state;
    state.activeIndex += delta;
    edit(state);
}

void CodeFindBar::refresh()
{
    m_count->setText(countLabel(m_state));
    m_previous->setEnabled(m_state.matchCount > 0);
    m_next->setEnabled(m_state.matchCount > 0);
}

bool CodeFindBar::handleKey(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier) {
            if (m_state.matchCount > 0)
                step(-1);
        } else {
            step(1);
        }
        // Return counts as handled even when no step was taken, so it never goes on to the text
        // behind the bar.
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        edit(FindState::closed());
        return true;
    }
    return false;
}

bool CodeFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Both of these types are QKeyEvents, which the cast below relies on.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // Keys reach the focused widget first and then its parents up to the scope: the field, or
    // any widget of the scope (the code view's text) while the bar is shown.
    auto *key = static_cast<QKeyEvent *>(event);
    const bool fromField = watched == m_field;
    // With no scope set the first comparison fails, so the null pointer is never dereferenced. The
    // focus test leaves out keys whose focus lies outside the scope.
    const bool fromScope =
        watched == m_keyScope && isVisible() && m_keyScope->isAncestorOf(QApplication::focusWidget());
    if (!fromField && !fromScope)
        return QWidget::eventFilter(watched, event);
    const bool isBarKey =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
    // Qt sends ShortcutOverride ahead of a possible shortcut; accepting it makes the key arrive as
    // an ordinary KeyPress, which is where the bar acts. Nothing is stepped or closed here, or one
    // press would count twice.
    if (event->type() == QEvent::ShortcutOverride) {
        // The bar's keys are no shortcut of a window around it while the bar is shown.
        if (isBarKey)
            event->accept();
        return false;
    }
    // True stops the event, so a key handled at the field does not travel up to the scope and step
    // again. False lets other keys through to be typed.
    return handleKey(key);
}

void CodeFindBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the next turn of the event loop, after the show has been processed. The
    // field is the timer's context object, so the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void CodeFindBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The appearance is read at each paint, so the background needs no handling in changeEvent.
    Glass::paint(painter, QRectF(rect()), 17, Palette::appearance(palette()));
}
