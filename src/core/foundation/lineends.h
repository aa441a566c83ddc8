#pragma once

#include <QList>
#include <QStringView>

/// Where the rows of a text end: the one definition of a line end in the application.
///
/// A row ends at LF; a CR right before the LF belongs to that terminator. Every other character
/// that some programs take for a line break — a lone CR, U+2028, U+2029, U+0085 — is part of its
/// row. The review document cuts Git's patches into rows at LF, and every per-row list (kinds,
/// line maps, gutter numbers, tints) follows those rows, so a view and its overlays count rows
/// the same way only if nothing else ends one.
namespace LineEnds {

/// Where one row lies in its text, in UTF-16 offsets.
struct Row {
    qsizetype start = 0;
    qsizetype length = 0;           // without the terminator
    qsizetype terminatorLength = 0; // 0 for the last row, 1 for LF, 2 for CR LF

    qsizetype end() const { return start + length; }
    /// Where the next row begins (the end of the text after the last row).
    qsizetype next() const { return start + length + terminatorLength; }

    bool operator==(const Row &) const = default;
};

/// The rows of the text: n LFs make n + 1 rows, so a text ending in a terminator has an empty
/// last row and the empty text has one empty row.
QList<Row> rows(QStringView text);

/// The number of rows, 1 + the number of LFs.
qsizetype rowCount(QStringView text);

/// The length of the terminator that begins at the offset: 2 for CR LF, 1 for LF, else 0.
int terminatorLength(QStringView text, qsizetype offset);

/// The text without the terminators at its start and its end (other whitespace is kept).
QStringView trimmed(QStringView text);

} // namespace LineEnds
