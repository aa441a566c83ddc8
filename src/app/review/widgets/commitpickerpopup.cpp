#include "review/widgets/commitpickerpopup.h"

#include "review/widgets/commitpickermodel.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/textstyle.h"
#include "theme/widgetstyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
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
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int popupWidth = 560;
constexpr int screenMargin = 8;
constexpr int maximumVisibleRows = 14;
constexpr int minimumVisibleRows = 4;
constexpr int rowInset = 6;    // between the popup's edge and a row's highlight
constexpr int textIndent = 34; // where a row's text begins, after the mark of the current row
constexpr int markPixels = 14;
constexpr int verticalPadding = 7;
constexpr int listMargin = 4; // above the first row and below the last

QFont smallFont(const QFont &base)
{
    return TextStyle::sized(base, std::max<qreal>(base.pointSizeF() - 1, 9));
}

QFont hashFont(const QFont &base)
{
    return TextStyle::sized(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                            std::max<qreal>(base.pointSizeF() - 1, 9));
}

// Draws a row of the picker: the mark of the scope under review, then the subject with its
// date on the right, and below them the short hash and the author.
class CommitRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int height(const QFont &font)
    {
        return verticalPadding + QFontMetrics(font).height() + 2 + QFontMetrics(smallFont(font)).height()
               + verticalPadding;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), height(option.font)};
    }

    // A subject cut short by the row's width is shown whole as its tooltip; the rest of a row
    // is always shown whole, so other rows have none.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString subject =
            CommitPickerModel::shownLine(index.data(CommitPickerModel::subjectRole).toString());
        if (subjectRoom(option, index) < QFontMetrics(option.font).horizontalAdvance(subject))
            QToolTip::showText(event->globalPos(), subject, view);
        else
            QToolTip::hideText();
        return true;
    }

    // The width the subject may take beside the date.
    static int subjectRoom(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        const QString date = CommitPickerModel::dateText(
            index.data(CommitPickerModel::authoredRole).toDateTime(), QDateTime::currentDateTime());
        const int dateWidth =
            date.isEmpty() ? 0 : QFontMetrics(smallFont(option.font)).horizontalAdvance(date);
        return textRight(option.rect) - (option.rect.left() + textIndent)
               - (dateWidth > 0 ? dateWidth + 12 : 0);
    }

    static int textRight(const QRect &row) { return row.right() - rowInset - 10; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(option.palette);
        const bool dark = appearance == Palette::Appearance::dark;
        const QRect row = option.rect;
        const bool highlighted = option.state & QStyle::State_Selected;
        if (highlighted) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row).adjusted(rowInset, 1, -rowInset, -1), 6, 6);
            painter->fillPath(path, Palette::color(Palette::Color::accent, appearance, dark ? 0.30 : 0.16));
        }

        const bool isBranch = index.data(CommitPickerModel::isBranchRole).toBool();
        if (index.data(CommitPickerModel::isCurrentRole).toBool()) {
            const QIcon mark =
                Icons::icon(QStringLiteral("checkmark"), Palette::color(Palette::Color::accent, appearance),
                            markPixels, 2.4);
            const QRect markRect(row.left() + rowInset + 8, row.center().y() - markPixels / 2 + 1, markPixels,
                                 markPixels);
            if (!mark.isNull())
                mark.paint(painter, markRect);
            else
                painter->drawText(markRect, Qt::AlignCenter, QStringLiteral("\u2713"));
        }

        const QColor label = Palette::color(Palette::Color::label, appearance);
        const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
        const int left = row.left() + textIndent;
        const int right = textRight(row);
        const QFont titleFont = option.font;
        const QFont detailFont = smallFont(option.font);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics detailMetrics(detailFont);

        if (isBranch) {
            QFont font = titleFont;
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(label);
            painter->drawText(QRect(left, row.top(), right - left, row.height()),
                              Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(CommitPickerModel::subjectRole).toString());
            // The branch row stands apart from the commits below it.
            if (index.row() + 1 < index.model()->rowCount()) {
                painter->setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
                painter->drawLine(QPointF(row.left() + rowInset + 4, row.bottom() + 0.5),
                                  QPointF(row.right() - rowInset - 4, row.bottom() + 0.5));
            }
            painter->restore();
            return;
        }

        const int titleTop = row.top() + verticalPadding;
        const int detailTop = titleTop + titleMetrics.height() + 2;
        const QString date = CommitPickerModel::dateText(
            index.data(CommitPickerModel::authoredRole).toDateTime(), QDateTime::currentDateTime());
        painter->setFont(detailFont);
        painter->setPen(secondary);
        const int dateWidth = date.isEmpty() ? 0 : detailMetrics.horizontalAdvance(date);
        if (dateWidth > 0) {
            // On the subject's baseline, so that the two read as one line.
            const int baseline = titleTop + titleMetrics.ascent();
            painter->drawText(QPoint(right - dateWidth, baseline), date);
        }

        painter->setFont(titleFont);
        painter->setPen(label);
        const int subjectWidth = subjectRoom(option, index);
        const QString subject = titleMetrics.elidedText(
            CommitPickerModel::shownLine(index.data(CommitPickerModel::subjectRole).toString()),
            Qt::ElideRight, std::max(subjectWidth, 0));
        painter->drawText(QRect(left, titleTop, std::max(subjectWidth, 0), titleMetrics.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, subject);

        const QFont mono = hashFont(option.font);
        const QFontMetrics monoMetrics(mono);
        const QString hash = index.data(CommitPickerModel::shortHashRole).toString();
        const int detailBaseline = detailTop + detailMetrics.ascent();
        painter->setFont(mono);
        painter->setPen(secondary);
        painter->drawText(QPoint(left, detailBaseline), hash);
        const int authorLeft = left + monoMetrics.horizontalAdvance(hash) + 10;
        painter->setFont(detailFont);
        const QString author = detailMetrics.elidedText(
            CommitPickerModel::shownLine(index.data(CommitPickerModel::authorRole).toString()),
            Qt::ElideRight, std::max(right - authorLeft, 0));
        painter->drawText(QPoint(authorLeft, detailBaseline), author);
        painter->restore();
    }
};

// The list with a little room above its first row and below its last.
class CommitListView : public QListView {
public:
    explicit CommitListView(QWidget *parent)
        : QListView(parent)
    {
        setViewportMargins(0, listMargin, 0, listMargin);
    }
};

} // namespace

CommitPickerPopup::CommitPickerPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("commit-scope-popup"));
    setAccessibleName(QStringLiteral("Commits"));
    setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto *fieldRow = new QWidget(this);
    m_fieldRow = fieldRow;
    auto *fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(14, 8, 12, 8);
    fieldLayout->setSpacing(8);
    m_icon = new QLabel(fieldRow);
    m_field = new QLineEdit(fieldRow);
    m_field->setObjectName(QStringLiteral("commit-filter"));
    m_field->setAccessibleName(QStringLiteral("Filter commits"));
    m_field->setPlaceholderText(QStringLiteral("Filter by hash or subject"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    fieldLayout->addWidget(m_icon);
    fieldLayout->addWidget(m_field, 1);
    layout->addWidget(fieldRow);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_model = new CommitPickerModel(this);
    m_list = new CommitListView(this);
    m_list->setObjectName(QStringLiteral("commit-list"));
    m_list->setAccessibleName(QStringLiteral("Commits"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CommitRowDelegate(m_list));
    // Every row is as tall as every other: the view lays out thousands of rows without asking
    // each one, and filtering only changes which of them it shows.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the field
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(CommitRowDelegate::height(font()) / 2);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    m_emptyState = new QLabel(m_list->viewport());
    m_emptyState->setObjectName(QStringLiteral("commit-list-empty"));
    m_emptyState->setAlignment(Qt::AlignCenter);
    m_emptyState->setWordWrap(true);
    m_emptyState->hide();

    connect(m_field, &QLineEdit::textChanged, this, &CommitPickerPopup::applyFilter);
    // The row under the pointer is the one Return would choose, as in a menu.
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_list->setCurrentIndex(index);
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    m_list->viewport()->installEventFilter(this);

    applyAppearance();
}

void CommitPickerPopup::setCommits(const QList<GitCommitSummary> &commits)
{
    m_model->setCommits(commits);
    placeEmptyState();
}

void CommitPickerPopup::setRounds(const QList<ReviewRound> &rounds)
{
    m_model->setRounds(rounds);
}

void CommitPickerPopup::setCurrentScope(const GitDiffScope &scope)
{
    m_model->setCurrentScope(scope);
}

QString CommitPickerPopup::emptyStateText() const
{
    return m_model->rowCount() == 0 ? m_emptyState->text() : QString();
}

int CommitPickerPopup::rowHeight() const
{
    return CommitRowDelegate::height(m_list->font());
}

void CommitPickerPopup::popUp(QWidget *anchor)
{
    m_anchor = anchor;
    m_field->clear(); // also brings back every row
    m_model->setFilterText(QString());

    const QRect screen = anchor->screen()->availableGeometry().adjusted(screenMargin, screenMargin,
                                                                        -screenMargin, -screenMargin);
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int width = std::min(popupWidth, screen.width());
    // The field, the divider, the frame and the list's own margins.
    const int chrome = 2 + m_fieldRow->sizeHint().height() + 1 + 2 * listMargin;
    const int wanted = std::clamp(m_model->rowCount(), 1, maximumVisibleRows);
    const int below = screen.bottom() - anchorRect.bottom() - 4;
    const int above = anchorRect.top() - screen.top() - 4;
    const auto rowsFitting = [&](int room) { return (room - chrome) / rowHeight(); };
    const bool opensAbove = rowsFitting(below) < std::min(wanted, minimumVisibleRows) && above > below;
    const int rows = std::clamp(rowsFitting(opensAbove ? above : below), 1, wanted);
    const int height = chrome + rows * rowHeight();
    const int x = std::clamp(anchorRect.right() + 1 - width, screen.left(), screen.right() + 1 - width);
    const int y = opensAbove ? anchorRect.top() - 4 - height : anchorRect.bottom() + 5;
    setGeometry(x, y, width, height);

    show();
    const QModelIndex start = m_model->index(std::max(m_model->currentRow(), 0));
    m_list->setCurrentIndex(start);
    m_list->scrollTo(start, QAbstractItemView::PositionAtCenter);
    placeEmptyState();
    m_field->setFocus(Qt::PopupFocusReason);
}

void CommitPickerPopup::applyFilter(const QString &text)
{
    m_model->setFilterText(text);
    // A new filter starts at its first row: Return takes the best match at once.
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    m_list->scrollToTop();
    placeEmptyState();
}

void CommitPickerPopup::moveCurrent(int delta)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_list->currentIndex();
    const int row = current.isValid() ? std::clamp(current.row() + delta, 0, count - 1) : 0;
    const QModelIndex target = m_model->index(row);
    m_list->setCurrentIndex(target);
    m_list->scrollTo(target);
}

void CommitPickerPopup::chooseRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const GitDiffScope scope = m_model->scopeAt(row);
    close();
    emit scopeChosen(scope);
}

void CommitPickerPopup::placeEmptyState()
{
    const bool empty = m_model->rowCount() == 0;
    if (empty) {
        m_emptyState->setText(
            QStringLiteral("No commits match \u201C%1\u201D").arg(m_field->text().trimmed()));
        m_emptyState->setGeometry(m_list->viewport()->rect().adjusted(16, 0, -16, 0));
    }
    m_emptyState->setVisible(empty);
}

bool CommitPickerPopup::eventFilter(QObject *watched, QEvent *event)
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

void CommitPickerPopup::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Every opening starts from every row.
    m_field->clear();
}

void CommitPickerPopup::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the popup and reaches what is under the pointer, except on the
    // button that opened it: there it only closes, instead of opening the popup again.
    if (!rect().contains(event->position().toPoint())) {
        const bool onAnchor = m_anchor
                              && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size())
                                     .contains(event->globalPosition().toPoint());
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    }
    QFrame::mousePressEvent(event);
}

void CommitPickerPopup::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_field)
        applyAppearance();
}

void CommitPickerPopup::applyAppearance()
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

void CommitPickerPopup::paintEvent(QPaintEvent *)
{
    // Opaque, so that nothing of the review shows through the rows.
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    painter.fillRect(rect(), Palette::color(Palette::Color::controlBackground, appearance, 1.0));
    if (appearance == Palette::Appearance::dark)
        painter.fillRect(rect(), Palette::color(Palette::Color::label, appearance, 0.05));
    painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
