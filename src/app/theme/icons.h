#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

/// The application's symbols: system symbol names ("chevron.down") mapped to the SVG icons of
/// the lucide-static package, read from the application's node_modules at run time.
namespace Icons {

/// The SVG file of the symbol, or an empty string when the symbol is unknown or the icon
/// package is not installed.
QString svgPath(const QString &symbolName);

/// The symbol drawn in the colour at the pixel size (with the given stroke width); a null
/// icon when it is unavailable.
QIcon icon(const QString &symbolName, const QColor &color, int pixelSize, qreal strokeWidth = 2.0);

} // namespace Icons
