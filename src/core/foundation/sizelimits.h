#pragma once

#include <QtGlobal>

/// The limits that bound the work of one review; each is defined here and nowhere else.
namespace SizeLimits {

/// The largest `git diff` output of one file shown with the review (5 MiB).
inline constexpr qint64 patch = 5'242'880;
/// The largest `git diff` output of one file loaded on the reader's request (32 MiB). Past the
/// text limit it is not highlighted, and its rows take about 7 bytes of memory per patch byte
/// (a 31 MB patch: 255 MB resident, 290 MB at the peak); past this limit the explorer shows the
/// file whole instead.
inline constexpr qint64 requestedPatch = 33'554'432;
/// The largest old or new text that is loaded and highlighted.
inline constexpr qint64 highlightableText = 1'500'000;
/// The combined size of all patches in one review document (32 MiB): what a refactor of 10,000
/// files or more brings. With their texts, changed words and styling the application holds
/// about 15 bytes per patch byte (10,000 files, 20 MiB of patches: 290 MiB resident), some
/// 500 MB at the budget; files past it wait for "Load All".
inline constexpr qint64 documentBudget = 33'554'432;
/// The combined size of the texts a review round store keeps for later diffs (8 MiB): a file
/// written at every hand-over stays small.
inline constexpr qint64 roundTexts = 8'388'608;
/// The stored old texts read while a review's diff still runs, at most: as much as the document's
/// patches, so most reviews' whole, and a bounded guess for one too large to show whole.
inline constexpr qint64 objectReadAhead = documentBudget;
/// The largest version of an image file that is read to be shown as a picture (5 MiB).
inline constexpr qint64 image = 5'242'880;
/// The combined size of the image versions one review reads (64 MiB); later images show no picture.
inline constexpr qint64 imageBudget = 67'108'864;

} // namespace SizeLimits
