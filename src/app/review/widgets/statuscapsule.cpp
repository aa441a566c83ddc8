/*
 * Draws a rounded status line over its parent and animates its opacity. setStatus stores the text,
 * places and shows the widget, then starts the fade, whose every step goes through setOpacity and
 * repaints. The parent's resizes, seen through an event filter, and font changes lead back to
 * reposition.
 */
#include "review/widgets/statuscapsule.h"

#include "theme/glass.h"
#include "theme/palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;

} // namespace

StatusCapsule::StatusCapsule(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("transient-status"));
    setAccessibleName(QStringLiteral("transient-status"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont caption = font();
    // One point below the inherited size but at least 10: 13 gives 12, and a font set in pixels,
    // which reports -1, gives 10.
    caption.setPointSizeF(std::max<qreal>(caption.pointSizeF() - 1, 10));
    setFont(caption);
    Glass::addShadow(this, 0.16, 16, 2);
    m_fade = new QPropertyAnimation(this, "opacity", this);
    m_fade->setDuration(fadeDuration);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // The fade in finishes here too, so only a fade that ended without a status hides the
        // widget.
        if (!m_hasStatus)
            hide();
    });
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void StatusCapsule::setStatus(const std::optional<QString> &status)
{
    if (status) {
        m_text = *status;
        m_hasStatus = true;
        reposition();
        show();
        raise();
    } else {
        if (!m_hasStatus)
            return;
        m_hasStatus = false;
    }
    m_fade->stop();
    // Starting from the present opacity lets a status that changes mid-fade turn round without a
    // jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(m_hasStatus ? 1.0 : 0.0);
    m_fade->start();
    update();
}

void StatusCapsule::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize StatusCapsule::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 2 * horizontalPadding + 1,
            metrics.height() + 2 * verticalPadding};
}

void StatusCapsule::reposition()
{
    QWidget *area = parentWidget();
    if (!area)
        return;
    // Only the width is limited: a parent 400 wide allows 376, while one 90 wide still gives 80.
    // Longer text is elided in paintEvent.
    const QSize size = sizeHint().boundedTo(QSize(std::max(area->width() - 24, 80), sizeHint().height()));
    resize(size);
    move((area->width() - size.width()) / 2, topOffset);
}

bool StatusCapsule::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    return QWidget::eventFilter(watched, event);
}

void StatusCapsule::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        reposition();
}

void StatusCapsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const Palette::Appearance appearance = Palette::appearance(palette());
    Glass::paint(painter, QRectF(rect()), height() / 2.0, appearance);
    painter.setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
    const QString shown =
        QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width() - 2 * horizontalPadding);
    painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, shown);
}
