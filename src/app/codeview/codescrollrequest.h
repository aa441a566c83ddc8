#pragma once

#include <QUuid>

/// A one-shot request to bring a 1-based line (a row of the shown text) to the top of a code view.
/// Views execute each id once, so a fresh id scrolls again even to the same line.
struct CodeScrollRequest {
    QUuid id;
    int line = 1;

    /// A request with a fresh id.
    static CodeScrollRequest make(int line) { return {QUuid::createUuid(), line}; }

    bool operator==(const CodeScrollRequest &) const = default;
};
