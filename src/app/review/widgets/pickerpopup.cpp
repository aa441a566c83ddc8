/*
 * Shows a frameless popup with a search field above a list of rows and hands the chosen row to
 * rowChosen. setRows has to come before popUp, which places the window beside its anchor, resets
 * the filter and gives the field the keyboard. Typed text runs through applyFilter to
 * setFilterText, and the list then shows what is left of m_rows. Keys are caught in the field by
 * eventFilter and moved on to the list, so both keyboard and mouse end in chooseRow. Hiding the
 * popup clears the field again.
 */
#include "review/widgets/pickerpopup.h"

#include "theme/palette.h"
#include "theme/widgetstyle.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int screenMargin = 8;
constexpr int maximumVisibleRows = 14;
// With fewer rows than this below the anchor, popUp considers opening above it.
constexpr int minimumVisibleRows = 4;
constexpr int listMargin = 4; // above the first row and below the last

// The list with a little room above its first row and below its last.
class PickerListView : public QListView {
public:
    explicit PickerListView(QWidget *parent)
        : QListView(parent)
    {
        // These margins lie outside the scrolled content, so they take height from the rows; popUp
        // adds them back in its chrome.
        setViewportMargins(0, listMargin, 0, listMargin);
    }
};

} // namespace

PickerPopup::PickerPopup(QWidget *parent, const PickerPopupNames &names, int width, Edge edge)
    : QFrame(parent, Qt::Popup)
    , m_width(width)
    , m_edge(edge)
{
    setObjectName(names.popup);
    setAccessibleName(names.popupAccessible);
    setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_fieldRow = new QWidget(this);
    auto *fieldLayout = new QHBoxLayout(m_fieldRow);
    fieldLayout->setContentsMargins(14, 8, 12, 8);
    fieldLayout->setSpacing(8);
    m_icon = new QLabel(m_fieldRow);
    m_field = new QLineEdit(m_fieldRow);
    m_field->setObjectName(names.field);
    m_field->setAccessibleName(names.fieldAccessible);
    m_field->setPlaceholderText(names.placeholder);
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    fieldLayout->addWidget(m_icon);
    fieldLayout->addWidget(m_field, 1);
    layout->addWidget(m_fieldRow);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_list = new PickerListView(this);
    m_list->setObjectName(names.list);
    m_list->setAccessibleName(names.listAccessible);
    // Every row is as tall as every other: the view lays out thousands of rows without asking
    // each one, and filtering only changes which of them it shows.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, entered would only fire while a mouse button is held down.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    // A child of the viewport and in no layout, so placeEmptyState has to size it by hand.
    m_emptyState = new QLabel(m_list->viewport());
    m_emptyState->setObjectName(names.emptyState);
    m_emptyState->setAlignment(Qt::AlignCenter);
    m_emptyState->setWordWrap(true);
    m_emptyState->hide();

    connect(m_field, &QLineEdit::textChanged, this, &PickerPopup::applyFilter);
    // The row under the pointer is the one Return would choose, as in a menu.
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_list->setCurrentIndex(index);
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    m_list->viewport()->installEventFilter(this);

    applyAppearance();
}

// The view takes ownership of neither the model nor the delegate, so both must outlive their use
// here.
void PickerPopup::setRows(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    m_rows = model;
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
}

int PickerPopup::rowCount() const
{
    // Events may reach the popup before its picker has given the rows.
    return m_rows ? m_rows->rowCount() : 0;
}

QString PickerPopup::emptyStateText() const
{
    // The label keeps its last text after rows return, so the row count decides whether that text
    // counts.
    return rowCount() == 0 ? m_emptyState->text() : QString();
}

void PickerPopup::popUp(QWidget *anchor)
{
    m_anchor = anchor;
    m_field->clear(); // also brings back every row
    // Clearing a field that is already empty emits no textChanged, so the filter is reset directly
    // as well.
    setFilterText(QString());

    const QRect screen = anchor->screen()->availableGeometry().adjusted(screenMargin, screenMargin,
                                                                        -screenMargin, -screenMargin);
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int width = std::min(m_width, screen.width());
    // The field, the divider, the frame and the list's own margins.
    const int chrome = 2 + m_fieldRow->sizeHint().height() + 1 + 2 * listMargin;
    // An empty list still gets the height of one row, which leaves room for the empty message.
    const int wanted = std::clamp(rowCount(), 1, maximumVisibleRows);
    const int below = screen.bottom() - anchorRect.bottom() - 4;
    const int above = anchorRect.top() - screen.top() - 4;
    const auto rowsFitting = [&](int room) { return (room - chrome) / rowHeight(); };
    // Opens above only if too few rows fit below and there is more room above. With a chrome of
    // 51, rows of 28 and 150 pixels below, 99 / 28 gives 3 rows: too few for a list of 10, which
    // asks for 4, but enough for a list of 2.
    const bool opensAbove = rowsFitting(below) < std::min(wanted, minimumVisibleRows) && above > below;
    // The room may be smaller than the chrome, giving zero or less; one row is kept even then.
    const int rows = std::clamp(rowsFitting(opensAbove ? above : below), 1, wanted);
    const int height = chrome + rows * rowHeight();
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. An anchor covering 100
    // to 149 and a width of 40 give a left of 110, so both end at 149.
    const int left = m_edge == Edge::left ? anchorRect.left() : anchorRect.right() + 1 - width;
    const int x = std::clamp(left, screen.left(), screen.right() + 1 - width);
    // Both cases leave a gap of four pixels: bottom() is itself inside the anchor, so + 5 skips
    // four.
    const int y = opensAbove ? anchorRect.top() - 4 - height : anchorRect.bottom() + 5;
    setGeometry(x, y, width, height);

    show();
    const QModelIndex start = m_rows->index(std::max(currentRow(), 0), 0);
    m_list->setCurrentIndex(start);
    m_list->scrollTo(start, QAbstractItemView::PositionAtCenter);
    // Comes after show(), when the list has been laid out and its viewport has the size the
    // message needs.
    placeEmptyState();
    m_field->setFocus(Qt::PopupFocusReason);
}

void PickerPopup::applyFilter(const QString &text)
{
    setFilterText(text);
    // A new filter starts at its first row: Return takes the best match at once.
    if (rowCount() > 0)
        m_list->setCurrentIndex(m_rows->index(0, 0));
    m_list->scrollToTop();
    placeEmptyState();
}

// Stops at the ends instead of wrapping: in 5 rows, a move of 13 from row 3 lands on row 4.
// Without a current row it goes to the first one, whatever the delta.
void PickerPopup::moveCurrent(int delta)
{
    const int count = rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_list->currentIndex();
    const int row = current.isValid() ? std::clamp(current.row() + delta, 0, count - 1) : 0;
    const QModelIndex target = m_rows->index(row, 0);
    m_list->setCurrentIndex(target);
    m_list->scrollTo(target);
}

void PickerPopup::chooseRow(int row)
{
    // Return in an empty list asks for row 0, which is rejected here because the count is 0 too.
    if (row < 0 || row >= rowCount())
        return;
    rowChosen(row);
}

void PickerPopup::placeEmptyState()
{
    const bool empty = rowCount() == 0;
    if (empty) {
        m_emptyState->setText(noMatchText(m_field->text().trimmed()));
        m_emptyState->setGeometry(m_list->viewport()->rect().adjusted(16, 0, -16, 0));
    }
    m_emptyState->setVisible(empty);
}

bool PickerPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A page is one row less than fits, so one row stays in view: 280 pixels of 28 pixel rows
        // move by 9. The inner max avoids dividing by zero, the outer one keeps the step at least
        // 1.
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
    // Before setRows the count is 0, which would bring up the empty message although nothing was
    // filtered.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize && m_rows)
        placeEmptyState();
    return QFrame::eventFilter(watched, event);
}

void PickerPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Every opening starts from every row.
    m_field->clear();
}

void PickerPopup::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the popup and reaches what is under the pointer, except on the
    // button that opened it: there it only closes, instead of opening the popup again.
    if (!rect().contains(event->position().toPoint())) {
        const bool onAnchor = m_anchor
                              && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size())
                                     .contains(event->globalPosition().toPoint());
        // Set on every outside press, so a value left from an earlier press on the anchor cannot
        // linger. It must precede the base handler, which does the closing.
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    }
    QFrame::mousePressEvent(event);
}

void PickerPopup::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // applyAppearance sets palettes on the children only, so it does not lead back into this
    // handler.
    if (event->type() == QEvent::PaletteChange && m_field)
        applyAppearance();
}

void PickerPopup::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    WidgetStyle::setSymbol(m_icon, QStringLiteral("magnifyingglass"), secondary, 14);
    QPalette fieldPalette = m_field->palette();
    // Lets the background from paintEvent show through the field.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Palette::color(Palette::Color::label, appearance));
    fieldPalette.setColor(QPalette::PlaceholderText, secondary);
    m_field->setPalette(fieldPalette);
    QPalette dividerPalette = m_divider->palette();
    // The divider has no painting of its own; its automatic background fill uses the Window role.
    dividerPalette.setColor(QPalette::Window, Palette::color(Palette::Color::separator, appearance));
    m_divider->setPalette(dividerPalette);
    WidgetStyle::setTextColor(m_emptyState, secondary);
    update();
}

void PickerPopup::paintEvent(QPaintEvent *)
{
    // Opaque, so that nothing of the review shows through the rows.
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    painter.fillRect(rect(), Palette::color(Palette::Color::controlBackground, appearance, 1.0));
    // Laid over the opaque fill, which would hide it if the order were reversed.
    if (appearance == Palette::Appearance::dark)
        painter.fillRect(rect(), Palette::color(Palette::Color::label, appearance, 0.05));
    painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
    // Half a pixel inward centres the pen on whole pixels: at a width of 300 the lines run at 0.5
    // and 299.5 and fill pixels 0 and 299.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
