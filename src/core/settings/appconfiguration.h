#pragma once

#include "difflayoutmode.h"

#include <QByteArray>
#include <optional>

/// The two user settings: code font size and review layout.
struct AppConfiguration {
    double fontSize = 13; // points, within FontSizes::minimum … maximum
    DiffLayoutMode diffLayout = DiffLayoutMode::unified;

    /// 13 points, unified.
    AppConfiguration() = default;
    /// Clamps the size with FontSizes::clamp.
    AppConfiguration(double fontSize, DiffLayoutMode diffLayout);

    /// The configuration of a fresh installation: 13 points, unified.
    static AppConfiguration defaultConfiguration() { return {}; }

    /// {"diffLayout": "split"|"unified", "fontSize": number}.
    std::optional<QByteArray> toJson() const;
    /// Missing keys take their defaults and the size is clamped; a wrong type, an unknown layout
    /// or a top level that is not an object fail.
    static std::optional<AppConfiguration> fromJson(const QByteArray &json);

    bool operator==(const AppConfiguration &) const = default;
};
