#pragma once

#include "difflayoutmode.h"

#include <QByteArray>
#include <optional>

/// The user settings: code font size, review layout and whether whitespace changes are hidden.
struct AppConfiguration {
    double fontSize = 13; // points, within FontSizes::minimum … maximum
    DiffLayoutMode diffLayout = DiffLayoutMode::unified;
    bool ignoresWhitespace = false; // the review's patches ignore whitespace (`git diff -w`)

    /// 13 points, unified.
    AppConfiguration() = default;
    /// Clamps the size with FontSizes::clamp.
    AppConfiguration(double fontSize, DiffLayoutMode diffLayout);

    /// The configuration of a fresh installation: 13 points, unified.
    static AppConfiguration defaultConfiguration() { return {}; }

    /// {"diffLayout": "split"|"unified", "fontSize": number}, with "ignoreWhitespace": true when set
    /// (left out otherwise, so that the stored value of the default stays as it was).
    std::optional<QByteArray> toJson() const;
    /// Missing keys take their defaults and the size is clamped; a wrong type, an unknown layout
    /// or a top level that is not an object fail.
    static std::optional<AppConfiguration> fromJson(const QByteArray &json);

    bool operator==(const AppConfiguration &) const = default;
};
