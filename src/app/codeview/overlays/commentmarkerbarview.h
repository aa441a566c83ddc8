#pragma once

#include <QWidget>

/// A thin teal bar at the left edge marking commented rows; clicking it shows the comment.
class CommentMarkerBarView : public QWidget {
    Q_OBJECT

public:
    explicit CommentMarkerBarView(QWidget *parent = nullptr);

    bool isHovering() const { return m_isHovering; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isHovering = false;
};
