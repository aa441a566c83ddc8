#pragma once

/// A closed run of rows of a document or code view, numbered from 1: `first` and `last` both
/// belong to it. In a view of one file its rows are the file's lines, and a run of a file's lines
/// is one too.
struct RowRange {
    int first = 1;
    int last = 1;

    int count() const { return last - first + 1; }
    bool contains(int row) const { return row >= first && row <= last; }

    bool operator==(const RowRange &) const = default;
};
