#include "codeview/overlays/diffsectionheaderbar.h"

#include "codeview/codetextarea.h"
#include "theme/contrast.h"
#include "theme/focusring.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>
#include <type_traits>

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

// The style's own focus marks on the bar's two controls are too faint to find (a pale box behind
// the label, a thin frame): they are drawn without them, and the bar rings them instead.
template <typename Control, typename Option> class WithoutFocusMark : public Control {
public:
    using Control::Control;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        Option option;
        this->initStyleOption(&option);
        option.state &= ~QStyle::State_HasFocus;
        if constexpr (std::is_same_v<Option, QStyleOptionToolButton>)
            painter.drawComplexControl(QStyle::CC_ToolButton, option);
        else
            painter.drawControl(QStyle::CE_CheckBox, option);
    }
};

using ReviewedBox = WithoutFocusMark<QCheckBox, QStyleOptionButton>;
using OpenButton = WithoutFocusMark<QToolButton, QStyleOptionToolButton>;

QFont uiFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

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

// The file name in semibold with its directory dimmed after it. When the room is short, the
// directory gives way first, its middle elided (so that both ends of the path stay readable) and
// then left out; after it the name loses its middle, keeping its start and its extension.
class DiffSectionHeaderBar::Title : public QWidget {
public:
    static constexpr int gap = 7;
    static constexpr qsizetype minimumDirectoryCharacters = 4;

    struct Fit {
        QString fileName;
        QString directory;
        QRect fileNameRect;
        QRect directoryRect;
    };

    explicit Title(QWidget *parent)
        : QWidget(parent)
        , m_nameFont(uiFont(12, QFont::DemiBold))
        , m_directoryFont(uiFont(11, QFont::Normal))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // With a rename, its "old → new" stands in the name's place, and no directory is shown.
    void setTexts(const QString &fileName, const QString &directory, const QString &path,
                  const QString &renameText = QString())
    {
        const QString name = renameText.isEmpty() ? fileName : renameText;
        const QString folder = renameText.isEmpty() ? directory : QString();
        if (name == m_fileName && folder == m_directory && path == m_path)
            return;
        m_fileName = name;
        m_directory = folder;
        m_path = renameText.isEmpty() ? path : renameText;
        updateGeometry();
        refreshToolTip();
        update();
    }

    void setDirectoryColor(const QColor &color)
    {
        if (color == m_directoryColor)
            return;
        m_directoryColor = color;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics name(m_nameFont);
        int width = name.horizontalAdvance(m_fileName);
        if (!m_directory.isEmpty())
            width += gap + QFontMetrics(m_directoryFont).horizontalAdvance(m_directory);
        return {width, textHeight()};
    }

    // Room for a few characters of the name around the ellipsis.
    QSize minimumSizeHint() const override
    {
        const QFontMetrics name(m_nameFont);
        const int few = name.horizontalAdvance(QStringLiteral("…")) + 4 * name.averageCharWidth();
        return {std::min(name.horizontalAdvance(m_fileName), few), textHeight()};
    }

    Fit fit() const
    {
        const QFontMetrics name(m_nameFont);
        const QFontMetrics directory(m_directoryFont);
        const int room = contentsRect().width();
        const int nameWidth = name.horizontalAdvance(m_fileName);
        Fit fit;
        fit.fileName = m_fileName;
        if (!m_directory.isEmpty() && nameWidth + gap < room) {
            const QString elided = directory.elidedText(m_directory, Qt::ElideMiddle, room - nameWidth - gap);
            // A character or two around the ellipsis says nothing about where the file is.
            if (elided == m_directory || elided.size() - 1 >= minimumDirectoryCharacters)
                fit.directory = elided;
        }
        if (nameWidth > room)
            fit.fileName = name.elidedText(m_fileName, Qt::ElideMiddle, room);

        // One baseline for both, the pair centred in the bar.
        const QRect area = contentsRect();
        const int baseline = area.top() + (area.height() + name.ascent() - name.descent()) / 2;
        const int shownName = name.horizontalAdvance(fit.fileName);
        if (!fit.fileName.isEmpty())
            fit.fileNameRect = QRect(area.left(), baseline - name.ascent(), shownName, name.height());
        if (!fit.directory.isEmpty())
            fit.directoryRect = QRect(area.left() + shownName + gap, baseline - directory.ascent(),
                                      directory.horizontalAdvance(fit.directory), directory.height());
        return fit;
    }

protected:
    void resizeEvent(QResizeEvent *) override { refreshToolTip(); }

    void paintEvent(QPaintEvent *) override
    {
        const Fit shown = fit();
        QPainter painter(this);
        const QFontMetrics name(m_nameFont);
        painter.setFont(m_nameFont);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(shown.fileNameRect.left(), shown.fileNameRect.top() + name.ascent()),
                         shown.fileName);
        if (shown.directory.isEmpty())
            return;
        painter.setFont(m_directoryFont);
        painter.setPen(m_directoryColor);
        painter.drawText(QPoint(shown.directoryRect.left(),
                                shown.directoryRect.top() + QFontMetrics(m_directoryFont).ascent()),
                         shown.directory);
    }

private:
    int textHeight() const
    {
        return std::max(QFontMetrics(m_nameFont).height(), QFontMetrics(m_directoryFont).height());
    }

    // What was elided can be read whole in the tooltip; otherwise the bar's own tooltip shows.
    void refreshToolTip()
    {
        const Fit shown = fit();
        const bool elided = shown.fileName != m_fileName || shown.directory != m_directory;
        setToolTip(elided ? m_path : QString());
    }

    QFont m_nameFont;
    QFont m_directoryFont;
    QString m_fileName;
    QString m_directory;
    QString m_path;
    QColor m_directoryColor;
};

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
    m_title = new Title(this);
    m_title->setObjectName(QStringLiteral("section-title"));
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
    m_marks = new QLabel(this);
    m_marks->setObjectName(QStringLiteral("change-marks"));
    m_marks->setFont(uiFont(9.5, QFont::Normal));
    m_skim = new BadgeLabel(this);
    m_skim->setObjectName(QStringLiteral("skim-badge"));
    m_skim->setFont(uiFont(9.5, QFont::DemiBold));
    m_binary = new BadgeLabel(this);
    m_binary->setObjectName(QStringLiteral("binary-badge"));
    m_binary->setFont(uiFont(9.5, QFont::DemiBold));
    m_reviewed = new ReviewedBox(QStringLiteral("Reviewed"), this);
    m_reviewed->setFont(uiFont(10.5, QFont::Normal));
    m_reviewed->setCursor(Qt::ArrowCursor);
    m_open = new OpenButton(this);
    m_open->setAutoRaise(true);
    m_open->setToolTip(QStringLiteral("Open file in Explorer"));
    m_open->setCursor(Qt::ArrowCursor);
    m_open->setObjectName(QStringLiteral("open-file-button"));
    m_openOpacity = new QGraphicsOpacityEffect(m_open);
    m_openOpacity->setOpacity(0.35);
    m_open->setGraphicsEffect(m_openOpacity);
    m_reviewed->installEventFilter(this);
    m_open->installEventFilter(this);
    // Return or Enter presses a focused button, as Space does.
    const auto loadButton = [this](const QString &text, const QString &name, const QString &tip) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setFont(uiFont(10.5, QFont::Medium));
        button->setCursor(Qt::ArrowCursor);
        button->setAutoDefault(true);
        button->hide();
        return button;
    };
    m_load = loadButton(QStringLiteral("Load Diff"), QStringLiteral("load-diff-button"),
                        QStringLiteral("The review’s size limits left this file out: load its diff here"));
    m_loadAll = loadButton(QStringLiteral("Load All"), QStringLiteral("load-all-button"),
                           QStringLiteral("Load every file the review’s size limits left out"));
    // The file's menu, also on a right click anywhere on the bar.
    auto *menu = new QMenu(this);
    m_wholeFile = menu->addAction(QStringLiteral("Show Whole File"));
    m_wholeFile->setCheckable(true);
    connect(m_wholeFile, &QAction::triggered, this, &DiffSectionHeaderBar::wholeFileRequested);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("section-menu-button"));
    m_menuButton->setAccessibleName(QStringLiteral("File Menu"));
    m_menuButton->setToolTip(QStringLiteral("More for this file"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setCursor(Qt::ArrowCursor);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(menu);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));

    // The container gives the bar its width; the bar fits itself into it rather than grow.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_chevron);
    // The title takes all the room the controls do not need, at least 6 points more than its text.
    layout->addWidget(m_title, 1);
    layout->addSpacing(6);
    layout->addWidget(m_hidden);
    layout->addWidget(m_additions);
    layout->addWidget(m_deletions);
    layout->addWidget(m_marks);
    // Badges keep their own height, so that they show as capsules rather than fill the bar.
    layout->addWidget(m_status, 0, Qt::AlignVCenter);
    layout->addWidget(m_attention, 0, Qt::AlignVCenter);
    layout->addWidget(m_skim, 0, Qt::AlignVCenter);
    layout->addWidget(m_binary, 0, Qt::AlignVCenter);
    layout->addWidget(m_load);
    layout->addWidget(m_loadAll);
    layout->addWidget(m_reviewed);
    layout->addWidget(m_menuButton);
    layout->addWidget(m_open);

    // The controls keep their whole size; only the title gives way to a narrow bar.
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_chevron, m_hidden, m_additions, m_deletions, m_marks, m_status, m_attention, m_skim, m_binary,
             m_load, m_loadAll, m_reviewed, m_open, m_menuButton})
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());

    // Ticking the box of a file collapsed only for skimming marks it reviewed and keeps it closed.
    connect(m_reviewed, &QCheckBox::toggled, this, [this] {
        if (m_model.isFolded)
            emit reviewToggled();
        else
            emit toggled();
    });
    connect(m_open, &QToolButton::clicked, this, &DiffSectionHeaderBar::openRequested);
    connect(m_load, &QPushButton::clicked, this, [this] { emit loadRequested(false); });
    connect(m_loadAll, &QPushButton::clicked, this, [this] { emit loadRequested(true); });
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
    // A file with only whitespace changes has no rows to show either way.
    const bool showsCollapsed = model.isCollapsed || (model.isWhitespaceOnly && !model.showsWholeFile);
    if (model.isWhitespaceOnly)
        setToolTip(QStringLiteral("Only whitespace changed in %1").arg(model.fileName));
    else
        setToolTip((model.isCollapsed ? QStringLiteral("Expand %1") : QStringLiteral("Collapse %1"))
                       .arg(model.fileName));

    const QIcon chevron =
        Icons::icon(showsCollapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                    secondary, 12, 2.5);
    m_chevron->setPixmap(chevron.isNull() ? QPixmap() : chevron.pixmap(12, 12));

    m_title->setTexts(model.fileName, model.directory, model.path, model.renameText);
    setTextColor(m_title, Palette::color(Palette::Color::label, appearance));
    m_title->setDirectoryColor(tertiary);

    m_hidden->setText(model.isWhitespaceOnly ? QStringLiteral("Whitespace only")
                                             : QStringLiteral("%1 lines hidden").arg(model.hiddenLineCount));
    setTextColor(m_hidden, secondary);
    m_additions->setText(QStringLiteral("+%1").arg(model.additions));
    setTextColor(m_additions, Palette::textColor(Palette::Color::green, appearance));
    m_deletions->setText(QStringLiteral("\u2212%1").arg(model.deletions));
    setTextColor(m_deletions, Palette::textColor(Palette::Color::red, appearance));

    showBadge(m_status, model.statusLabel, tintColor(model.statusTint), appearance);
    showBadge(m_attention, model.attentionLabel, Palette::Color::orange, appearance);
    m_marks->setText(model.changeMarks.join(QStringLiteral(" · ")));
    m_marks->setToolTip(model.changeMarks.isEmpty() ? QString()
                                                    : QStringLiteral("Where this file\u2019s changes are: %1")
                                                          .arg(model.changeMarks.join(QStringLiteral(", "))));
    setTextColor(m_marks, secondary);
    showBadge(m_skim, model.skimLabel, Palette::Color::teal, appearance);
    showBadge(m_binary, model.binaryLabel, Palette::Color::label, appearance);

    {
        const QSignalBlocker blocker(m_reviewed);
        m_reviewed->setChecked(!model.isFolded && model.isCollapsed != model.isTogglePending);
    }
    m_reviewed->setToolTip(model.isFolded            ? QStringLiteral("Mark as reviewed")
                           : m_reviewed->isChecked() ? QStringLiteral("Mark as not reviewed and expand")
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

    m_wholeFile->setChecked(model.showsWholeFile);
    m_wholeFile->setEnabled(model.canShowWholeFile);
    m_menuButton->setIcon(Icons::icon(QStringLiteral("ellipsis"), secondary, 12, 2.5));
    if (m_menuButton->icon().isNull())
        m_menuButton->setText(QStringLiteral("\u22EF"));
    m_open->setIcon(Icons::icon(QStringLiteral("arrow.up.forward"), secondary, 12, 2.5));
    if (m_open->icon().isNull())
        m_open->setText(QStringLiteral("\u2197"));
    fitToWidth();
    update();
}

void DiffSectionHeaderBar::fitToWidth()
{
    if (!m_hasModel)
        return;
    const DiffSectionHeaderModel &model = m_model;
    m_hidden->setVisible(model.isCollapsed || model.isWhitespaceOnly);
    m_additions->setVisible(!model.isCollapsed && model.additions >= 1);
    m_deletions->setVisible(!model.isCollapsed && model.deletions >= 1);
    m_status->setVisible(model.statusLabel.has_value());
    m_attention->setVisible(model.attentionLabel.has_value());
    m_skim->setVisible(model.skimLabel.has_value());
    m_marks->setVisible(!model.changeMarks.isEmpty());
    m_binary->setVisible(model.binaryLabel.has_value());
    m_load->setVisible(model.isDeferred);
    m_loadAll->setVisible(model.isDeferred);
    m_open->show();
    m_menuButton->show();
    m_title->show();
    // Where even the title's few characters and the controls do not fit, the counts go first,
    // then the badges, then the open button and the title (the bar's tooltip still names the
    // file): the "Reviewed" box stays whole.
    const std::initializer_list<std::initializer_list<QWidget *>> givingWay = {{m_additions, m_deletions},
                                                                               {m_hidden},
                                                                               {m_marks},
                                                                               {m_binary},
                                                                               {m_skim},
                                                                               {m_attention},
                                                                               {m_status},
                                                                               {m_loadAll},
                                                                               {m_open},
                                                                               {m_menuButton},
                                                                               {m_title}};
    for (const std::initializer_list<QWidget *> &controls : givingWay) {
        layout()->invalidate();
        if (layout()->minimumSize().width() <= width())
            break;
        for (QWidget *control : controls)
            control->hide();
    }
    layout()->activate();
}

void DiffSectionHeaderBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

QString DiffSectionHeaderBar::shownFileName() const
{
    return m_title->isHidden() ? QString() : m_title->fit().fileName;
}

QString DiffSectionHeaderBar::shownDirectory() const
{
    return m_title->isHidden() ? QString() : m_title->fit().directory;
}

QRect DiffSectionHeaderBar::fileNameRect() const
{
    const QRect rect = m_title->isHidden() ? QRect() : m_title->fit().fileNameRect;
    return rect.isEmpty() ? QRect() : rect.translated(m_title->pos());
}

QRect DiffSectionHeaderBar::directoryRect() const
{
    const QRect rect = m_title->isHidden() ? QRect() : m_title->fit().directoryRect;
    return rect.isEmpty() ? QRect() : rect.translated(m_title->pos());
}

bool DiffSectionHeaderBar::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_reviewed || watched == m_open)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The open button is faint until wanted: with the keys on it, it is as clear as under the
        // pointer. The rings are the bar's to draw.
        m_openOpacity->setOpacity(m_isHovering || m_open->hasFocus() ? 1.0 : 0.35);
        update();
    }
    return QWidget::eventFilter(watched, event);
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
    m_openOpacity->setOpacity(m_open->hasFocus() ? 1.0 : 0.35);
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

void DiffSectionHeaderBar::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    m_menuButton->menu()->popup(event->globalPos());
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
    QPainter painter(this);
    painter.drawPixmap(0, 0, background);
    FocusRing::paintAround(painter, m_reviewed, this, QMargins(4, 2, 4, 2), 5, appearance);
    FocusRing::paintAround(painter, m_open, this, QMargins(1, 1, 1, 1), 5, appearance);
}
