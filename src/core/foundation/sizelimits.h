#pragma once

#include <QtGlobal>

/// The limits that bound the work of one review; each is defined here and nowhere else.
namespace SizeLimits {

/// The largest `git diff` output of one file shown with the review (5 MiB).
inline constexpr qint64 patch = 5'242'880;
/// The largest `git diff` output of one file loaded on the reader's request (32 MiB): its rows
/// and changed words take about 20 bytes of memory per patch byte, some 650 MB at this size.
/// Past it the file is seen whole in the explorer.
inline constexpr qint64 requestedPatch = 33'554'432;
/// The largest old or new text that is loaded and highlighted.
inline constexpr qint64 highlightableText = 1'500'000;
/// The combined size of all patches in one review document (8 MiB).
inline constexpr qint64 documentBudget = 33'554'432;

} // namespace SizeLimits
