#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>

/// A column of the side-by-side document and the code view that shows it. The left column holds
/// the old version of the split layout; the right one its new version, or every row of the
/// unified layout (whose left column has no text, only the rows' kinds and old line numbers).
enum class Side : quint8 { left, right };

/// Both sides, left first: the order of every per-side array.
inline constexpr std::array<Side, 2> bothSides{Side::left, Side::right};

/// The position of the side's element in a per-side `std::array`.
constexpr std::size_t sideIndex(Side side)
{
    return std::size_t(side);
}
