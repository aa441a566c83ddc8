#pragma once

#include <QColor>
#include <QStringView>
#include <optional>

/// The colours of one line of a raw diff text (a diff shown without row kinds).
struct DiffLineStyle {
    std::optional<QColor> foreground;
    std::optional<QColor> background;

    DiffLineStyle() = default;
    /// The style of the line (with or without its terminator) in the dark or light appearance;
    /// empty when the line is neither an addition, a deletion, a hunk header nor metadata.
    DiffLineStyle(QStringView line, bool isDark);

    /// True for the lines Git writes around a patch ("diff --git", "index ", "---", …).
    static bool isMetadata(QStringView line);

    bool isEmpty() const { return !foreground && !background; }
    bool operator==(const DiffLineStyle &) const = default;
};
