/*
 * Shows the changed files of a review as a filterable tree or flat list and reports which file the
 * reader picks. The filter field, chips and menu choices lead into applyFilter(), which gathers
 * their state into one filter for the model; when the model resets, afterReset() restores the
 * folded folders and the selected row. The delegate draws rows from the model's roles, and its box
 * geometry also decides whether a click hit the box. The path set from outside governs the
 * selected row, except while a query is being typed, when the best match does.
 */
#include "review/widgets/filenavigatorview.h"

#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/shortcuttext.h"
#include "theme/textstyle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Model = FileNavigatorModel;
using Mark = FileNavigatorModel::Mark;

// Untracked files share the colour of added ones, and copied files that of renamed ones. The
// switch has no default, so a compiler can warn about a new mark that isn't handled; binary, and
// any value outside the enum cast from the model's int, falls through to the secondary colour.
Palette::Color markColor(Mark mark)
{
    switch (mark) {
    case Mark::added:
    case Mark::untracked:
        return Palette::Color::green;
    case Mark::modified:
        return Palette::Color::orange;
    case Mark::deleted:
        return Palette::Color::red;
    case Mark::renamed:
    case Mark::copied:
        return Palette::Color::purple;
    case Mark::binary:
        break;
    }
    return Palette::Color::secondaryLabel;
}

// One row: the "Reviewed" box, the status mark and the name with its matched letters; on the
// right the changed-since-reviewed mark, the comment count and "+n −m" (a folder: "2/5").
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Where a file row's box is drawn, and where a click ticks it.
    QRect boxRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = option;
        // Takes the check state over from the model into the option. The style reserves a place
        // for the box only when the option says the row has one, so skipping this would lose the
        // rectangle.
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Keeps at least 8 pixels beyond the font's height: a font 16 high gives rows of 24 or
        // more, and a taller hint from the base class is left as it is.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const Palette::Appearance appearance = Palette::appearance(opt.palette);
        const bool selected = opt.state & QStyle::State_Selected;
        // On a selected row the text, the secondary colour and the tints all become the
        // highlight's text colour, because the usual greens, reds and greys could be unreadable on
        // the highlight.
        const QColor text = selected ? opt.palette.color(QPalette::HighlightedText)
                                     : Palette::color(Palette::Color::label, appearance);
        const QColor secondary = selected ? text : Palette::color(Palette::Color::secondaryLabel, appearance);
        const auto tinted = [&](Palette::Color color) {
            return selected ? text : Palette::textColor(color, appearance);
        };

        painter->save();
        // Only the row's panel, with its selection background, comes from the style. Everything
        // else is drawn by hand below, so calling the base paint() as well would draw the text and
        // box twice.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const bool isFolder = index.data(Model::IsFolderRole).toBool();
        // What is left of the row for content. Its left edge moves right past the box, mark or
        // folder icon, a separate right edge moves left past the trailing marks, and the name gets
        // whatever lies between them.
        QRect room = opt.rect.adjusted(4, 0, -8, 0);
        if (!isFolder) {
            // The box is drawn here rather than by the style, whose box vanishes on a dark sidebar.
            const QRectF box = QRectF(boxRect(option, index)).adjusted(1.5, 1.5, -1.5, -1.5);
            const bool ticked = opt.checkState == Qt::Checked;
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(
                QPen(ticked ? Palette::color(Palette::Color::accent, appearance) : secondary, 1.2));
            painter->setBrush(ticked ? Palette::color(Palette::Color::accent, appearance)
                                     : QColor(Qt::transparent));
            painter->drawRoundedRect(box, 3, 3);
            if (ticked) {
                const QIcon tick =
                    Icons::icon(QStringLiteral("checkmark"), Qt::white, int(box.width()) - 2, 3.0);
                tick.paint(painter, box.adjusted(1, 1, -1, -1).toRect());
            }
            QStyleOptionViewItem check = opt;
            check.rect = boxRect(option, index);
            // Set from the box and not moved by a fixed amount, so the content follows wherever
            // the style places the indicator.
            room.setLeft(check.rect.right() + 6);
            const Mark mark = Mark(index.data(Model::MarkRole).toInt());
            QFont bold = opt.font;
            bold.setWeight(QFont::DemiBold);
            painter->setFont(bold);
            painter->setPen(tinted(markColor(mark)));
            // Each mark gets the width of an M whatever its letter, so names at the same depth
            // start at the same place.
            const int markWidth = QFontMetrics(bold).horizontalAdvance(u'M') + 4;
            painter->drawText(QRect(room.left(), room.top(), markWidth, room.height()), Qt::AlignCenter,
                              Model::markLetter(mark));
            room.setLeft(room.left() + markWidth + 4);
        } else {
            const QIcon folder = Icons::icon(QStringLiteral("folder"), secondary, 14, 1.8);
            folder.paint(painter, QRect(room.left(), room.center().y() - 7, 14, 14));
            // The icon's 14 pixels and a gap of 6.
            room.setLeft(room.left() + 20);
        }

        // The trailing marks, drawn from the right edge inwards.
        QFont small = opt.font;
        small.setPointSizeF(std::max<qreal>(opt.font.pointSizeF() - 1, 8));
        painter->setFont(small);
        const QFontMetrics smallMetrics(small);
        int right = room.right();
        // Draws one text ending at the current right edge, then moves that edge left past it and a
        // gap of 6. With the edge at 200, a text 20 wide starts at 180 and the next one ends at
        // 174, so calls run in the reverse of reading order.
        const auto drawTrailing = [&](const QString &shown, const QColor &color) {
            const int width = smallMetrics.horizontalAdvance(shown);
            painter->setPen(color);
            painter->drawText(QRect(right - width, room.top(), width + 1, room.height()),
                              Qt::AlignVCenter | Qt::AlignRight, shown);
            right -= width + 6;
        };
        if (isFolder) {
            drawTrailing(QStringLiteral("%1/%2")
                             .arg(index.data(Model::ReviewedCountRole).toInt())
                             .arg(index.data(Model::FileCountRole).toInt()),
                         secondary);
        } else {
            // A file that isn't loaded shows that in place of its counts, and a binary one shows
            // no counts at all.
            if (index.data(Model::DeferredRole).toBool()) {
                drawTrailing(QStringLiteral("not loaded"), secondary);
            } else if (Mark(index.data(Model::MarkRole).toInt()) != Mark::binary) {
                // Deletions go first because drawing runs leftwards; the row then reads additions
                // before deletions.
                drawTrailing(QStringLiteral("\u2212%1").arg(index.data(Model::DeletionsRole).toInt()),
                             tinted(Palette::Color::red));
                // Gives back 2 of the 6 pixels of gap, so that the two counts read as a pair.
                right += 2;
                drawTrailing(QStringLiteral("+%1").arg(index.data(Model::AdditionsRole).toInt()),
                             tinted(Palette::Color::green));
            }
            if (const int comments = index.data(Model::CommentCountRole).toInt(); comments > 0) {
                drawTrailing(QString::number(comments), secondary);
                const QIcon bubble = Icons::icon(QStringLiteral("bubble.left"), secondary, 12, 2.0);
                // Halves the gap so that the bubble belongs to its number. From 174 the edge goes
                // to 177, the icon fills the 12 pixels before it, and the edge ends at 177 - 18 =
                // 159, a gap of 6 left of the icon.
                right += 3;
                bubble.paint(painter, QRect(right - 12, room.center().y() - 6, 12, 12));
                right -= 12 + 6;
            }
            if (index.data(Model::ChangedSinceReviewedRole).toBool()) {
                painter->setRenderHint(QPainter::Antialiasing);
                // Only the dot is drawn without a pen; drawTrailing and the name each set their
                // own pen before they draw.
                painter->setPen(Qt::NoPen);
                painter->setBrush(tinted(Palette::Color::orange));
                painter->drawEllipse(QPointF(right - 3, room.center().y() + 0.5), 3.5, 3.5);
                right -= 7 + 6;
            }
            // Where the changes lie beyond the commits, a branch's files mostly being committed; only
            // where the name still fits beside it (the tooltip says it in any case).
            QStringList marks = index.data(Model::ChangeMarksRole).toStringList();
            // Compares with the exact text the model puts in the role, so the two have to stay the
            // same.
            marks.removeAll(QStringLiteral("committed"));
            const QString shownMarks = marks.join(QStringLiteral(" · "));
            const int nameWidth =
                QFontMetrics(opt.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
            // With 150 pixels between the edges and marks 40 wide, 150 - 40 - 6 = 104 remain: a
            // name 100 wide keeps the marks beside it, a name 105 wide drops them.
            if (!marks.isEmpty()
                && right - room.left() - smallMetrics.horizontalAdvance(shownMarks) - 6 >= nameWidth)
                drawTrailing(shownMarks, secondary);
        }

        // The name, its matched letters in bold; a name too long for its room ends in "…".
        painter->setFont(opt.font);
        // In a narrow sidebar the trailing marks can pass the left edge, so the width is held at 0
        // or above.
        const QRect nameRect(room.left(), room.top(), std::max(0, right - room.left()), room.height());
        const QString name = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(opt.font);
        const QList<int> positions = index.data(Model::MatchPositionsRole).value<QList<int>>();
        painter->setPen(text);
        // The positions index the whole name. Once the name is elided they would point at the
        // wrong letters, so a name that doesn't fit is drawn plain.
        if (metrics.horizontalAdvance(name) <= nameRect.width() && !positions.isEmpty()) {
            QTextLayout layout(name, opt.font);
            QList<QTextLayout::FormatRange> formats;
            QTextCharFormat matched;
            matched.setFontWeight(QFont::Bold);
            matched.setForeground(selected ? text : Palette::textColor(Palette::Color::accent, appearance));
            for (int position : positions)
                formats.append({position, 1, matched});
            layout.setFormats(formats);
            // The formats have to be set before this, and lines can be created only between
            // beginLayout() and endLayout(). A single line is made, as a row shows just one.
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(nameRect.width());
            layout.endLayout();
            const qreal y = nameRect.top() + (nameRect.height() - line.height()) / 2;
            layout.draw(painter, QPointF(nameRect.left(), y));
        } else {
            // A path gives up its folders first, a name its middle.
            const Qt::TextElideMode elide = name.contains(u'/') ? Qt::ElideLeft : Qt::ElideMiddle;
            painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                              metrics.elidedText(name, elide, nameRect.width()));
        }
        painter->restore();
    }
};

// The rows: a click on a file's row (not on its box) or Return shows the file; Space ticks it.
class FileList : public QTreeView {
public:
    explicit FileList(QWidget *parent)
        : QTreeView(parent)
    {
    }

    // Has to be set before the list gets input, since calling an empty std::function throws.
    // FileNavigatorView sets it in its constructor.
    std::function<void(const QModelIndex &)> activated;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Remembered before the base class handles the press. Afterwards the index is only
        // compared with the released one and never read through, as the rows may have changed in
        // between.
        m_pressed = indexAt(event->position().toPoint());
        m_pressedOnBox = isOnBox(m_pressed, event->position().toPoint());
        QTreeView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex released = indexAt(event->position().toPoint());
        // Worked out before the base handler runs, because that handler passes the click to the
        // delegate, which may tick the box.
        const bool onBox = isOnBox(released, event->position().toPoint());
        QTreeView::mouseReleaseEvent(event);
        // Press and release must fall on the same file row, and neither on its box. Pressing on a
        // name and letting go elsewhere thus opens nothing, and ticking a box doesn't also open
        // the file.
        if (event->button() == Qt::LeftButton && released.isValid() && released == m_pressed && !onBox
            && !m_pressedOnBox && !released.data(Model::IsFolderRole).toBool())
            activated(released);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex current = currentIndex();
        // Return and the keypad's Enter do the same: a folder opens or folds, a file is shown.
        // They stop here; other keys, Space among them, go on to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
            if (current.data(Model::IsFolderRole).toBool())
                setExpanded(current, !isExpanded(current));
            else
                activated(current);
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    bool isOnBox(const QModelIndex &index, QPoint point) const
    {
        // Folders have no box, so no point in their row counts as being on one.
        if (!index.isValid() || index.data(Model::IsFolderRole).toBool())
            return false;
        QStyleOptionViewItem option;
        // Starts from the view's own option and the row's visible rectangle, as painting does, so
        // that the tested box is the drawn one.
        initViewItemOption(&option);
        option.rect = visualRect(index);
        // The cast is unchecked and holds only while the list's delegate is a RowDelegate, which
        // the constructor of FileNavigatorView installs.
        const auto *delegate = static_cast<const RowDelegate *>(itemDelegate());
        return delegate->boxRect(option, index).contains(point);
    }

    QModelIndex m_pressed;
    bool m_pressedOnBox = false;
};

// A quick filter: a short title in the narrow sidebar, its whole name for tooltips and readers.
QToolButton *chip(const QString &title, const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setFont(TextStyle::sized(button->font(), std::max<qreal>(button->font().pointSizeF() - 1, 8)));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Focus comes by Tab only, so clicking a chip leaves the keyboard in the filter field and a
    // query being typed goes on choosing the current row.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FileNavigatorView::FileNavigatorView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("file-navigator"));
    setAccessibleName(QStringLiteral("File Navigator"));
    setMinimumWidth(minimumWidth);
    // A plain child widget doesn't paint its background by itself; without this the Window colour
    // set in applyAppearance() would not be filled in.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 6, 0);
    top->setSpacing(4);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("file-navigator-filter"));
    m_filter->setPlaceholderText(
        QStringLiteral("Filter files (%1)").arg(ShortcutText::of(QKeySequence(Qt::CTRL | Qt::Key_P))));
    m_filter->setAccessibleName(QStringLiteral("Filter files"));
    m_filter->setClearButtonEnabled(true);
    // Brings the field's keys and its loss of focus to eventFilter(), so the list can be moved
    // through while typing.
    m_filter->installEventFilter(this);
    top->addWidget(m_filter, 1);
    m_layoutToggle = new QToolButton(this);
    m_layoutToggle->setObjectName(QStringLiteral("file-navigator-layout"));
    m_layoutToggle->setAutoRaise(true);
    m_layoutToggle->setFocusPolicy(Qt::TabFocus);
    top->addWidget(m_layoutToggle);
    layout->addLayout(top);

    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(6, 0, 6, 0);
    chips->setSpacing(2);
    m_unreviewed = chip(QStringLiteral("Unreviewed"), QStringLiteral("Unreviewed"),
                        QStringLiteral("Only the files not reviewed yet"), this);
    m_unreviewed->setObjectName(QStringLiteral("file-filter-unreviewed"));
    m_withComments = chip(QStringLiteral("Commented"), QStringLiteral("With comments"),
                          QStringLiteral("Only the files with comments"), this);
    m_withComments->setObjectName(QStringLiteral("file-filter-with-comments"));
    m_changed = chip(QStringLiteral("Changed"), QStringLiteral("Changed since reviewed"),
                     QStringLiteral("Only the files changed since they were reviewed"), this);
    m_changed->setObjectName(QStringLiteral("file-filter-changed"));
    m_status = new QToolButton(this);
    m_status->setFont(m_changed->font());
    m_status->setObjectName(QStringLiteral("file-filter-status"));
    m_status->setAutoRaise(true);
    m_status->setFocusPolicy(Qt::TabFocus);
    m_status->setPopupMode(QToolButton::InstantPopup);
    m_status->setText(QStringLiteral("Status"));
    m_status->setAccessibleName(QStringLiteral("Filter by status"));
    m_status->setToolTip(QStringLiteral("Filter by status"));
    auto *statusMenu = new QMenu(m_status);
    // An action group is exclusive by default, so one status stays checked at a time. The comment
    // states have a group of their own, so that one of each can be combined.
    m_statusChoices = new QActionGroup(statusMenu);
    const auto addStatus = [&](const QString &title, std::optional<Mark> mark) {
        QAction *action = statusMenu->addAction(title);
        action->setCheckable(true);
        // An invalid QVariant stands for no restriction and applyFilter() tests for just that, so
        // a mark with the value 0 would still count as a choice.
        action->setData(mark ? QVariant(int(*mark)) : QVariant());
        m_statusChoices->addAction(action);
        return action;
    };
    // Checked before the signals are connected, so applyFilter() doesn't run while the widgets it
    // reads are still being created.
    addStatus(QStringLiteral("Any Status"), std::nullopt)->setChecked(true);
    statusMenu->addSeparator();
    for (Mark mark : {Mark::added, Mark::modified, Mark::deleted, Mark::renamed, Mark::copied,
                      Mark::untracked, Mark::binary}) {
        QString title = Model::markName(mark);
        // Needs a non-empty mark name, since the first character is accessed directly.
        title[0] = title[0].toUpper();
        addStatus(title, mark);
    }
    // The comments' states since they were written, as the agent's edits left them.
    statusMenu->addSection(QStringLiteral("Comments"));
    m_commentStates = new QActionGroup(statusMenu);
    const auto addCommentState = [&](const QString &title, std::optional<CommentPlacement::State> state) {
        QAction *action = statusMenu->addAction(title);
        action->setCheckable(true);
        // The same convention as for the statuses: invalid data means any comment state.
        action->setData(state ? QVariant(int(*state)) : QVariant());
        m_commentStates->addAction(action);
        return action;
    };
    addCommentState(QStringLiteral("Any Comment"), std::nullopt)->setChecked(true);
    using State = CommentPlacement::State;
    addCommentState(QStringLiteral("Comments Unchanged"), State::unchanged);
    addCommentState(QStringLiteral("Comments Reformatted"), State::reformatted);
    addCommentState(QStringLiteral("Comments Edited"), State::edited);
    addCommentState(QStringLiteral("Comments Moved"), State::moved);
    addCommentState(QStringLiteral("Comments Ambiguous"), State::ambiguous);
    addCommentState(QStringLiteral("Comments Removed"), State::removed);
    statusMenu->addSeparator();
    m_hidesSkimmed = statusMenu->addAction(QStringLiteral("Hide Generated, Lock and Minified Files"));
    // Belongs to neither group and can be switched on beside any choice. It isn't named in the
    // button's text, which lists only a status and a comment state.
    m_hidesSkimmed->setCheckable(true);
    m_status->setMenu(statusMenu);
    for (QWidget *button : {static_cast<QWidget *>(m_unreviewed), static_cast<QWidget *>(m_withComments),
                            static_cast<QWidget *>(m_changed), static_cast<QWidget *>(m_status)})
        chips->addWidget(button);
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *list = new FileList(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("file-navigator-list"));
    m_list->setAccessibleName(QStringLiteral("Changed files"));
    m_list->setHeaderHidden(true);
    // Lets the view measure one row and use its height for the rest, which keeps long lists quick
    // but requires that no row be taller than another.
    m_list->setUniformRowHeights(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIndentation(12);
    m_list->setAnimated(false);
    m_list->setExpandsOnDoubleClick(true);
    // The model is a member and stays owned by the navigator. Setting it also gives the list the
    // selection model that selectPath() and moveSelection() use.
    m_list->setModel(&m_model);
    layout->addWidget(m_list, 1);
    // The false tells the receiver that the file wasn't picked from the filter field;
    // activateSelected() passes true for that.
    list->activated = [this](const QModelIndex &index) {
        emit fileActivated(index.data(Model::PathRole).toString(), false);
    };

    // A child of the viewport, so it lies over the rows and belongs to no layout; afterReset()
    // gives it its geometry.
    m_empty = new QLabel(QStringLiteral("No files match"), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("file-navigator-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();

    connect(m_filter, &QLineEdit::textChanged, this, &FileNavigatorView::applyFilter);
    for (QToolButton *button : {m_unreviewed, m_withComments, m_changed})
        connect(button, &QToolButton::toggled, this, &FileNavigatorView::applyFilter);
    connect(m_hidesSkimmed, &QAction::toggled, this, &FileNavigatorView::applyFilter);
    // The groups are watched through triggered because a switch in an exclusive group toggles two
    // actions, the old one off and the new one on, but triggers only the chosen one. The filter is
    // thus applied once.
    connect(m_commentStates, &QActionGroup::triggered, this, &FileNavigatorView::applyFilter);
    connect(m_statusChoices, &QActionGroup::triggered, this, &FileNavigatorView::applyFilter);
    // Only the reader's click emits flatChanged; a call to setFlat() from outside changes the
    // layout silently.
    connect(m_layoutToggle, &QToolButton::clicked, this, [this] {
        setFlat(!isFlat());
        emit flatChanged(isFlat());
    });
    connect(&m_model, &FileNavigatorModel::reviewedToggleRequested, this,
            &FileNavigatorView::reviewedToggleRequested);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &FileNavigatorView::afterReset);
    // Records a fold only when the reader made it: not while afterReset() puts the folds back, and
    // not during a query, when the tree is opened out for the matches.
    connect(m_list, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_restoring && m_filter->text().isEmpty())
            m_collapsedFolders.insert(index.data(Model::PathRole).toString());
    });
    connect(m_list, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_restoring && m_filter->text().isEmpty())
            m_collapsedFolders.remove(index.data(Model::PathRole).toString());
    });
    // These two come last because they use the toggle and the empty label created above.
    refreshLayoutToggle();
    applyAppearance();
}

void FileNavigatorView::setFiles(QList<FileNavigatorModel::File> files)
{
    // afterReset() selects a row only when the model resets; the selection below covers a change
    // of rows that comes without a reset.
    m_model.setFiles(std::move(files));
    // The rows that stayed keep their place; the current one may have come or gone.
    if (!isChoosing())
        selectPath(m_currentPath);
}

void FileNavigatorView::setCurrentPath(const std::optional<QString> &path)
{
    // Being given the same path again does nothing, so the list doesn't jump back to that row
    // after the reader has moved or scrolled it.
    if (path == m_currentPath)
        return;
    // Stored even while a query is being typed, so that eventFilter() can return to the right file
    // once the field loses focus.
    m_currentPath = path;
    if (!isChoosing())
        selectPath(path);
}

// Gives nothing when no row is current or the current row is a folder, which activateSelected()
// takes as its cue to use the best match.
std::optional<QString> FileNavigatorView::selectedPath() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.data(Model::IsFolderRole).toBool())
        return std::nullopt;
    return current.data(Model::PathRole).toString();
}

void FileNavigatorView::setFlat(bool flat)
{
    m_model.setFlat(flat);
    refreshLayoutToggle();
}

void FileNavigatorView::focusFilter()
{
    m_filter->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, the next letter typed replaces it.
    m_filter->selectAll();
}

bool FileNavigatorView::isChoosing() const
{
    // While the reader types a query, the best match is the current row; once the keyboard has
    // left the field, the current row follows the review again.
    return m_filter->hasFocus() && !m_filter->text().isEmpty();
}

void FileNavigatorView::applyFilter()
{
    // Built afresh from the controls each time, so a status or comment state that is no longer
    // chosen falls back to the filter's default.
    FileNavigatorModel::Filter filter;
    filter.query = m_filter->text();
    filter.unreviewed = m_unreviewed->isChecked();
    filter.withComments = m_withComments->isChecked();
    filter.changedSinceReviewed = m_changed->isChecked();
    filter.hidesSkimmed = m_hidesSkimmed->isChecked();
    // The menu's button says what it keeps.
    QStringList chosenTitles;
    if (const QAction *chosen = m_statusChoices->checkedAction(); chosen && chosen->data().isValid())
        chosenTitles.append(chosen->text());
    if (const QAction *chosen = m_commentStates->checkedAction(); chosen && chosen->data().isValid()) {
        filter.commentState = CommentPlacement::State(chosen->data().toInt());
        chosenTitles.append(chosen->text());
    }
    // Choosing Added and Comments Moved makes the button read "Added, Comments Moved". The two
    // "Any" entries carry no data and add nothing.
    m_status->setText(chosenTitles.isEmpty() ? QStringLiteral("Status")
                                             : chosenTitles.join(QStringLiteral(", ")));
    if (const QAction *chosen = m_statusChoices->checkedAction(); chosen && chosen->data().isValid())
        filter.mark = Mark(chosen->data().toInt());
    m_model.setFilter(filter);
}

void FileNavigatorView::afterReset()
{
    {
        // While this is set, the collapse() calls below aren't taken for the reader's own folding,
        // whose handler would write to the set being walked here. The inner scope ends it before
        // the selection is made.
        const QScopedValueRollback restoring(m_restoring, true);
        // A reset loses which folders were open, so all are opened first and the remembered ones
        // folded again. With a query they stay open, as a fold could hide a match.
        m_list->expandAll();
        if (m_filter->text().isEmpty()) {
            for (const QString &folder : std::as_const(m_collapsedFolders)) {
                const QModelIndex index = m_model.indexForPath(folder);
                // A folder that isn't listed now is skipped but stays remembered, so it comes back
                // folded if it returns.
                if (index.isValid())
                    m_list->collapse(index);
            }
        }
    }
    // Has to follow the folding: selectPath() opens the folders above its row, and folding
    // afterwards would hide that row again.
    selectPath(isChoosing() ? m_model.bestMatch() : m_currentPath);
    // The message is for files that exist but are all filtered out; a review without files leaves
    // the list blank.
    const bool empty = m_model.rowCount() == 0 && !m_model.files().isEmpty();
    m_empty->setVisible(empty);
    // Keeps the message near the top and not in the middle of a tall list. In a viewport of 240 by
    // 400 the label is 224 wide and reaches from 8 to 59, which makes it 52 high.
    if (empty)
        m_empty->setGeometry(m_list->viewport()
                                 ->rect()
                                 .adjusted(8, 8, -8, -8)
                                 .intersected(QRect(0, 0, m_list->viewport()->width(), 60)));
}

void FileNavigatorView::selectPath(const std::optional<QString> &path)
{
    const QModelIndex index = path ? m_model.indexForPath(*path) : QModelIndex();
    QItemSelectionModel *selection = m_list->selectionModel();
    if (!index.isValid()) {
        // Clears the current index along with the selection, so selectedPath() then reports
        // nothing instead of an earlier file.
        selection->clear();
        return;
    }
    // A row inside a collapsed folder shows its folder open: the reader asked for that file.
    for (QModelIndex folder = index.parent(); folder.isValid(); folder = folder.parent()) {
        // This runs outside the restoring guard. With an empty filter the folder therefore also
        // leaves m_collapsedFolders and stays open after the next reset.
        if (!m_list->isExpanded(folder))
            m_list->expand(folder);
    }
    // Sets the current and the selected row together; selectedPath() and moveSelection() read the
    // current one, while the highlight shows the selected one.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

// Walks over the rows as displayed, so the contents of folded folders are skipped and a folder's
// own row can become current. It stops at the ends: 10 steps with 4 rows below move by 4. Without
// a current row, either direction starts at the first one, and an empty list changes nothing.
void FileNavigatorView::moveSelection(int steps)
{
    QModelIndex index = m_list->currentIndex();
    if (!index.isValid()) {
        index = m_model.index(0, 0);
    } else {
        for (int step = 0; step < std::abs(steps); ++step) {
            const QModelIndex next = steps > 0 ? m_list->indexBelow(index) : m_list->indexAbove(index);
            if (!next.isValid())
                break;
            index = next;
        }
    }
    if (index.isValid()) {
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    }
}

void FileNavigatorView::activateSelected(bool fromFilter)
{
    std::optional<QString> path = selectedPath();
    // With no file row current, as on a folder, Return still opens the best match for the query,
    // if there is one.
    if (!path)
        path = m_model.bestMatch();
    if (path)
        emit fileActivated(*path, fromFilter);
}

bool FileNavigatorView::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field ends the choosing, so the row goes back to the file under review. The
    // event isn't consumed, and the field still handles its own loss of focus.
    if (watched == m_filter && event->type() == QEvent::FocusOut)
        selectPath(m_currentPath);
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        // The list's row moves while the focus stays in the field. Returning true keeps the field
        // from acting on the same key.
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_PageDown:
            moveSelection(10);
            return true;
        case Qt::Key_PageUp:
            moveSelection(-10);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activateSelected(true);
            return true;
        case Qt::Key_Escape:
            // Escape takes two steps: the first press clears the query, which applies the filter
            // again through textChanged, and a press in an empty field asks to be dismissed.
            if (m_filter->text().isEmpty())
                emit dismissed();
            else
                m_filter->clear();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileNavigatorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyAppearance();
}

void FileNavigatorView::refreshLayoutToggle()
{
    // The icon is drawn in a fixed colour, so it is made anew when the appearance changes as well
    // as when the layout does.
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor color = Palette::color(Palette::Color::secondaryLabel, appearance);
    const bool flat = isFlat();
    m_layoutToggle->setIcon(
        Icons::icon(flat ? QStringLiteral("list.bullet.indent") : QStringLiteral("list.bullet"), color, 16));
    const QString title = flat ? QStringLiteral("Show as Tree") : QStringLiteral("Show as List");
    m_layoutToggle->setToolTip(title);
    m_layoutToggle->setAccessibleName(title);
}

void FileNavigatorView::applyAppearance()
{
    // Setting the palette below sends another palette change.
    if (m_applyingAppearance)
        return;
    // Set before setPalette(), whose palette change comes back through changeEvent() and would
    // call this method again without end. It is reset when the method returns.
    const QScopedValueRollback applying(m_applyingAppearance, true);
    const Palette::Appearance appearance = Palette::appearance(palette());
    QPalette shown = palette();
    // Window fills the navigator itself and Base the views and fields inside it, so both get one
    // colour and the sidebar looks like a single surface.
    shown.setColor(QPalette::Window, Palette::color(Palette::Color::controlBackground, appearance));
    shown.setColor(QPalette::Base, Palette::color(Palette::Color::controlBackground, appearance));
    setPalette(shown);
    TextStyle::setColor(m_empty, Palette::color(Palette::Color::secondaryLabel, appearance));
    refreshLayoutToggle();
}
