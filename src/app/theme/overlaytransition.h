#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QVariantAnimation;
class QWidget;

/// Shows and hides a floating overlay with an ease-in-out fade, optionally growing from slightly
/// smaller at its top edge. The owner keeps placing the overlay; this only decides how it comes
/// and goes. A widget carries one graphics effect, so the overlay's drop shadow is set aside while
/// the transition runs and put back once the overlay is fully shown.
class OverlayTransition : public QObject {
    Q_OBJECT

public:
    /// `startScale` below 1 makes the overlay grow from that size, anchored at its top centre.
    OverlayTransition(QWidget *overlay, int durationMs, qreal startScale = 1.0);
    ~OverlayTransition() override;

    /// Starts towards shown or hidden; a transition under way turns round from where it is.
    void setShown(bool shown);
    /// Where the overlay is heading: true from the moment it is asked to show until it is asked to hide.
    bool isShown() const { return m_shown; }
    /// How far in the overlay is, 0 (hidden) to 1 (shown).
    qreal progress() const { return m_progress; }
    /// How long a whole fade in or out takes.
    int durationMs() const { return m_duration; }

private:
    class Effect;

    void apply(qreal progress);
    void finish();
    void setAsideShadow();
    void restoreShadow();

    QPointer<QWidget> m_overlay;
    QVariantAnimation *m_animation = nullptr;
    Effect *m_effect = nullptr;
    int m_duration = 0;
    qreal m_startScale = 1.0;
    qreal m_progress = 0;
    bool m_shown = false;
    struct Shadow {
        QColor color;
        qreal blurRadius = 0;
        QPointF offset;
    };
    std::optional<Shadow> m_shadow;
};
