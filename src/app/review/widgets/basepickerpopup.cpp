#include "review/widgets/basepickerpopup.h"

#include "review/widgets/basepickermodel.h"
#include "review/widgets/commitpickermodel.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/textstyle.h"
#include "theme/widgetstyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int popupWidth = 420;
constexpr int screenMargin = 8;
constexpr int maximumVisibleRows = 14;
constexpr int rowInset = 6;
constexpr int textIndent = 34;
constexpr int markPixels = 14;
constexpr int listMargin = 4;

// One line per row: the mark of the base compared with, the name, and on the right the kind
// and the date (for "Automatic", what it finds).
class BaseRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int height(const QFont &font) { return QFontMetrics(font).height() + 14; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), height(option.font)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(option.palette);
        const bool dark = appearance == Palette::Appearance::dark;
        const QRect row = option.rect;
        if (option.state & QStyle::State_Selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row).adjusted(rowInset, 1, -rowInset, -1), 6, 6);
            painter->fillPath(path, Palette::color(Palette::Color::accent, appearance, dark ? 0.30 : 0.16));
        }
        if (index.data(BasePickerModel::isCurrentRole).toBool()) {
            const QIcon mark =
                Icons::icon(QStringLiteral("checkmark"), Palette::color(Palette::Color::accent, appearance),
                            markPixels, 2.4);
            const QRect markRect(row.left() + rowInset + 8, row.center().y() - markPixels / 2 + 1, markPixels,
                                 markPixels);
            if (!mark.isNull())
                mark.paint(painter, markRect);
        }

        const int left = row.left() + textIndent;
        const int right = row.right() - rowInset - 10;
        QString detail = index.data(BasePickerModel::detailRole).toString();
        const QString date = CommitPickerModel::dateText(index.data(BasePickerModel::dateRole).toDateTime(),
                                                         QDateTime::currentDateTime());
        if (!date.isEmpty())
            detail += QStringLiteral("  \u00B7  ") + date;
        const QFont detailFont =
            TextStyle::sized(option.font, std::max<qreal>(option.font.pointSizeF() - 1, 9));
        const QFontMetrics detailMetrics(detailFont);
        const int detailWidth = std::min(detailMetrics.horizontalAdvance(detail), (right - left) / 2);
        painter->setFont(detailFont);
        painter->setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
        painter->drawText(QRect(right - detailWidth, row.top(), detailWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight,
                          detailMetrics.elidedText(detail, Qt::ElideRight, detailWidth));

        QFont nameFont = option.font;
        if (index.data(BasePickerModel::isAutomaticRole).toBool())
            nameFont.setWeight(QFont::DemiBold);
        const QFontMetrics nameMetrics(nameFont);
        const int nameWidth = std::max(right - detailWidth - 12 - left, 0);
        painter->setFont(nameFont);
        painter->setPen(Palette::color(Palette::Color::label, appearance));
        painter->drawText(
            QRect(left, row.top(), nameWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameWidth));
        painter->restore();
    }
};

// The list with a little room above its first row and below its last.
class BaseListView : public QListView {
public:
    explicit BaseListView(QWidget *parent)
        : QListView(parent)
    {
        setViewportMargins(0, listMargin, 0, listMargin);
    }
};

} // namespace

BasePickerPopup::BasePickerPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("base-picker-popup"));
    setAccessibleName(QStringLiteral("Base"));
    setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_fieldRow = new QWidget(this);
    auto *fieldLayout = new QHBoxLayout(m_fieldRow);
    fieldLayout->setContentsMargins(14, 8, 12, 8);
    fieldLayout->setSpacing(8);
    m_icon = new QLabel(m_fieldRow);
    m_field = new QLineEdit(m_fieldRow);
    m_field->setObjectName(QStringLiteral("base-filter"));
    m_field->setAccessibleName(QStringLiteral("Filter branches and tags"));
    m_field->setPlaceholderText(QStringLiteral("Filter branches and tags"));
    m_field->setFrame(false);
    m_field->installEventFilter(this);
    fieldLayout->addWidget(m_icon);
    fieldLayout->addWidget(m_field, 1);
    layout->addWidget(m_fieldRow);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_model = new BasePickerModel(this);
    m_list = new BaseListView(this);
    m_list->setObjectName(QStringLiteral("base-list"));
    m_list->setAccessibleName(QStringLiteral("Branches and tags"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BaseRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    m_emptyState = new QLabel(m_list->viewport());
    m_emptyState->setObjectName(QStringLiteral("base-list-empty"));
    m_emptyState->setAlignment(Qt::AlignCenter);
    m_emptyState->setWordWrap(true);
    m_emptyState->hide();

    connect(m_field, &QLineEdit::textChanged, this, &BasePickerPopup::applyFilter);
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_list->setCurrentIndex(index);
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    m_list->viewport()->installEventFilter(this);
    applyAppearance();
}

void BasePickerPopup::setRefs(const QList<GitRefSummary> &refs)
{
    // The refs are listed again as the popup opens and may arrive while it is open: Return must
    // still choose a row.
    m_model->setRefs(refs);
    if (isVisible() && !m_list->currentIndex().isValid() && m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(std::max(m_model->currentRow(), 0)));
    placeEmptyState();
}

void BasePickerPopup::setCurrent(const QString &chosenBase, const QString &discovered)
{
    m_model->setCurrent(chosenBase, discovered);
}

QString BasePickerPopup::emptyStateText() const
{
    return m_model->rowCount() == 0 ? m_emptyState->text() : QString();
}

int BasePickerPopup::rowHeight() const
{
    return BaseRowDelegate::height(m_list->font());
}

void BasePickerPopup::popUp(QWidget *anchor)
{
    m_anchor = anchor;
    m_field->clear();
    m_model->setFilterText(QString());

    const QRect screen = anchor->screen()->availableGeometry().adjusted(screenMargin, screenMargin,
                                                                        -screenMargin, -screenMargin);
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int width = std::min(popupWidth, screen.width());
    const int chrome = 2 + m_fieldRow->sizeHint().height() + 1 + 2 * listMargin;
    const int wanted = std::clamp(m_model->rowCount(), 1, maximumVisibleRows);
    const int below = screen.bottom() - anchorRect.bottom() - 4;
    const int above = anchorRect.top() - screen.top() - 4;
    const bool opensAbove = below < chrome + std::min(wanted, 4) * rowHeight() && above > below;
    const int rows = std::clamp(((opensAbove ? above : below) - chrome) / rowHeight(), 1, wanted);
    const int height = chrome + rows * rowHeight();
    // Its left edge at the button's: the button sits on the toolbar's leading side.
    const int x = std::clamp(anchorRect.left(), screen.left(), screen.right() + 1 - width);
    const int y = opensAbove ? anchorRect.top() - 4 - height : anchorRect.bottom() + 5;
    setGeometry(x, y, width, height);

    show();
    const QModelIndex start = m_model->index(std::max(m_model->currentRow(), 0));
    m_list->setCurrentIndex(start);
    m_list->scrollTo(start, QAbstractItemView::PositionAtCenter);
    placeEmptyState();
    m_field->setFocus(Qt::PopupFocusReason);
}

void BasePickerPopup::applyFilter(const QString &text)
{
    m_model->setFilterText(text);
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    m_list->scrollToTop();
    placeEmptyState();
}

void BasePickerPopup::moveCurrent(int delta)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_list->currentIndex();
    const int row = current.isValid() ? std::clamp(current.row() + delta, 0, count - 1) : 0;
    m_list->setCurrentIndex(m_model->index(row));
    m_list->scrollTo(m_model->index(row));
}

void BasePickerPopup::chooseRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString base = m_model->baseAt(row);
    close();
    emit baseChosen(base);
}

void BasePickerPopup::placeEmptyState()
{
    const bool empty = m_model->rowCount() == 0;
    if (empty) {
        m_emptyState->setText(
            QStringLiteral("No branch or tag matches \u201C%1\u201D").arg(m_field->text().trimmed()));
        m_emptyState->setGeometry(m_list->viewport()->rect().adjusted(16, 0, -16, 0));
    }
    m_emptyState->setVisible(empty);
}

bool BasePickerPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int page = std::max(m_list->viewport()->height() / std::max(rowHeight(), 1) - 1, 1);
        switch (key->key()) {
        case Qt::Key_Up:
            moveCurrent(-1);
            return true;
        case Qt::Key_Down:
            moveCurrent(1);
            return true;
        case Qt::Key_PageUp:
            moveCurrent(-page);
            return true;
        case Qt::Key_PageDown:
            moveCurrent(page);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QModelIndex current = m_list->currentIndex();
            chooseRow(current.isValid() ? current.row() : 0);
            return true;
        }
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        placeEmptyState();
    return QFrame::eventFilter(watched, event);
}

void BasePickerPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_field->clear();
}

void BasePickerPopup::mousePressEvent(QMouseEvent *event)
{
    // A press on the button that opened the popup only closes it, instead of opening it again.
    if (!rect().contains(event->position().toPoint())) {
        const bool onAnchor = m_anchor
                              && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size())
                                     .contains(event->globalPosition().toPoint());
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    }
    QFrame::mousePressEvent(event);
}

void BasePickerPopup::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_field)
        applyAppearance();
}

void BasePickerPopup::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    WidgetStyle::setSymbol(m_icon, QStringLiteral("magnifyingglass"), secondary, 14);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Palette::color(Palette::Color::label, appearance));
    fieldPalette.setColor(QPalette::PlaceholderText, secondary);
    m_field->setPalette(fieldPalette);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::color(Palette::Color::separator, appearance));
    m_divider->setPalette(dividerPalette);
    WidgetStyle::setTextColor(m_emptyState, secondary);
    update();
}

void BasePickerPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    painter.fillRect(rect(), Palette::color(Palette::Color::controlBackground, appearance, 1.0));
    if (appearance == Palette::Appearance::dark)
        painter.fillRect(rect(), Palette::color(Palette::Color::label, appearance, 0.05));
    painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
