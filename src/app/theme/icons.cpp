/*
 * Turns a symbol name into a tinted icon: the name is looked up in a fixed table, the SVG is read
 * from the icon directory, its colour and stroke width are replaced in the text, and the result is
 * rendered at two scales. Finished icons stay in a cache shared by all callers and guarded by a
 * mutex, so one combination of name, colour, size and stroke is rendered once. Failure at a step
 * gives an empty path or a null icon, not an error.
 */
#include "theme/icons.h"

#include "theme/resourcepaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// System symbol name → lucide icon file name (without ".svg").
const QHash<QString, QString> &symbolTable()
{
    // Built once, on first use, and not changed afterwards, so handing out a reference is enough.
    // Several names differ from their file beyond punctuation, so a new symbol needs its own row
    // here.
    static const QHash<QString, QString> table{
        {QStringLiteral("plus.bubble"), QStringLiteral("message-square-plus")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("arrow.triangle.turn.up.right.circle"), QStringLiteral("circle-arrow-out-up-right")},
        {QStringLiteral("arrow.up.forward"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("text.bubble"), QStringLiteral("message-square-text")},
        {QStringLiteral("sidebar.leading"), QStringLiteral("panel-left")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("columns-2")},
        {QStringLiteral("text.justify"), QStringLiteral("text-align-justify")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("plus.forwardslash.minus"), QStringLiteral("diff")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause")},
        {QStringLiteral("play.fill"), QStringLiteral("play")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("pencil.and.outline"), QStringLiteral("pencil-line")},
        {QStringLiteral("folder"), QStringLiteral("folder-open")},
        {QStringLiteral("terminal"), QStringLiteral("square-terminal")},
        {QStringLiteral("arrow.triangle.pull"), QStringLiteral("git-compare")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check-big")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo-2")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrow-up-down")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("split")},
        {QStringLiteral("list.bullet.indent"), QStringLiteral("list-tree")},
        {QStringLiteral("list.bullet"), QStringLiteral("list")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("list-filter")},
        {QStringLiteral("bubble.left"), QStringLiteral("message-square")},
        {QStringLiteral("space"), QStringLiteral("space")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
    };
    return table;
}

QString iconDirectory()
{
    // Located on the first call and kept for the whole run, even when the result is empty.
    static const QString directory =
        ResourcePaths::locate(QStringLiteral("node_modules/lucide-static/icons"));
    return directory;
}

} // namespace

QString Icons::svgPath(const QString &symbolName)
{
    // An unknown name gives an empty string here, which the check below turns into an empty path.
    const QString file = symbolTable().value(symbolName);
    const QString directory = iconDirectory();
    if (file.isEmpty() || directory.isEmpty())
        return {};
    const QString path = directory + QLatin1Char('/') + file + QStringLiteral(".svg");
    return QFileInfo::exists(path) ? path : QString();
}

QIcon Icons::icon(const QString &symbolName, const QColor &color, int pixelSize, qreal strokeWidth)
{
    static QMutex mutex;
    static QHash<QString, QIcon> cache;
    // The key holds everything that changes the drawing, alpha included: "xmark" in
    // half-transparent red at 16 pixels and stroke 2 gives "xmark|#80ff0000|16|2". A new drawing
    // parameter must be added here, or callers would get each other's icons.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(symbolName, color.name(QColor::HexArgb))
                            .arg(pixelSize)
                            .arg(strokeWidth);
    // Held until the function returns, rendering included, so a second caller with the same key
    // waits and then finds the icon in the cache.
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QIcon result;
    const QString path = svgPath(symbolName);
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        // The icons draw with currentColor; tint them by naming the colour instead.
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        // This matches the exact text of the attribute; a width written any other way in the SVG
        // stays as it is.
        svg.replace("stroke-width=\"2\"",
                    QByteArray("stroke-width=\"") + QByteArray::number(strokeWidth) + '"');
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            // For a size of 16 this draws 16 and 32 pixels square; both measure 16 in logical
            // units, and the icon picks the sharper one on a high-density screen.
            for (const int scale : {1, 2}) {
                QPixmap pixmap(pixelSize * scale, pixelSize * scale);
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                // The colour put into the SVG has no alpha, so its transparency is applied here.
                painter.setOpacity(color.alphaF());
                renderer.render(&painter);
                // Painting must end before the pixmap is changed and copied into the icon.
                painter.end();
                pixmap.setDevicePixelRatio(scale);
                result.addPixmap(pixmap);
            }
        }
    }
    // Null icons are stored too, so a failed symbol is not read from disk again and stays null for
    // this key until the application ends.
    cache.insert(key, result);
    return result;
}
