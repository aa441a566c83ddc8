#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

/// Colouring of widgets in the palette's colours; the owner calls these again when the appearance
/// changes.
namespace WidgetStyle {

/// Draws the widget's text (window text, text and button text) in the colour.
void setTextColor(QWidget *widget, const QColor &color);
/// Shows the symbol in the colour at the pixel size; an empty label when the symbol is unavailable.
void setSymbol(QLabel *label, const QString &symbolName, const QColor &color, int pixelSize,
               qreal strokeWidth = 2.0);
/// The font at the point size and weight.
QFont pointFont(QFont font, qreal pointSize, QFont::Weight weight = QFont::Normal);
/// The colour as a style-sheet value, "rgba(r, g, b, a)".
QString cssColor(const QColor &color);

} // namespace WidgetStyle
