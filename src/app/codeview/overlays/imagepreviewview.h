#pragma once

#include "codeview/overlays/imagepreviewmodel.h"

#include <QImage>
#include <QWidget>
#include <optional>

/// Draws an image file's pictures over its empty rows, each scaled down to fit its half (or the
/// whole) of the view, never up, on a checkerboard that shows transparency, with its pixel size.
/// A picture is decoded once, when first drawn, within Qt's allocation limit; bytes that do not
/// decode show a message in its place.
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        bool isOld = false;
        std::optional<Picture> picture; // decoded for `box`
        QSize box;
    };
    const Picture &pictureFor(Slot &slot, const QByteArray &bytes, const QSize &box);

    ImagePreviewModel m_model;
    Slot m_old{true, std::nullopt, {}};
    Slot m_new{false, std::nullopt, {}};
};
