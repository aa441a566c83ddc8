/*
 * Paints the old and new versions of an image in equal bands and decodes their bytes through
 * runInBackground. setModel empties the slot of a version whose bytes changed and schedules a
 * paint. paintEvent asks pictureFor for each version, which starts a decode when none matches the
 * band's size and returns whatever picture the slot already holds. The finished decode is stored
 * in its slot and triggers another paint. Each slot's generation ties this together: a new request
 * or new bytes raise it, and a result carrying an older number is dropped.
 */
#include "codeview/overlays/imagepreviewview.h"

#include "background/backgroundtask.h"
#include "theme/palette.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace {

constexpr int captionHeight = 18;
constexpr int padding = 6;

// The size that fits `size` into `box`, never larger than `size` itself.
QSize fitted(const QSize &size, const QSize &box)
{
    // An empty result means that there is nothing to fit; decode checks for it before scaling.
    if (size.isEmpty() || box.isEmpty())
        return {};
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    // Scaling a very long picture can round its short side to 0: 4000 × 10 in a box of 200 × 100
    // gives 200 × 0, which expandedTo turns into a drawable 200 × 1.
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void paintCheckerboard(QPainter &painter, const QRect &area, Palette::Appearance appearance)
{
    const bool dark = appearance == Palette::Appearance::dark;
    const QColor first = dark ? QColor(58, 58, 62) : QColor(255, 255, 255);
    const QColor second = dark ? QColor(46, 46, 50) : QColor(232, 232, 232);
    constexpr int cell = 8;
    painter.save();
    // The cells at the right and bottom edges may stick out of the area; the clip cuts them off.
    painter.setClipRect(area);
    painter.fillRect(area, first);
    for (int y = area.top(); y <= area.bottom(); y += cell) {
        // Odd rows of cells start one cell further right, and each step skips a cell, so the
        // second colour alternates in both directions.
        for (int x = area.left() + (((y - area.top()) / cell) % 2) * cell; x <= area.right(); x += 2 * cell)
            painter.fillRect(QRect(x, y, cell, cell), second);
    }
    painter.restore();
}

} // namespace

ImagePreviewView::ImagePreviewView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setObjectName(QStringLiteral("image-preview"));
}

void ImagePreviewView::setModel(const ImagePreviewModel &model)
{
    if (model == m_model)
        return;
    // Another version's bytes: what was decoded (or is being decoded) was of the old ones.
    if (model.oldImage != m_model.oldImage)
        m_old = Slot{true, std::nullopt, {}, false, m_old.generation + 1};
    // Each slot is reset on its own, so a version whose bytes stayed the same keeps its picture.
    if (model.newImage != m_model.newImage)
        m_new = Slot{false, std::nullopt, {}, false, m_new.generation + 1};
    // Assigned only after both comparisons, which need the former bytes.
    m_model = model;
    setAccessibleName(QStringLiteral("image-preview-") + model.path);
    update();
}

// Works from its arguments alone and touches no view state, so it can run apart from the view. On
// failure the image stays null, though pixelSize may already be known.
ImagePreviewView::Picture ImagePreviewView::decode(const QByteArray &bytes, const QSize &box)
{
    Picture picture;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    picture.pixelSize = reader.size();
    // A vector picture is drawn at the size it is shown at; a pixel one is decoded whole (within
    // the reader's allocation limit) and scaled after.
    const bool vector = reader.format() == "svg" || reader.format() == "svgz";
    // The scaled size must be set before read(). An empty box gives no fit, and the picture then
    // keeps its own size.
    if (vector && picture.pixelSize.isValid())
        reader.setScaledSize(fitted(picture.pixelSize, box).isEmpty() ? picture.pixelSize
                                                                      : fitted(picture.pixelSize, box));
    QImage image = reader.read();
    if (image.isNull())
        return picture;
    // Some formats do not tell their size before they are read; the decoded image supplies it
    // then.
    if (!picture.pixelSize.isValid())
        picture.pixelSize = image.size();
    // Fits the decoded image's size, not pixelSize: the orientation transform may have swapped the
    // sides, and a vector picture is already scaled. An image of 1600 × 1200 in a box of 388 × 270
    // becomes 360 × 270.
    const QSize shown = fitted(image.size(), box);
    picture.image = shown == image.size() || shown.isEmpty()
                        ? image
                        : image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QString ImagePreviewView::caption(bool isOld, const Picture &picture)
{
    const QString version = isOld ? QStringLiteral("Old") : QStringLiteral("New");
    if (picture.image.isNull())
        return QStringLiteral("%1 · Can’t show this image").arg(version);
    return QStringLiteral("%1 · %2 × %3 px")
        .arg(version)
        .arg(picture.pixelSize.width())
        .arg(picture.pixelSize.height());
}

const ImagePreviewView::Picture *ImagePreviewView::pictureFor(Slot &slot, const QByteArray &bytes,
                                                              const QSize &box)
{
    // slot.box changes when a decode is requested, not when it finishes, so pending tells a box
    // being worked on from one that is done. Repaints at the same size therefore start no second
    // decode. A failed decode also fills the slot, with a null image, and is not retried at each
    // paint.
    if ((!slot.picture || slot.box != box) && !(slot.pending && slot.box == box)) {
        slot.pending = true;
        slot.box = box;
        const quint64 generation = ++slot.generation;
        const bool isOld = slot.isOld;
        runInBackground(
            this, [bytes, box] { return decode(bytes, box); },
            [isOld, generation, box](ImagePreviewView *self, Picture picture) {
                Slot &target = self->slot(isOld);
                // Leaves pending alone, as it now belongs to a newer request or to a reset slot.
                if (target.generation != generation)
                    return;
                target.picture = std::move(picture);
                target.box = box;
                target.pending = false;
                self->update();
            });
    }
    return slot.picture ? &*slot.picture : nullptr;
}

void ImagePreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void ImagePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Palette::Appearance appearance = Palette::appearance(palette());
    QList<std::pair<Slot *, const QByteArray *>> shown;
    if (m_model.oldImage)
        shown.append({&m_old, &*m_model.oldImage});
    if (m_model.newImage)
        shown.append({&m_new, &*m_model.newImage});
    if (shown.isEmpty())
        return;
    // One version gets the full height; two get half each.
    const int slotHeight = height() / int(shown.size());
    QFont font = painter.font();
    font.setPointSizeF(9.5);
    painter.setFont(font);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect area(0, int(i) * slotHeight, width(), slotHeight);
        // A band of 400 × 300 leaves 388 × 270 for the picture: 6 on each side, and 18 more below
        // for the caption.
        const QRect pictureArea = area.adjusted(padding, padding, -padding, -padding - captionHeight);
        const bool isOld = shown.at(i).first->isOld;
        const Picture *picture = pictureFor(*shown.at(i).first, *shown.at(i).second, pictureArea.size());
        // A picture decoded for another size stands in, fitted, until this size's comes.
        QRect target;
        if (picture && !picture->image.isNull()) {
            target = QRect(QPoint(), fitted(picture->image.size(), pictureArea.size()));
            // Centres the picture both ways, then moveTop puts it back at the top; in the other
            // order the vertical centring would win.
            target.moveCenter(pictureArea.center());
            target.moveTop(pictureArea.top());
            paintCheckerboard(painter, target, appearance);
            painter.drawImage(target, picture->image);
            painter.setPen(Palette::color(Palette::Color::separator, appearance));
            painter.drawRect(target.adjusted(0, 0, -1, -1));
        }
        painter.setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
        // The caption sits right below its picture, or in its place.
        const int captionTop = target.isNull() ? pictureArea.top() : target.bottom() + 5;
        // A picture that fills rows 6 to 275 of a 300-pixel band puts its caption at rows 280 to
        // 297, still inside the band.
        const QRect captionArea(area.left() + padding, captionTop, area.width() - 2 * padding, captionHeight);
        const QString loading = isOld ? QStringLiteral("Old · Loading…") : QStringLiteral("New · Loading…");
        painter.drawText(captionArea, Qt::AlignHCenter | Qt::AlignVCenter,
                         picture ? caption(isOld, *picture) : loading);
    }
}
