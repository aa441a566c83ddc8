/*
 * Draws the strip that stands for a run of unchanged lines and turns clicks and keys on it into
 * requests to show them. A new model, or a change of palette, goes through refresh(), which
 * rebuilds the label, icons, tooltip and enabled state; painting then reads only the palette and
 * the focus. The bar reveals nothing itself: it emits openRequested() with a direction and keeps
 * its count until setModel() brings another.
 */
#include "codeview/overlays/diffgapbar.h"

#include "theme/focusring.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

QToolButton *stepButton(const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Without its own cursor the button would take on the bar's pointing hand.
    button->setCursor(Qt::ArrowCursor);
    // Reachable with Tab, but a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

DiffGapBar::DiffGapBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gap-bar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 10, 0);
    layout->setSpacing(2);
    const QString down = QStringLiteral("Show %1 more lines below").arg(ContextExpansions::step);
    const QString up = QStringLiteral("Show %1 more lines above").arg(ContextExpansions::step);
    m_down = stepButton(QStringLiteral("gap-show-below"), down, this);
    m_up = stepButton(QStringLiteral("gap-show-above"), up, this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("gap-label"));
    layout->addWidget(m_down);
    layout->addWidget(m_up);
    layout->addSpacing(6);
    layout->addWidget(m_label, 1);
    // The down button takes lines from the top of the gap, so the hunk above grows downwards; the
    // up button takes them from the bottom.
    connect(m_down, &QToolButton::clicked, this,
            [this] { emit openRequested(ContextExpansions::Direction::fromTop); });
    connect(m_up, &QToolButton::clicked, this,
            [this] { emit openRequested(ContextExpansions::Direction::fromBottom); });
    // Needed here because setModel() returns early for a model equal to the default one, which
    // would leave the label empty.
    refresh();
}

QString DiffGapBar::hiddenLinesText(int count)
{
    return count == 1 ? QStringLiteral("1 unchanged line") : QStringLiteral("%1 unchanged lines").arg(count);
}

QString DiffGapBar::text() const
{
    return m_label->text();
}

void DiffGapBar::setModel(const DiffGapModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    refresh();
}

void DiffGapBar::refresh()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    m_label->setText(hiddenLinesText(m_model.hiddenLineCount));
    QPalette text = m_label->palette();
    // Sets the colour for all colour groups, so the text looks the same while the bar is disabled.
    text.setColor(QPalette::WindowText, secondary);
    m_label->setPalette(text);
    // A step would show them all anyway: one click does.
    const bool steps = m_model.canOpen && m_model.hiddenLineCount > ContextExpansions::step;
    // A gap of exactly one step hides both buttons; one line more shows them.
    m_down->setVisible(steps);
    m_up->setVisible(steps);
    m_down->setIcon(Icons::icon(QStringLiteral("chevron.down"), secondary, 12, 2.5));
    m_up->setIcon(Icons::icon(QStringLiteral("chevron.up"), secondary, 12, 2.5));
    setEnabled(m_model.canOpen);
    setToolTip(m_model.canOpen ? QStringLiteral("Show all %1").arg(hiddenLinesText(m_model.hiddenLineCount))
                               : QStringLiteral("The file is still loading"));
    setAccessibleName(m_label->text());
    update();
}

void DiffGapBar::paintEvent(QPaintEvent *)
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    QPainter painter(this);
    // Opaque: the break row's marker beneath must not show through the text.
    painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, appearance));
    // Must follow the opaque fill, which would otherwise cover this tint.
    painter.fillRect(rect(), Palette::color(Palette::Color::blue, appearance, hasFocus() ? 0.16 : 0.07));
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 3, FocusRing::color(appearance));
    FocusRing::paintAround(painter, m_down, this, QMargins(1, 1, 1, 1), 4, appearance);
    FocusRing::paintAround(painter, m_up, this, QMargins(1, 1, 1, 1), 4, appearance);
}

void DiffGapBar::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // never a selection of the rows beneath
}

void DiffGapBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Releasing outside the bar cancels the click. Presses on the step buttons are handled by the
    // buttons, so they don't also open the whole gap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_model.canOpen)
        emit openRequested(ContextExpansions::Direction::whole);
}

void DiffGapBar::keyPressEvent(QKeyEvent *event)
{
    if (m_model.canOpen
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space)) {
        emit openRequested(ContextExpansions::Direction::whole);
        return;
    }
    // Other keys go on to the base class, which lets the parent have them.
    QWidget::keyPressEvent(event);
}

void DiffGapBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label and icons hold colours fixed at the last refresh. This doesn't loop, since
    // refresh() sets the label's palette and not the bar's.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void DiffGapBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void DiffGapBar::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
