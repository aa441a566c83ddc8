#pragma once

#include <QString>

/// One definition target reported by the TypeScript service; lines and offsets are 1-based.
struct TSFileSpan {
    QString file;    // absolute path as the service reports it
    int line = 1;    // start line
    int offset = 1;  // start column (character offset)
    int endLine = 1; // equal to `line` when the service gives no end

    bool operator==(const TSFileSpan &) const = default;
};
