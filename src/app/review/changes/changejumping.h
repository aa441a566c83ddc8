#pragma once

#include <QList>
#include <QString>
#include <optional>

/// Where the last change jump landed.
struct ChangeJumpAnchor {
    int index = 0;                    // position in the list of jump targets
    int row = 0;                      // the target row at that position
    std::optional<int> parkedTopLine; // the first visible row reported after the jump

    bool operator==(const ChangeJumpAnchor &) const = default;
};

/// Moving from change to change in the review document: which target comes next, where to scroll
/// and what to tell the user. Pure functions of the targets, the anchor and the visible position.
namespace ChangeJumping {

/// Rows below the top of the view that still count as "at the top" when there is no anchor.
inline constexpr int referenceRowOffset = 6;
/// Rows of context kept above a change the view jumps to.
inline constexpr int contextRowsAbove = 3;

/// What one jump does.
struct Outcome {
    std::optional<ChangeJumpAnchor> anchor; // the new anchor; absent: keep the current one
    std::optional<int> scrollRow;           // the row to bring to the top; absent: do not scroll
    QString status;                         // the status line to show (always auto-clearing)

    bool operator==(const Outcome &) const = default;
};

/// The status shown when there is no document yet.
QString stillLoadingStatus();

/// The jump from the anchor (when it still matches the targets) or from the visible position.
Outcome jump(const QList<int> &targets, const std::optional<ChangeJumpAnchor> &anchor, int topDocumentLine,
             bool forward);

/// The anchor after the view reports its first visible row: the first report after a jump parks
/// the anchor there; any other row means the user scrolled away, and the anchor is dropped.
std::optional<ChangeJumpAnchor> anchorAfterTopLineChange(const std::optional<ChangeJumpAnchor> &anchor,
                                                         int topDocumentLine);

} // namespace ChangeJumping
