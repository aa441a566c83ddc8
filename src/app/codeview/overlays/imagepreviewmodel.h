#pragma once

#include "documents/rowrange.h"

#include <QByteArray>
#include <QString>
#include <optional>

/// What one image preview shows over an image file's rows: the versions it draws, as the bytes
/// read for them. Both: the old picture above the new one; one: that picture alone.
struct ImagePreviewModel {
    QString path;
    RowRange rows;
    std::optional<QByteArray> oldImage{};
    std::optional<QByteArray> newImage{};

    bool operator==(const ImagePreviewModel &) const = default;
};
