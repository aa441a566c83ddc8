#pragma once

#include <QtGlobal>

/// The limits that bound the work of one review; each is defined here and nowhere else.
namespace SizeLimits {

/// The largest `git diff` output accepted for one file (5 MiB).
inline constexpr qint64 patch = 5'242'880;
/// The largest old or new text that is loaded and highlighted.
inline constexpr qint64 highlightableText = 1'500'000;
/// The combined size of all patches in one review document (8 MiB).
inline constexpr qint64 documentBudget = 8'388'608;
/// The stored old texts read while a review's diff still runs, at most (8 MiB): as much as the
/// document's patches, so most reviews' whole, and a bounded guess for one too large to show whole.
inline constexpr qint64 objectReadAhead = documentBudget;
/// The largest version of an image file that is read to be shown as a picture (5 MiB).
inline constexpr qint64 image = 5'242'880;
/// The combined size of the image versions one review reads (64 MiB); later images show no picture.
inline constexpr qint64 imageBudget = 67'108'864;

} // namespace SizeLimits
