#pragma once

#include <QColor>
#include <QFont>

class QWidget;

/// Sizes and colours of text in the application's own widgets.
namespace TextStyle {

/// The font at the point size and weight.
QFont sized(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal);
/// Draws the widget's text (labels, editors) in the colour.
void setColor(QWidget *widget, const QColor &color);

} // namespace TextStyle
