/*
 * Recolours widgets through a copy of their palette, fills labels with tinted symbols, and builds
 * colour strings and fonts; nothing is remembered, so each call needs the colour for the current
 * appearance.
 */
#include "theme/widgetstyle.h"

#include "theme/icons.h"

#include <QLabel>

void WidgetStyle::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void WidgetStyle::setSymbol(QLabel *label, const QString &symbolName, const QColor &color, int pixelSize,
                            qreal strokeWidth)
{
    const QIcon icon = Icons::icon(symbolName, color, pixelSize, strokeWidth);
    // A null icon clears the label, so no earlier symbol is left standing.
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(pixelSize, pixelSize));
}

QString WidgetStyle::cssColor(const QColor &color)
{
    // Alpha is a fraction with three decimals: 128 of 255 becomes 0.502.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QFont WidgetStyle::pointFont(QFont font, qreal pointSize, QFont::Weight weight)
{
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}
