/*
 * Works out change jumps without keeping state: the caller passes the targets, the last anchor and
 * the top row, and applies the result. The targets must be in ascending order, because jumps
 * without a usable anchor find their place by binary search.
 */
#include "review/changes/changejumping.h"

#include <algorithm>

namespace ChangeJumping {

QString stillLoadingStatus()
{
    return QStringLiteral("Changes are still loading…");
}

Outcome jump(const QList<int> &targets, const std::optional<ChangeJumpAnchor> &anchor, int topDocumentLine,
             bool forward)
{
    if (targets.isEmpty())
        return {std::nullopt, std::nullopt, QStringLiteral("No changes to jump to.")};

    qsizetype index = -1;
    // The anchor counts only while its index still holds the same row; otherwise the visible
    // position decides.
    if (anchor && anchor->index >= 0 && anchor->index < targets.size()
        && targets.at(anchor->index) == anchor->row) {
        index = forward ? anchor->index + 1 : anchor->index - 1;
    } else {
        // A target exactly at the reference row is taken in neither direction.
        const int reference = topDocumentLine + referenceRowOffset;
        // With targets 10, 20, 30 and top row 14 the reference is 20: forward finds index 2 (row
        // 30), backward index 0 (row 10).
        if (forward) {
            index = std::upper_bound(targets.cbegin(), targets.cend(), reference) - targets.cbegin();
        } else {
            index = (std::lower_bound(targets.cbegin(), targets.cend(), reference) - targets.cbegin()) - 1;
        }
    }
    if (index < 0 || index >= targets.size())
        return {std::nullopt, std::nullopt,
                forward ? QStringLiteral("No changes below.") : QStringLiteral("No changes above.")};

    const int row = targets.at(index);
    // Row 20 scrolls to 17, while row 2 is held at 1. The status counts from 1.
    return {ChangeJumpAnchor{int(index), row, std::nullopt}, std::max(row - contextRowsAbove, 1),
            QStringLiteral("Change %1 of %2").arg(index + 1).arg(targets.size())};
}

std::optional<ChangeJumpAnchor> anchorAfterTopLineChange(const std::optional<ChangeJumpAnchor> &anchor,
                                                         int topDocumentLine)
{
    if (!anchor)
        return std::nullopt;
    // The first report is taken as it is, so a view that stops short of the requested row still
    // keeps its anchor.
    if (!anchor->parkedTopLine) {
        ChangeJumpAnchor parked = *anchor;
        parked.parkedTopLine = topDocumentLine;
        return parked;
    }
    if (*anchor->parkedTopLine != topDocumentLine)
        return std::nullopt;
    return anchor;
}

} // namespace ChangeJumping
