#pragma once

#include "documents/rowedit.h"

#include <QList>
#include <QStringView>
#include <optional>

/// Following a row of a text into a changed version of it: where the reader's line went when the
/// file shown changed on disk.
namespace LinePlace {

/// Where row `row` (1-based) of `before` is in `after`. Outside the changed rows it moves with the
/// rows around it; among them (several changes at once) it is found by its own text and the rows
/// that follow it, the match nearest to where it would be if the changed rows grew or shrank
/// evenly. A row that changed itself goes where the first of the few rows after it that can be
/// found puts it; none when none of them can, or the row was out of range.
std::optional<int> follow(QStringView before, QStringView after, int row);
/// The same for several rows, given the texts' RowEdit::between (so that long texts are compared
/// once).
QList<std::optional<int>> follow(QStringView before, QStringView after, const std::optional<RowEdit> &edit,
                                 const QList<int> &rows);

} // namespace LinePlace
