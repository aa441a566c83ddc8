#pragma once

#include "documents/sidebysidedocument.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

/// Where the reader is, in terms that outlive the document it was read in: a file and a line of
/// it. A refresh captures the place in the old document and finds it again in the new one, so
/// the same line (or the nearest one that still exists) stays at the top.
struct ReadingPlace {
    QString path;               // the file whose section holds the row
    int rowOffset = 0;          // rows below the file's header row
    std::optional<int> newLine; // the new-file line the row shows, if any
    std::optional<int> oldLine; // otherwise the old-file line it shows, if any
    QStringList texts;          // the row's text and the next few rows' of its file, to find it by
    QStringList followingPaths; // the files after it, nearest first: where to go if it is gone
    QStringList precedingPaths; // the files before it, nearest first

    /// The place of a row; absent outside every section.
    static std::optional<ReadingPlace> capture(const SideBySideDocument &document, int row);

    /// How many rows, the place's own included, are remembered to find it again by their text.
    static constexpr int rememberedRows = 5;

    /// The row of the document showing the place: the row of the same file that reads like it
    /// (lines inserted or removed above it move it), else the nearest line of that file still shown, else the
    /// header of the nearest file still there (after it first), else the first file. Absent for a document
    /// without files.
    std::optional<int> row(const SideBySideDocument &document) const;
    /// As row(), but only within the same file; absent when the file is gone.
    std::optional<int> rowInSameFile(const SideBySideDocument &document) const;

    /// A range of rows of the old document in the new one, both ends within the same file.
    static std::optional<RowRange> mapRows(const SideBySideDocument &from, const SideBySideDocument &to,
                                           RowRange rows);

    bool operator==(const ReadingPlace &) const = default;
};
