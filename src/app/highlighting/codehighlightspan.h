#pragma once

#include <QString>
#include <optional>

/// A block of rows of a diff document highlighted as one language, in the context of the
/// whole file versions its rows come from.
struct CodeHighlightSpan {
    int startLine = 0; // first row, 1-based, inclusive
    int endLine = 0;   // last row, inclusive
    QString language;
    /// Full text of the file version the primary line map points into.
    std::optional<QString> primaryText{};
    /// Full text of the file version the secondary line map points into.
    std::optional<QString> secondaryText{};

    bool operator==(const CodeHighlightSpan &) const = default;
};
