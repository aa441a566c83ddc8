/*
 * Runs one progress value between 0 and 1 and draws the overlay from it. setShown() picks the
 * direction, swaps the overlay's shadow for the fading effect and starts the animation; its values
 * pass through apply() to the effect, and finish() hides the overlay if it was leaving and puts
 * the shadow back.
 */
#include "theme/overlaytransition.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

/// Draws the overlay faded and scaled about its top centre.
class OverlayTransition::Effect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setState(qreal opacity, qreal scale)
    {
        m_opacity = opacity;
        m_scale = scale;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        if (m_scale != 1.0) {
            const QRectF bounds = boundingRect();
            // Scaling about this point keeps the top edge still: at scale 0.9 an overlay 200 wide
            // moves in by 10 on both sides.
            const QPointF anchor(bounds.center().x(), bounds.top());
            painter->translate(anchor);
            painter->scale(m_scale, m_scale);
            painter->translate(-anchor);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
};

OverlayTransition::OverlayTransition(QWidget *overlay, int durationMs, qreal startScale)
    : QObject(overlay)
    , m_overlay(overlay)
    , m_animation(new QVariantAnimation(this))
    , m_duration(std::max(1, durationMs))
    , m_startScale(startScale)
{
    m_shown = !overlay->isHidden();
    m_progress = m_shown ? 1 : 0;
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { apply(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &OverlayTransition::finish);
}

OverlayTransition::~OverlayTransition() = default;

void OverlayTransition::setShown(bool shown)
{
    if (!m_overlay)
        return;
    // Nothing to do when already on the way there or already there. If other code has shown or
    // hidden the overlay meanwhile, the call goes on and corrects it.
    if (shown == m_shown
        && (m_animation->state() == QAbstractAnimation::Running || m_overlay->isHidden() != shown))
        return;
    m_shown = shown;
    // stop() does not emit finished(), so finish() is not run and m_progress stays where the
    // transition was interrupted.
    m_animation->stop();
    if (!shown && m_overlay->isHidden()) {
        m_progress = 0;
        restoreShadow();
        return;
    }
    if (shown && m_overlay->isHidden()) {
        m_progress = 0;
        setAsideShadow();
        // Set before show(), so the first frame is fully transparent instead of flashing the
        // finished overlay.
        apply(0);
        m_overlay->show();
        m_overlay->raise();
    } else {
        setAsideShadow();
        apply(m_progress);
    }
    const qreal target = shown ? 1 : 0;
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    // A transition turned round halfway takes half the time back.
    m_animation->setDuration(std::max(1, int(m_duration * std::abs(target - m_progress))));
    m_animation->start();
}

void OverlayTransition::apply(qreal progress)
{
    m_progress = progress;
    // The scale runs in step with the opacity: from a start scale of 0.9, progress 0.5 gives 0.95.
    if (m_effect)
        m_effect->setState(progress, m_startScale + (1 - m_startScale) * progress);
}

void OverlayTransition::finish()
{
    if (!m_overlay)
        return;
    if (!m_shown)
        m_overlay->hide();
    restoreShadow();
}

void OverlayTransition::setAsideShadow()
{
    // The effect is still in place when a transition turns round.
    if (m_effect)
        return;
    // Copied by value because the shadow object does not survive the swap below.
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(m_overlay->graphicsEffect()))
        m_shadow = Shadow{shadow->color(), shadow->blurRadius(), shadow->offset()};
    m_effect = new Effect(m_overlay);
    m_overlay->setGraphicsEffect(m_effect); // deletes the shadow
}

void OverlayTransition::restoreShadow()
{
    if (!m_effect)
        return;
    // Cleared first: the overlay owns the effect and deletes it below, and apply() must not reach
    // a dangling pointer.
    m_effect = nullptr;
    if (m_shadow) {
        auto *shadow = new QGraphicsDropShadowEffect(m_overlay);
        shadow->setColor(m_shadow->color);
        shadow->setBlurRadius(m_shadow->blurRadius);
        shadow->setOffset(m_shadow->offset);
        m_overlay->setGraphicsEffect(shadow); // deletes the transition's effect
    } else {
        m_overlay->setGraphicsEffect(nullptr);
    }
}
