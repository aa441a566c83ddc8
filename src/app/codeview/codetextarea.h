#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <functional>

class StyledTextApplier;

/// The code view's text widget: read-only, selectable, never wrapping. Routes Ctrl-clicks and
/// plain single clicks to handlers before the normal selection handling, paints row tints
/// across the full width, and lets the styled text reach the blocks that come into view.
///
/// Geometry: the view scrolls by whole rows, so the vertical scroll-bar value is the number of
/// rows above the visible area. `clipOriginY()` expresses that position the way the overlays
/// need it: a row r begins at y = margin + rowHeight × (r − 1) − clipOriginY() in the
/// coordinates of the view's frame (and of the container, which the view fills).
class ClickRoutingTextView : public QPlainTextEdit {
public:
    /// Text-container inset on every side, in pixels.
    static constexpr int textInset = 8;

    explicit ClickRoutingTextView(QWidget *parent = nullptr);

    /// Handlers of a document position; true consumes the click.
    std::function<bool(int position)> onCommandClick;
    std::function<bool(int position)> onPlainClick;

    void setStyledTextApplier(StyledTextApplier *applier) { m_applier = applier; }

    /// Left and top content insets (the gutter's width, the owner's top inset).
    void setContentInsets(int left, int top);
    int leftInset() const { return viewportMargins().left(); }
    int topInset() const { return viewportMargins().top(); }

    /// Height of one row, as laid out.
    qreal rowHeight() const;
    /// The vertical scroll position in points (−topInset at the very top).
    qreal clipOriginY() const;
    /// Width of the visible text area.
    int clipWidth() const { return viewport()->width(); }

    /// The top of the row of the block, in this widget's frame coordinates.
    qreal rowTop(int blockNumber) const;
    /// The rectangle of the document range [from, to) in this widget's frame coordinates.
    QRectF rangeRect(int from, int to) const;
    /// The first and last block visible in the viewport.
    std::pair<int, int> visibleBlockRange() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StyledTextApplier *m_applier = nullptr;
    QElapsedTimer m_lastDoubleClick;
};
