#pragma once

#include <QToolButton>

/// The round floating "add comment" button beside a code view's selection; it draws itself in the
/// colours of the appearance its palette is in.
class CommentButton : public QToolButton {
public:
    explicit CommentButton(QWidget *parent = nullptr);

    /// The colour of the round background.
    QColor background() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
};
