/*
 * Shows the recent project folders as hand-painted rows and turns clicks, keys and menu choices
 * into signals. The rows' item data is the single store: setFolders() rebuilds it, setMissing()
 * marks it, and the delegate's paint(), folders() and isMissing() read it back through folderRole
 * and missingRole. Nothing here opens or forgets a folder: that is left to the receivers of
 * folderChosen and forgetRequested, and the rows stay until setFolders() gets another list. The
 * fixed height follows from the row count, so updateHeight() has to run after the rows change.
 */
#include "shell/recentprojectslist.h"

#include "foundation/paths.h"
#include "theme/focusring.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// Used by the delegate and by the list's sizeHint(); if the two differed, the fixed height would
// cut rows off or leave a gap.
constexpr int rowPixels = 34;
constexpr int symbolPixels = 16;
constexpr int padding = 10;

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString folderName(const QString &folder)
{
    // fileName() is empty for "/" and for a path ending in a slash, so the path itself is shown
    // then: "/srv/site" gives "site", "/" gives "/".
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

// Where the folder is, as a person reads it: its parent, "~" for the home folder.
QString folderPlace(const QString &folder)
{
    const QString parent = QFileInfo(folder).path();
    return parent == folder ? QString() : Paths::homeAbbreviated(parent);
}

const QString notFound = QStringLiteral("Not found");

// One row: the folder symbol, the folder's name, where it is (elided in the middle, so that both
// the top of the path and the folder it is in stay readable) and, for a missing folder, "Not found".
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, rowPixels};
    }

    // Lays the row out from both ends: x moves right past the symbol and the name, right moves
    // left past the badge, and the place gets what remains between them. The view's palette and
    // font are used when there is a view, the option's otherwise.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        const Palette::Appearance appearance = Palette::appearance(view ? view->palette() : option.palette);
        const bool dark = appearance == Palette::Appearance::dark;
        const bool missing = index.data(RecentProjectsList::missingRole).toBool();
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QString folder = index.data(RecentProjectsList::folderRole).toString();

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(0.5, 1.5, -0.5, -1.5);
        QPainterPath path;
        path.addRoundedRect(box, 7, 7);
        // Focus wins over hover, so a row has one fill at most. The selected state is not drawn:
        // once the list loses the keyboard focus, the current row looks like the others.
        if (focused) {
            painter->fillPath(path, Palette::color(Palette::Color::accent, appearance, dark ? 0.3 : 0.14));
            FocusRing::paint(*painter, QRectF(option.rect).adjusted(0, 1, 0, -1), 7,
                             FocusRing::color(appearance));
        } else if (hovered) {
            painter->fillPath(path, Palette::color(Palette::Color::label, appearance, dark ? 0.1 : 0.06));
        }

        const QColor nameColor =
            Palette::color(missing ? Palette::Color::tertiaryLabel : Palette::Color::label, appearance);
        const QColor placeColor = Palette::color(
            missing ? Palette::Color::tertiaryLabel : Palette::Color::secondaryLabel, appearance);
        const QRect rect = option.rect;
        int x = rect.left() + padding;
        const QIcon symbol = Icons::icon(
            QStringLiteral("folder"),
            Palette::color(missing ? Palette::Color::tertiaryLabel : Palette::Color::secondaryLabel,
                           appearance),
            symbolPixels, 1.75);
        if (!symbol.isNull())
            symbol.paint(painter, QRect(x, rect.top() + (rect.height() - symbolPixels) / 2, symbolPixels,
                                        symbolPixels));
        x += symbolPixels + 10;

        const QFont base = view ? view->font() : option.font;
        const QFont nameFont = pixelFont(base, 14, QFont::DemiBold);
        const QFont placeFont = pixelFont(base, 12);
        const QFont badgeFont = pixelFont(base, 11, QFont::DemiBold);
        int right = rect.right() - padding;
        // The badge takes its room before the name and place are measured, so that they don't run
        // under it. In a row 560 wide, a badge of 60 moves right from 549 to 477: 60 for the text
        // and 12 for the gap.
        if (missing) {
            const int badge = QFontMetrics(badgeFont).horizontalAdvance(notFound);
            painter->setFont(badgeFont);
            painter->setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
            painter->drawText(QRect(right - badge, rect.top(), badge + 1, rect.height()),
                              Qt::AlignVCenter | Qt::AlignRight, notFound);
            right -= badge + 12;
        }

        // The place gives way first, down to a third of the room; then the name's middle does.
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics placeMetrics(placeFont);
        const QString placeText = folderPlace(folder);
        const int room = std::max(0, right - x);
        // The 10 is the gap before the place. With a room of 513, a place 90 wide keeps 100 and
        // leaves 413 for the name; one 400 wide keeps 513 / 3 = 171 and leaves 342.
        const int kept =
            placeText.isEmpty() ? 0 : std::min(placeMetrics.horizontalAdvance(placeText) + 10, room / 3);
        const QString name = nameMetrics.elidedText(folderName(folder), Qt::ElideMiddle, room - kept);
        const int nameWidth = nameMetrics.horizontalAdvance(name);
        // Centres the name in the row: height 34, ascent 14 and descent 4 put the baseline (34 +
        // 14 - 4) / 2 = 22 below the top. The place shares this baseline, so the two font sizes
        // line up.
        const int baseline = rect.top() + (rect.height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
        painter->setFont(nameFont);
        painter->setPen(nameColor);
        painter->drawText(QPoint(x, baseline), name);
        x += nameWidth + 10;

        // Measured from where the name really ended, so a short name hands its unused room to the
        // place.
        const QString place = placeMetrics.elidedText(placeText, Qt::ElideMiddle, std::max(0, right - x));
        painter->setFont(placeFont);
        painter->setPen(placeColor);
        painter->drawText(QPoint(x, baseline), place);
        painter->restore();
    }
};

} // namespace

RecentProjectsList::RecentProjectsList(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("welcome-recent-projects"));
    setAccessibleName(QStringLiteral("Recent Projects"));
    // The view does not take ownership of its delegate; the parent given here deletes it.
    setItemDelegate(new RowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QListWidget::clicked, this, &RecentProjectsList::chooseRow);
    showPageBackground();
    updateHeight();
}

// Rebuilds the rows and carries over what clear() would lose: the missing marks and the current
// row. Both are therefore read first. An unchanged list returns early and keeps its rows as they
// are.
void RecentProjectsList::setFolders(const QStringList &folders)
{
    if (folders == this->folders())
        return;
    const QStringList missing = [this] {
        QStringList gone;
        for (int row = 0; row < count(); ++row) {
            if (item(row)->data(missingRole).toBool())
                gone.append(item(row)->data(folderRole).toString());
        }
        return gone;
    }();
    const QString current = currentItem() ? currentItem()->data(folderRole).toString() : QString();
    clear();
    for (const QString &folder : folders) {
        // The delegate paints from folderRole; this text is what the view's type-ahead search
        // matches.
        auto *row = new QListWidgetItem(folderName(folder), this);
        row->setData(folderRole, folder);
        row->setData(Qt::AccessibleDescriptionRole, Paths::homeAbbreviated(folder));
        if (folder == current)
            setCurrentItem(row);
    }
    setMissing(missing);
    updateHeight();
}

QStringList RecentProjectsList::folders() const
{
    QStringList result;
    for (int row = 0; row < count(); ++row)
        result.append(item(row)->data(folderRole).toString());
    return result;
}

// Sets the mark on every row, so a folder left out of missingFolders loses its mark, and folders
// without a row are ignored. Paths are compared as exact strings.
void RecentProjectsList::setMissing(const QStringList &missingFolders)
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = item(row);
        const QString folder = entry->data(folderRole).toString();
        const bool missing = missingFolders.contains(folder);
        entry->setData(missingRole, missing);
        const QString shown = Paths::homeAbbreviated(folder);
        entry->setToolTip(
            missing ? QStringLiteral("%1 — not found; choose it to remove it from the list").arg(shown)
                    : QStringLiteral("Open %1").arg(shown));
    }
}

bool RecentProjectsList::isMissing(const QString &folder) const
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(folderRole).toString() == folder)
            return item(row)->data(missingRole).toBool();
    }
    return false;
}

int RecentProjectsList::rowHeight() const
{
    return rowPixels;
}

QSize RecentProjectsList::sizeHint() const
{
    // Five rows give 170 pixels plus the frame; an empty list has no height beyond the frame.
    return {560, rowPixels * count() + 2 * frameWidth()};
}

QSize RecentProjectsList::minimumSizeHint() const
{
    return {240, sizeHint().height()};
}

void RecentProjectsList::updateHeight()
{
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void RecentProjectsList::chooseRow(const QModelIndex &index)
{
    if (index.isValid())
        emit folderChosen(index.data(folderRole).toString());
}

void RecentProjectsList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the keypad carries KeypadModifier, so that one is masked out; with another
        // modifier the key goes to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        chooseRow(currentIndex());
        event->accept();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (currentIndex().isValid())
            emit forgetRequested(currentIndex().data(folderRole).toString());
        event->accept();
        return;
    case Qt::Key_Up:
        // The row is -1 when nothing is current, so Up leaves an empty list too.
        if (currentIndex().row() <= 0 && event->modifiers() == Qt::NoModifier) {
            emit leftUpwards();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListWidget::keyPressEvent(event);
}

void RecentProjectsList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid())
        return;
    // Copied out because exec() runs its own event loop, in which setFolders() could clear the
    // rows the index refers to.
    const QString folder = index.data(folderRole).toString();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, [this, folder] { emit folderChosen(folder); });
    menu.addAction(QStringLiteral("Remove from Recent Projects"), this,
                   [this, folder] { emit forgetRequested(folder); });
    menu.exec(event->globalPos());
}

void RecentProjectsList::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showPageBackground();
}

void RecentProjectsList::showPageBackground()
{
    // The rows draw on the page's own background.
    QPalette palette = this->palette();
    // setPalette() brings a PaletteChange back through changeEvent(); this comparison ends the
    // round, since Base is transparent by then.
    if (palette.color(QPalette::Base) != Qt::transparent) {
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }
    viewport()->update();
}
