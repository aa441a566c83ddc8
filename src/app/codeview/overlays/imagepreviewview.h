#pragma once

#include "codeview/overlays/imagepreviewmodel.h"

#include <QImage>
#include <QWidget>
#include <optional>

/// Draws an image file's pictures over its empty rows, each scaled down to fit its half (or the
/// whole) of the view, never up, on a checkerboard that shows transparency, with its pixel size.
/// A picture is decoded in the background when first drawn (and again for another size), within
/// Qt's allocation limit, so that a large one never holds up the window; meanwhile the picture
/// decoded before, if any, stands in. Bytes that do not decode show a message in its place.
class ImagePreviewView : public QWidget {
    Q_OBJECT

public:
    explicit ImagePreviewView(QWidget *parent = nullptr);

    void setModel(const ImagePreviewModel &model);
    const ImagePreviewModel &model() const { return m_model; }

    /// One version's picture as decoded from its bytes; null when they do not decode.
    struct Picture {
        QImage image;
        QSize pixelSize; // as the file says, also when it is too large to decode
    };
    /// Decodes bytes into a picture at most `box` large (an SVG is drawn at that size).
    static Picture decode(const QByteArray &bytes, const QSize &box);
    /// "Old · 64 × 48 px", "New · 128 × 96 px", or the message for bytes that do not decode.
    static QString caption(bool isOld, const Picture &picture);
    /// True while a picture is being decoded.
    bool isDecoding() const { return m_old.pending || m_new.pending; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        bool isOld = false;
        std::optional<Picture> picture; // decoded for `box`
        QSize box;
        bool pending = false;
        quint64 generation = 0; // of the decode asked for last; older ones are dropped
    };
    /// The slot's picture for the box, or the one decoded before while that is being decoded;
    /// null before any is.
    const Picture *pictureFor(Slot &slot, const QByteArray &bytes, const QSize &box);
    Slot &slot(bool isOld) { return isOld ? m_old : m_new; }

    ImagePreviewModel m_model;
    Slot m_old{true, std::nullopt, {}};
    Slot m_new{false, std::nullopt, {}};
};
