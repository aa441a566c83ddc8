/*
 * Sets size and weight on a copy of a font, and text colours on a copy of the widget's palette,
 * leaving its other roles alone.
 */
#include "theme/textstyle.h"

#include <QPalette>
#include <QWidget>

QFont TextStyle::sized(const QFont &base, qreal points, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void TextStyle::setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}
