#pragma once

#include "documents/sidebysidedocument.h"

#include <QList>

/// The changed words of one row of a diff document: stretches of the row's text, in UTF-16
/// offsets from the row's start, that the view marks with a stronger tint of the row's colour.
struct CodeChangedWords {
    int row = 0; // 1-based
    QList<SideBySideDocument::ChangeRange> ranges;

    bool operator==(const CodeChangedWords &) const = default;
};
