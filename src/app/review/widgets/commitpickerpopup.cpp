/*
 * Fills a generic picker popup with the whole branch, the review rounds and the commits, and
 * paints its rows. The popup passes what it is given on to one model, and the delegate reads each
 * row back through that model's roles, so neither holds row data of its own. Filter text goes to
 * the model, and a chosen row comes back out as a scope in scopeChosen. One height function,
 * worked out from a font, serves the delegate's size hint, the scroll step and the row height
 * given to the base class.
 */
#include "review/widgets/commitpickerpopup.h"

#include "review/widgets/commitpickermodel.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/textstyle.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int popupWidth = 560;
constexpr int rowInset = 6;    // between the popup's edge and a row's highlight
constexpr int textIndent = 34; // where a row's text begins, after the mark of the current row
constexpr int markPixels = 14;
constexpr int verticalPadding = 7;

// One point below the base but never under 9: a 13-point base gives 12, a 9-point base stays at 9.
// A base sized in pixels reports a point size of -1 and so gets 9 as well.
QFont smallFont(const QFont &base)
{
    return TextStyle::sized(base, std::max<qreal>(base.pointSizeF() - 1, 9));
}

// Sized by the same rule as smallFont, so that the hash and the author beside it match in size and
// differ only in family.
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

    // Adds up the offsets that paint() uses, so the two must change together. With font heights of
    // 16 and 14 this gives 7 + 16 + 2 + 14 + 7 = 46.
    static int height(const QFont &font)
    {
        return verticalPadding + QFontMetrics(font).height() + 2 + QFontMetrics(smallFont(font)).height()
               + verticalPadding;
    }

    // The height doesn't depend on the row: the branch row is as tall as the others, and paint()
    // centres its single line in that space.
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
        // Measured with the same room that paint() elides to, so the tooltip appears when the
        // drawn subject is cut. Otherwise a tooltip left over from another row is hidden.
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
        // For a row from 0 to 559 the text ends at 559 - 6 - 10 = 543, which leaves 543 - 34 = 509
        // for a subject without a date and 509 - 50 - 12 = 447 beside a date 50 wide. A very
        // narrow row makes this negative, so paint() clamps it to 0 before drawing.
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
            // The check mark character stands in when no icon could be made, so the current scope
            // stays marked either way.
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

        // This row has a single title line and no date, hash or author, so it is finished here;
        // its early return needs a restore() of its own to balance the save() above.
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
                // Reached only when another row follows, so a branch row that is alone or last
                // gets no line.
                painter->setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
                // bottom() is the last pixel row inside the rectangle, and the added 0.5 puts the
                // line on that row's centre; on a whole coordinate, antialiasing would spread it
                // over two rows.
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
        // The same helper that helpEvent() asks, which keeps the cut and the tooltip in step.
        const int subjectWidth = subjectRoom(option, index);
        const QString subject = titleMetrics.elidedText(
            CommitPickerModel::shownLine(index.data(CommitPickerModel::subjectRole).toString()),
            Qt::ElideRight, std::max(subjectWidth, 0));
        painter->drawText(QRect(left, titleTop, std::max(subjectWidth, 0), titleMetrics.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, subject);

        const QFont mono = hashFont(option.font);
        const QFontMetrics monoMetrics(mono);
        const QString hash = index.data(CommitPickerModel::shortHashRole).toString();
        // Hash and author share one baseline, taken from the detail font, because the fixed-width
        // font may have a different ascent and would otherwise sit higher or lower.
        const int detailBaseline = detailTop + detailMetrics.ascent();
        painter->setFont(mono);
        painter->setPen(secondary);
        painter->drawText(QPoint(left, detailBaseline), hash);
        // Measured in the hash's own font. The author may run to the right edge, since the date
        // takes up room only on the line above.
        const int authorLeft = left + monoMetrics.horizontalAdvance(hash) + 10;
        painter->setFont(detailFont);
        const QString author = detailMetrics.elidedText(
            CommitPickerModel::shownLine(index.data(CommitPickerModel::authorRole).toString()),
            Qt::ElideRight, std::max(right - authorLeft, 0));
        painter->drawText(QPoint(authorLeft, detailBaseline), author);
        painter->restore();
    }
};

} // namespace

CommitPickerPopup::CommitPickerPopup(QWidget *parent)
    : PickerPopup(parent,
                  PickerPopupNames{
                      .popup = QStringLiteral("commit-scope-popup"),
                      .popupAccessible = QStringLiteral("Commits"),
                      .field = QStringLiteral("commit-filter"),
                      .fieldAccessible = QStringLiteral("Filter commits"),
                      .placeholder = QStringLiteral("Filter by hash or subject"),
                      .list = QStringLiteral("commit-list"),
                      .listAccessible = QStringLiteral("Commits"),
                      .emptyState = QStringLiteral("commit-list-empty"),
                  },
                  popupWidth, Edge::right)
{
    // The model belongs to the popup and the delegate to the list, so both are deleted with their
    // parents.
    m_model = new CommitPickerModel(this);
    setRows(m_model, new CommitRowDelegate(list()));
    // Half a row per scroll step: 23 pixels for rows 46 high.
    list()->verticalScrollBar()->setSingleStep(CommitRowDelegate::height(font()) / 2);
}

void CommitPickerPopup::setCommits(const QList<GitCommitSummary> &commits)
{
    m_model->setCommits(commits);
    // Comes after the model has taken the commits, so that the empty state is placed for the new
    // rows and not for the old ones.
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

void CommitPickerPopup::setFilterText(const QString &text)
{
    m_model->setFilterText(text);
}

int CommitPickerPopup::currentRow() const
{
    return m_model->currentRow();
}

void CommitPickerPopup::rowChosen(int row)
{
    // The scope is copied out before close(), so nothing that closing does to the rows can alter
    // what is emitted. Emitting last keeps the signal's promise that the popup has already closed.
    const GitDiffScope scope = m_model->scopeAt(row);
    close();
    emit scopeChosen(scope);
}

QString CommitPickerPopup::noMatchText(const QString &filter) const
{
    return QStringLiteral("No commits match \u201C%1\u201D").arg(filter);
}

int CommitPickerPopup::rowHeight() const
{
    // Uses the list's font, the one the view hands to the delegate as option.font, so the result
    // agrees with sizeHint().
    return CommitRowDelegate::height(list()->font());
}
