#pragma once

#include "documents/sidebysidedocument.h"
#include "theme/palette.h"

#include <QColor>
#include <QList>
#include <optional>

/// The tints code is drawn on, in each appearance: of diff rows by their kind, of the changed words
/// of added and deleted rows, of commented and focused rows; and all the opaque backgrounds they
/// make, on which every syntax colour must read.
namespace CodeTints {

/// The tint of a diff row of the kind (translucent), or nothing for rows without one.
std::optional<QColor> row(SideBySideDocument::RowKind kind, Palette::Appearance appearance);
/// The tint behind the changed words of an added or deleted row, over that row's tint; opaque.
QColor changedWords(SideBySideDocument::RowKind kind, Palette::Appearance appearance);
/// The tint of commented rows (translucent).
QColor comment(Palette::Appearance appearance);
/// The tint of the focused rows (translucent).
QColor focus(Palette::Appearance appearance);

/// Every background code is drawn on, opaque: the text background, added and deleted rows and their
/// changed words, commented rows and the focused rows. The text background comes first.
QList<QColor> codeBackgrounds(Palette::Appearance appearance);

} // namespace CodeTints
