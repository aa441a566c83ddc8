#pragma once

#include <QStringView>
#include <optional>

/// One run of rows replaced in a text of rows: rows firstRow … firstRow + removedRows − 1
/// (1-based) of the old text became rows firstRow … firstRow + insertedRows − 1 of the new one;
/// the rows before are the same, the rows after are the same rows moved by
/// insertedRows − removedRows.
struct RowEdit {
    int firstRow = 1;
    int removedRows = 0;
    int insertedRows = 0;

    /// The one run of rows, as few as can be, that turns `before` into `after` (rows as LineEnds
    /// counts them, each with its terminator); none when the texts are the same. The run always
    /// removes and inserts a row at least, taking in an unchanged neighbour where the texts differ
    /// only by rows added or taken away.
    static std::optional<RowEdit> between(QStringView before, QStringView after);

    bool operator==(const RowEdit &) const = default;
};
