#pragma once

#include "codeview/codescrollrequest.h"
#include "documents/rowrange.h"
#include "documents/sidebysidedocument.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

class CodeTextArea;
class ScrollSyncGroup;

/// Everything of a code view that follows its scroll position: it notices every change of the
/// position or of the visible size, mirrors the vertical position to the views of its sync group,
/// reports the first visible row and the composer anchor once per turn of the event loop, and
/// executes the scrolls its owner asks for (scroll requests, a focused range, a find match).
class CodeViewportTracker : public QObject {
    Q_OBJECT

public:
    explicit CodeViewportTracker(CodeTextArea *textArea, QObject *parent = nullptr);

    /// Registers the text area with the group (once; a live view keeps its first group).
    void joinSyncGroup(ScrollSyncGroup *group);
    /// The rows the inline composer is anchored to; a change is reported in the next pass.
    void setComposerAnchorLines(const std::optional<RowRange> &lines);
    /// The row kinds of the shown text: a scroll to a row under a file header leaves room for it.
    void setRowKinds(const QList<SideBySideDocument::RowKind> &rowKinds) { m_rowKinds = rowKinds; }

    /// A new text: the first visible row is reported afresh and a scroll still waiting for rows
    /// of the old text is dropped.
    void textReplaced();
    /// Executes the request once per id.
    void handleScrollRequest(const std::optional<CodeScrollRequest> &request);
    /// Scrolls the row into view with 90 points above and below it, if it is not already.
    void scrollToLine(int row);
    /// Scrolls the text range [from, to) into view: its row as scrollToLine does, and sideways
    /// so that the range shows with some room beside it, unless it shows already. `covered` (in
    /// the viewport's coordinates) is a part of the view that something floats over: the range
    /// is moved out from under it where there is room.
    void scrollToRange(qsizetype from, qsizetype to, const std::optional<QRect> &covered = std::nullopt);
    /// Brings the row to the top (below a sticky file header for rows inside a file) and moves
    /// the text cursor there, so that keyboard scrolling goes on from it.
    void scrollLineToTop(int row);
    /// Shows the row exactly `rowsBelowTop` rows below the first visible one (as near as the
    /// text's ends allow), leaving the horizontal position alone.
    void keepLineAt(int row, int rowsBelowTop);
    void scrollToTopLeft();

    /// Queues one viewport pass for this turn of the event loop.
    void schedulePass();

    std::optional<int> lastEmittedTopLine() const { return m_lastEmittedTopLine; }
    /// The rectangle of the rows' characters (the last row's terminator excluded) in the
    /// coordinates of the text area's frame; none for an empty row or rows outside the text.
    std::optional<QRectF> boundingRect(RowRange lines) const;

signals:
    /// The scroll position or the visible size changed.
    void scrolled();
    void firstVisibleLineChanged(int row);
    void composerAnchorChanged(const std::optional<QRectF> &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scrollPositionChanged();
    void runPass();
    void emitFirstVisibleLineIfChanged();
    void reportComposerAnchor();

    QPointer<CodeTextArea> m_textArea;
    QPointer<ScrollSyncGroup> m_syncGroup;
    QList<SideBySideDocument::RowKind> m_rowKinds;
    int m_observedTop = -1; // vertical position the last change was handled for
    std::optional<QUuid> m_handledScrollRequestID;
    std::optional<int> m_lastEmittedTopLine;
    bool m_passPending = false;
    bool m_pendingInitialXReset = false;
    std::optional<RowRange> m_composerAnchorLines;
    std::optional<QRectF> m_lastReportedAnchorRect;
};
