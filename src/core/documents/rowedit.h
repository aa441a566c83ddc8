#pragma once

/// One run of rows replaced in a text of rows: rows firstRow … firstRow + removedRows − 1
/// (1-based) of the old text became rows firstRow … firstRow + insertedRows − 1 of the new one;
/// the rows before are the same, the rows after are the same rows moved by
/// insertedRows − removedRows.
struct RowEdit {
    int firstRow = 1;
    int removedRows = 0;
    int insertedRows = 0;

    bool operator==(const RowEdit &) const = default;
};
