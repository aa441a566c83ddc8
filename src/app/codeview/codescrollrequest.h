#pragma once

#include <QUuid>
#include <optional>

/// A one-shot request to bring a 1-based line (a row of the shown text) to the top of a code view,
/// or to a given height in it. Views execute each id once, so a fresh id scrolls again even to the
/// same line.
struct CodeScrollRequest {
    QUuid id;
    int line = 1;
    /// When set, the line lands this many rows below the first visible row, exactly, rather than
    /// at the top below the sticky header bar: where the reader saw it before the text changed.
    std::optional<int> rowsBelowTop;

    /// A request with a fresh id.
    static CodeScrollRequest make(int line) { return {QUuid::createUuid(), line, std::nullopt}; }
    /// A request with a fresh id to show the line `rowsBelowTop` rows below the first visible row.
    static CodeScrollRequest keeping(int line, int rowsBelowTop)
    {
        return {QUuid::createUuid(), line, rowsBelowTop};
    }

    bool operator==(const CodeScrollRequest &) const = default;
};
