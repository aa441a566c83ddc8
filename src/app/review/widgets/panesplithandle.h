#pragma once

#include <QWidget>

/// The divider between the old-version and new-version panes of the split layout: dragging it
/// reports the horizontal movement, a double-click asks for the even split. It never takes the
/// keyboard focus.
class PaneSplitHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleWidth = 10;
    static constexpr qreal minimumFraction = 0.15;
    static constexpr qreal maximumFraction = 0.85;
    static constexpr qreal evenFraction = 0.5;

    explicit PaneSplitHandle(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_dragging; }

    /// The fraction after dragging by `dx` points in a document area `width` wide, kept within the
    /// minimum and maximum; unchanged when the width is not positive.
    static qreal fractionAfterDrag(qreal fraction, qreal dx, qreal width);
    /// The old-version pane's width in an area `width` wide: the fraction of it, at least 200 and
    /// leaving at least 240 for the rest.
    static int leftPaneWidth(int width, qreal fraction);

    QSize sizeHint() const override { return {handleWidth, 100}; }

signals:
    /// The pointer moved `dx` points horizontally since the last report of this drag.
    void dragged(qreal dx);
    void doubleClicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovering = false;
    bool m_dragging = false;
    qreal m_lastX = 0;
};
