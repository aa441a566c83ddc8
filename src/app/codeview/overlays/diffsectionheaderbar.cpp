#include "codeview/overlays/diffsectionheaderbar.h"

#include "codeview/codetextarea.h"
#include "theme/contrast.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

namespace {

Palette::Color tintColor(DiffSectionHeaderModel::StatusTint tint)
{
    switch (tint) {
    case DiffSectionHeaderModel::StatusTint::green:
        return Palette::Color::green;
    case DiffSectionHeaderModel::StatusTint::red:
        return Palette::Color::red;
    case DiffSectionHeaderModel::StatusTint::purple:
        return Palette::Color::purple;
    case DiffSectionHeaderModel::StatusTint::orange:
        return Palette::Color::orange;
    case DiffSectionHeaderModel::StatusTint::blue:
        return Palette::Color::blue;
    }
    return Palette::Color::blue;
}

QFont uiFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

// A one-line label that gives up the middle of its text when it is too narrow, so that both
// ends of a long directory path stay readable.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, elided);
    }
};

// The status text on a capsule of its colour. Painted rather than styled: a style sheet on every
// bar makes each new bar take longer to show than a frame lasts.
class BadgeLabel : public QLabel {
public:
    explicit BadgeLabel(QWidget *parent)
        : QLabel(parent)
    {
        setContentsMargins(5, 1, 5, 1);
        setAlignment(Qt::AlignCenter);
    }
    void setTint(Palette::Color tint, Palette::Appearance appearance)
    {
        m_fill = DiffSectionHeaderBar::badgeFill(tint, appearance);
        setTextColor(this, Palette::textColor(tint, appearance));
    }
    static void setTextColor(QWidget *widget, const QColor &color)
    {
        QPalette palette = widget->palette();
        if (palette.color(QPalette::WindowText) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        widget->setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The capsule hugs the text, however tall the bar's layout makes the label.
        const qreal height = std::min<qreal>(this->height(), fontMetrics().height() + 2);
        const QRectF bounds(0, (this->height() - height) / 2, width(), height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
};

void setTextColor(QWidget *widget, const QColor &color)
{
    BadgeLabel::setTextColor(widget, color);
}

// A short label on a capsule of its own colour, or nothing without a label.
void showBadge(QLabel *label, const std::optional<QString> &text, Palette::Color tint,
               Palette::Appearance appearance)
{
    label->setVisible(text.has_value());
    if (!text)
        return;
    label->setText(*text);
    static_cast<BadgeLabel *>(label)->setTint(tint, appearance);
}

} // namespace

DiffSectionHeaderBar::DiffSectionHeaderBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(7);

    m_chevron = new QLabel(this);
    m_chevron->setFixedWidth(12);
    m_chevron->setAlignment(Qt::AlignCenter);
    m_fileName = new QLabel(this);
    m_fileName->setFont(uiFont(12, QFont::DemiBold));
    m_directory = new MiddleElidedLabel(this);
    m_directory->setFont(uiFont(11, QFont::Normal));
    m_directory->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_hidden = new QLabel(this);
    m_hidden->setFont(uiFont(10.5, QFont::Normal));
    QFont countFont = CodeTextArea::viewFont(10.5);
    countFont.setWeight(QFont::Medium);
    m_additions = new QLabel(this);
    m_additions->setFont(countFont);
    m_deletions = new QLabel(this);
    m_deletions->setFont(countFont);
    m_status = new BadgeLabel(this);
    m_status->setFont(uiFont(9.5, QFont::DemiBold));
    m_attention = new BadgeLabel(this);
    m_attention->setObjectName(QStringLiteral("attention-badge"));
    m_attention->setFont(uiFont(9.5, QFont::DemiBold));
    m_reviewed = new QCheckBox(QStringLiteral("Reviewed"), this);
    m_reviewed->setFont(uiFont(10.5, QFont::Normal));
    m_reviewed->setCursor(Qt::ArrowCursor);
    m_open = new QToolButton(this);
    m_open->setAutoRaise(true);
    m_open->setToolTip(QStringLiteral("Open file in Explorer"));
    m_open->setCursor(Qt::ArrowCursor);
    m_open->setObjectName(QStringLiteral("open-file-button"));
    m_openOpacity = new QGraphicsOpacityEffect(m_open);
    m_openOpacity->setOpacity(0.35);
    m_open->setGraphicsEffect(m_openOpacity);

    layout->addWidget(m_chevron);
    layout->addWidget(m_fileName);
    layout->addWidget(m_directory);
    // The flexible space: at least 6 points, all the room the texts do not need.
    layout->addSpacing(6);
    layout->addStretch(1);
    layout->addWidget(m_hidden);
    layout->addWidget(m_additions);
    layout->addWidget(m_deletions);
    // Badges keep their own height, so that they show as capsules rather than fill the bar.
    layout->addWidget(m_status, 0, Qt::AlignVCenter);
    layout->addWidget(m_attention, 0, Qt::AlignVCenter);
    layout->addWidget(m_reviewed);
    layout->addWidget(m_open);

    connect(m_reviewed, &QCheckBox::toggled, this, &DiffSectionHeaderBar::toggled);
    connect(m_open, &QToolButton::clicked, this, &DiffSectionHeaderBar::openRequested);
}

QColor DiffSectionHeaderBar::fill(Palette::Appearance appearance, bool hovering)
{
    const QColor background = Palette::color(Palette::Color::controlBackground, appearance, 1.0);
    return hovering
               ? Contrast::composited(Palette::color(Palette::Color::label, appearance, 0.035), background)
               : background;
}

QColor DiffSectionHeaderBar::badgeFill(Palette::Color tint, Palette::Appearance appearance)
{
    return Palette::color(tint, appearance, 0.13);
}

void DiffSectionHeaderBar::setModel(const DiffSectionHeaderModel &model)
{
    if (m_hasModel && model == m_model)
        return;
    m_model = model;
    m_hasModel = true;
    refresh();
}

void DiffSectionHeaderBar::refresh()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    const QColor tertiary = Palette::color(Palette::Color::tertiaryLabel, appearance);
    const DiffSectionHeaderModel &model = m_model;

    setObjectName(QStringLiteral("section-header-") + model.path);
    setAccessibleName(objectName());
    setToolTip((model.isCollapsed ? QStringLiteral("Expand %1") : QStringLiteral("Collapse %1"))
                   .arg(model.fileName));

    const QIcon chevron =
        Icons::icon(model.isCollapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                    secondary, 12, 2.5);
    m_chevron->setPixmap(chevron.isNull() ? QPixmap() : chevron.pixmap(12, 12));

    m_fileName->setText(model.fileName);
    setTextColor(m_fileName, Palette::color(Palette::Color::label, appearance));
    m_directory->setVisible(!model.directory.isEmpty());
    setTextColor(m_directory, tertiary);
    m_directory->setText(model.directory);
    m_directory->setToolTip(model.directory);

    m_hidden->setVisible(model.isCollapsed);
    m_hidden->setText(QStringLiteral("%1 lines hidden").arg(model.hiddenLineCount));
    setTextColor(m_hidden, secondary);
    m_additions->setVisible(!model.isCollapsed && model.additions >= 1);
    m_additions->setText(QStringLiteral("+%1").arg(model.additions));
    setTextColor(m_additions, Palette::textColor(Palette::Color::green, appearance));
    m_deletions->setVisible(!model.isCollapsed && model.deletions >= 1);
    m_deletions->setText(QStringLiteral("\u2212%1").arg(model.deletions));
    setTextColor(m_deletions, Palette::textColor(Palette::Color::red, appearance));

    showBadge(m_status, model.statusLabel, tintColor(model.statusTint), appearance);
    showBadge(m_attention, model.attentionLabel, Palette::Color::orange, appearance);

    {
        const QSignalBlocker blocker(m_reviewed);
        m_reviewed->setChecked(model.isCollapsed != model.isTogglePending);
    }
    m_reviewed->setToolTip(m_reviewed->isChecked() ? QStringLiteral("Mark as not reviewed and expand")
                                                   : QStringLiteral("Mark as reviewed and collapse"));
    m_reviewed->setObjectName(QStringLiteral("reviewed-checkbox-") + model.path);
    m_reviewed->setAccessibleName(m_reviewed->objectName());
    // A palette, not a style sheet: a style sheet would draw the box in the application's colours
    // rather than the bar's. The style fills the box with Base and outlines it with a darker
    // Window; in the dark both are lifted above the bar's own grey, or the box disappears in it.
    {
        const bool isDark = appearance == Palette::Appearance::dark;
        QPalette box = m_reviewed->palette();
        box.setColor(QPalette::WindowText, secondary);
        box.setColor(QPalette::Base, isDark ? QColor(64, 64, 68) : QColor(255, 255, 255));
        box.setColor(QPalette::Window, isDark ? QColor(122, 122, 128) : QColor(239, 239, 239));
        if (box != m_reviewed->palette())
            m_reviewed->setPalette(box);
    }

    m_open->setIcon(Icons::icon(QStringLiteral("arrow.up.forward"), secondary, 12, 2.5));
    if (m_open->icon().isNull())
        m_open->setText(QStringLiteral("\u2197"));
    update();
}

void DiffSectionHeaderBar::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    m_openOpacity->setOpacity(1.0);
    update();
    QWidget::enterEvent(event);
}

void DiffSectionHeaderBar::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    m_openOpacity->setOpacity(0.35);
    update();
    QWidget::leaveEvent(event);
}

void DiffSectionHeaderBar::mousePressEvent(QMouseEvent *event)
{
    // The bar consumes clicks so they never select the rows beneath it.
    event->accept();
}

void DiffSectionHeaderBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit toggled();
}

void DiffSectionHeaderBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_hasModel)
        refresh();
}

void DiffSectionHeaderBar::paintEvent(QPaintEvent *)
{
    // The antialiased rounded outline costs more to fill and stroke than all the bar's labels,
    // and the bar repaints with every scroll of the text under it; the bars in view share one
    // drawing per size and look.
    const Palette::Appearance appearance = Palette::appearance(palette());
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("cendry.headerbar:%1x%2:%3:%4:%5")
                            .arg(width())
                            .arg(height())
                            .arg(int(appearance))
                            .arg(m_isHovering)
                            .arg(ratio);
    QPixmap background;
    if (!QPixmapCache::find(key, &background)) {
        background = QPixmap((QSizeF(size()) * ratio).toSize());
        background.setDevicePixelRatio(ratio);
        background.fill(Qt::transparent);
        QPainter painter(&background);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(path, fill(appearance, m_isHovering));
        painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance, 0.55), 1));
        painter.drawPath(path);
        painter.end();
        QPixmapCache::insert(key, background);
    }
    QPainter(this).drawPixmap(0, 0, background);
}
