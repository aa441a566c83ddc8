/*
 * Fills the generic picker popup with the bases to compare with: BasePickerModel supplies the rows
 * and a delegate paints them. Refs, the current base and the filter text are passed on to the
 * model, which decides what is listed. The overrides answer the base class's questions about rows
 * in terms of that model. A chosen row is translated to its base, the popup closes, and baseChosen
 * carries the base out.
 */
#include "review/widgets/basepickerpopup.h"

#include "review/widgets/basepickermodel.h"
#include "review/widgets/commitpickermodel.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/textstyle.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

constexpr int popupWidth = 420;
constexpr int rowInset = 6;
// Leaves room for the mark, which starts 6 + 8 = 14 pixels from the row's left edge and ends at
// 28, so the name begins 6 pixels after it. Change it together with rowInset and markPixels.
constexpr int textIndent = 34;
constexpr int markPixels = 14;

// One line per row: the mark of the base compared with, the name, and on the right the kind
// and the date (for "Automatic", what it finds).
class BaseRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Shared by sizeHint() and the popup's rowHeight(), so that the painted rows and the height
    // the popup reckons with agree.
    static int height(const QFont &font) { return QFontMetrics(font).height() + 14; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), height(option.font)};
    }

    // Measures the detail on the right first and gives the name what is left. The painter is
    // shared with the other rows, hence the save and restore around the changes to font, pen and
    // render hint.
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
            // The 1 evens out the rounding of center(): in a row 30 high from y 0 the centre is
            // 14, the mark starts at 14 - 7 + 1 = 8 and leaves 8 pixels above and below.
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
        // "Automatic" and a base that is not listed have no date and show their detail alone; a
        // ref shows its kind, a dot and the date.
        if (!date.isEmpty())
            detail += QStringLiteral("  \u00B7  ") + date;
        // One point smaller than the name but at least 9. A font sized in pixels reports a point
        // size of -1 and so gets 9 too.
        const QFont detailFont =
            TextStyle::sized(option.font, std::max<qreal>(option.font.pointSizeF() - 1, 9));
        const QFontMetrics detailMetrics(detailFont);
        // At most half of the text span, so that a long detail can't push the name out. In a row
        // 420 wide from x 0, left is 34 and right 419 - 16 = 403, which caps the detail at 369 / 2
        // = 184.
        const int detailWidth = std::min(detailMetrics.horizontalAdvance(detail), (right - left) / 2);
        painter->setFont(detailFont);
        painter->setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
        painter->drawText(QRect(right - detailWidth, row.top(), detailWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight,
                          detailMetrics.elidedText(detail, Qt::ElideRight, detailWidth));

        QFont nameFont = option.font;
        // Set before the metrics are made, since the heavier weight is wider and the name is
        // elided by those metrics.
        if (index.data(BasePickerModel::isAutomaticRole).toBool())
            nameFont.setWeight(QFont::DemiBold);
        const QFontMetrics nameMetrics(nameFont);
        // Keeps 12 pixels between name and detail: 403 - 184 - 12 - 34 = 173 in the row above. A
        // very narrow row gives 0 instead of a negative width.
        const int nameWidth = std::max(right - detailWidth - 12 - left, 0);
        painter->setFont(nameFont);
        painter->setPen(Palette::color(Palette::Color::label, appearance));
        // Elided in the middle, so that both the prefix and the end of a long branch name stay
        // readable.
        painter->drawText(
            QRect(left, row.top(), nameWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameWidth));
        painter->restore();
    }
};

} // namespace

BasePickerPopup::BasePickerPopup(QWidget *parent)
    // Its left edge at the button's: the button sits on the toolbar's leading side.
    : PickerPopup(parent,
                  PickerPopupNames{
                      .popup = QStringLiteral("base-picker-popup"),
                      .popupAccessible = QStringLiteral("Base"),
                      .field = QStringLiteral("base-filter"),
                      .fieldAccessible = QStringLiteral("Filter branches and tags"),
                      .placeholder = QStringLiteral("Filter branches and tags"),
                      .list = QStringLiteral("base-list"),
                      .listAccessible = QStringLiteral("Branches and tags"),
                      .emptyState = QStringLiteral("base-list-empty"),
                  },
                  popupWidth, Edge::left)
{
    // The overrides below use m_model without a check, so it is set before the rows are handed to
    // the base class. The popup owns the model, and the list owns the delegate.
    m_model = new BasePickerModel(this);
    setRows(m_model, new BaseRowDelegate(list()));
}

void BasePickerPopup::setRefs(const QList<GitRefSummary> &refs)
{
    // The refs are listed again as the popup opens and may arrive while it is open: Return must
    // still choose a row.
    m_model->setRefs(refs);
    // Changed refs reset the model, which clears the list's current index. The row of the chosen
    // base becomes current again, or the first row when currentRow() is -1 because the filter
    // hides it. An index that is still valid is left alone.
    if (isVisible() && !list()->currentIndex().isValid() && m_model->rowCount() > 0)
        list()->setCurrentIndex(m_model->index(std::max(m_model->currentRow(), 0)));
    // Needed after each change of the refs, as the filter may now match a row where it matched
    // none, or the reverse.
    placeEmptyState();
}

void BasePickerPopup::setCurrent(const QString &chosenBase, const QString &discovered)
{
    m_model->setCurrent(chosenBase, discovered);
}

void BasePickerPopup::setFilterText(const QString &text)
{
    m_model->setFilterText(text);
}

int BasePickerPopup::currentRow() const
{
    return m_model->currentRow();
}

void BasePickerPopup::rowChosen(int row)
{
    // Read before close(), so that nothing that happens during closing can change which base the
    // row stands for. The signal comes last: its receivers find the popup closed.
    const QString base = m_model->baseAt(row);
    close();
    emit baseChosen(base);
}

QString BasePickerPopup::noMatchText(const QString &filter) const
{
    return QStringLiteral("No branch or tag matches \u201C%1\u201D").arg(filter);
}

int BasePickerPopup::rowHeight() const
{
    return BaseRowDelegate::height(list()->font());
}
