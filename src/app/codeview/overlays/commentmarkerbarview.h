#pragma once

#include <QWidget>
#include <functional>

/// A thin teal bar at the left edge marking commented rows; clicking it shows the comment.
class CommentMarkerBarView : public QWidget {
public:
    explicit CommentMarkerBarView(QWidget *parent = nullptr);

    std::function<void()> onClick;
    bool isHovering() const { return m_isHovering; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isHovering = false;
};
