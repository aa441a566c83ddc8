/*
 * Paints a round icon button by hand instead of leaving it to the widget style. restyle prepares
 * the icon, or a plain "+" when there is none, and paintEvent centres it on an opaque disc. The
 * icon is made in one fixed colour, so a palette change has to run restyle again, while the disc's
 * colour is looked up at each paint.
 */
#include "codeview/commentbutton.h"

#include "codeview/codeselectiontracker.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

CommentButton::CommentButton(QWidget *parent)
    : QToolButton(parent)
{
    // An explicitly hidden child stays hidden when its parent is shown, so the button appears only
    // once it is shown itself.
    hide();
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(14, 14));
    setToolTip(QStringLiteral("Add comment on selection"));
    setAccessibleDescription(QStringLiteral("Add comment on selection"));
    setObjectName(QStringLiteral("add-comment-button"));
    setAccessibleName(QStringLiteral("add-comment-button"));
    setCursor(Qt::ArrowCursor);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    resize(int(CodeSelectionTracker::buttonSize), int(CodeSelectionTracker::buttonSize));
    restyle();
}

QColor CommentButton::background() const
{
    // Opaque: it sits over the gutter's numbers or the code beside the selection, and with
    // nothing to blur them they would show through and read as one muddle with its symbol.
    return Palette::color(Palette::Color::controlBackground, Palette::appearance(palette()));
}

void CommentButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void CommentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    // The half-pixel inset keeps the antialiased edge inside the widget: a width of 20 gives a
    // disc from 0.5 to 19.5.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRect target(QPoint(0, 0), iconSize());
    if (icon().isNull()) {
        painter.setPen(Palette::color(Palette::Color::accent, Palette::appearance(palette())));
        painter.drawText(rect(), Qt::AlignCenter, text());
    } else {
        icon().paint(&painter, target.translated(rect().center() - target.center()));
    }
}

void CommentButton::restyle()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    setIcon(Icons::icon(QStringLiteral("plus.bubble"), Palette::color(Palette::Color::accent, appearance), 14,
                        2.5));
    // Has to follow setIcon, as it tests the icon just set. paintEvent draws this text only while
    // the icon is null.
    setText(icon().isNull() ? QStringLiteral("+") : QString());
    update();
}
