#pragma once

#include <QString>

/// One place where a symbol is used, as reported by the TypeScript service; 1-based.
struct TSReference {
    QString file; // absolute path
    int line = 1;
    int offset = 1;
    QString lineText;          // the line without leading and trailing spaces and tabs; may be empty
    bool isDefinition = false; // the place is the symbol's own definition

    bool operator==(const TSReference &) const = default;
};
