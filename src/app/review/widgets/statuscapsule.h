#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QPropertyAnimation;

/// The one-line status over the review document: a translucent capsule at the top centre of its
/// parent, 48 points below the top edge, fading in and out. It follows its parent's size.
class StatusCapsule : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    static constexpr int topOffset = 48;
    static constexpr int fadeDuration = 180; // ms

    explicit StatusCapsule(QWidget *parent);

    /// Shows the text, or fades out for none.
    void setStatus(const std::optional<QString> &status);
    /// The text shown (kept while fading out).
    const QString &text() const { return m_text; }
    /// True while a status is set (also during the fade in).
    bool hasStatus() const { return m_hasStatus; }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reposition();

    QString m_text;
    bool m_hasStatus = false;
    qreal m_opacity = 0;
    QPropertyAnimation *m_fade = nullptr;
};
