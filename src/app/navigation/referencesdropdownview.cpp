/*
 * Draws the floating panel: a fixed header with symbol, count and close button above a scrolling
 * list of rows. The presentation, font size and root folder are its inputs; a change to the
 * references, the size or the folder goes through rebuild(), which replaces the rows and fits the
 * height. Colours are handled apart from that in applyAppearance(), which runs at construction and
 * on palette changes. Row clicks, the close button and Escape leave as signals, and the panel does
 * not hide itself.
 */
#include "navigation/referencesdropdownview.h"

#include "navigation/referencerow.h"
#include "theme/elidedlabel.h"
#include "theme/glass.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/widgetstyle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// listPadding and rowSpacing serve both the row layout and the height sum in rebuild(), which have
// to agree for the list to fit its rows.
constexpr int headerHeight = 34;
constexpr int listPadding = 6;
constexpr int rowSpacing = 2;

} // namespace

ReferencesDropdownView::ReferencesDropdownView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("references-dropdown"));
    setAccessibleName(QStringLiteral("references-dropdown"));
    setFixedWidth(panelWidth);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(6);
    m_icon = new QLabel(header);
    m_symbol = new ElidedLabel(Qt::ElideMiddle, header);
    m_symbol->setObjectName(QStringLiteral("references-symbol"));
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("references-count"));
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("references-close"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close"));
    // Clicking the button leaves the focus where it is, so Escape keeps reaching the dropdown.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    connect(m_close, &QToolButton::clicked, this, &ReferencesDropdownView::dismissRequested);
    headerLayout->addWidget(m_icon);
    headerLayout->addWidget(m_symbol, 0);
    headerLayout->addWidget(m_count);
    headerLayout->addSpacing(8);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_close);
    layout->addWidget(header);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("references-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport must not fill itself, or it would hide the panel painted by paintEvent().
    m_list->viewport()->setAutoFillBackground(false);
    m_rowsHolder = new QWidget(m_list);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_rowsLayout->setSpacing(rowSpacing);
    // The stretch stays last, since rebuild() inserts rows before it by index. It takes up spare
    // height, so the rows stay together at the top.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_rowsHolder);
    m_rowsHolder->setAutoFillBackground(false); // after setWidget, which turns it on: the panel shows through
    layout->addWidget(m_list);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.22 * 255)));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    applyAppearance();
    rebuild();
}

QString ReferencesDropdownView::countText(qsizetype count)
{
    return QStringLiteral("%1 place%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// The lists are compared before the old one is overwritten. With equal references the row widgets
// stay, and so does the count; only the symbol's text can differ. The anchor is stored but has no
// effect on what is drawn here.
void ReferencesDropdownView::setPresentation(const SymbolReferencesPresentation &presentation)
{
    const bool sameRows = presentation.references == m_presentation.references;
    m_presentation = presentation;
    if (sameRows) {
        m_symbol->setText(m_presentation.symbol);
        return;
    }
    rebuild();
}

// An unchanged size returns early, because a rebuild throws away every row widget.
void ReferencesDropdownView::setFontSize(qreal fontSize)
{
    if (fontSize == m_fontSize)
        return;
    m_fontSize = fontSize;
    rebuild();
}

void ReferencesDropdownView::setRootFolder(const QString &rootFolder)
{
    if (rootFolder == m_rootFolder)
        return;
    m_rootFolder = rootFolder;
    rebuild();
}

// Rows take their font size and root folder at construction, so a change to either needs new rows,
// not an update of the old ones.
void ReferencesDropdownView::rebuild()
{
    m_symbol->setFont(WidgetStyle::pointFont(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                             std::max<qreal>(m_fontSize - 1, 10), QFont::DemiBold));
    m_symbol->setText(m_presentation.symbol);
    m_count->setFont(WidgetStyle::pointFont(font(), std::max<qreal>(m_fontSize - 3, 9)));
    m_count->setText(countText(m_presentation.references.size()));

    // Deleting a row also takes it out of the layout, which leaves just the stretch. The list is
    // cleared at once so that it holds no dangling pointers.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const TSReference &reference : m_presentation.references) {
        auto *row = new ReferenceRow(reference, m_fontSize, m_rootFolder, m_rowsHolder);
        // Rows are told apart by their position: equal references open each its own.
        const qsizetype index = m_rows.size();
        // The click looks up the reference by index in m_presentation when it happens. That holds
        // because a different list always leads to a rebuild, which renews the indices.
        connect(row, &ReferenceRow::openRequested, this,
                [this, index] { emit openRequested(m_presentation.references.at(index)); });
        m_rowsLayout->insertWidget(int(index), row);
        m_rows.append(row);
    }

    // The list is as tall as its rows, up to the limit; beyond it, it scrolls under the fixed header.
    int rowsHeight = 2 * listPadding;
    // Uses size hints, as the new rows have not been laid out yet. Three rows of 50 give 12 + 150
    // + 4 = 166; six give 322, which is cut to 280. Without rows the spacing term stays 0 and the
    // height is 12.
    for (ReferenceRow *row : std::as_const(m_rows))
        rowsHeight += row->sizeHint().height();
    rowsHeight += rowSpacing * int(std::max<qsizetype>(m_rows.size() - 1, 0));
    m_list->setFixedHeight(std::min(rowsHeight, maximumListHeight));
    // The panel follows the list's new fixed height. At the limit that is 34 + 1 + 280 = 315,
    // within the overlay's placement maximum of 320.
    adjustSize();
}

// Escape stops here; other keys go to the base class, which lets them travel on to the parent.
void ReferencesDropdownView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The focus is taken on the next turn of the event loop, after the current show has finished. With
// this view as context, the call is dropped if the view is destroyed first.
void ReferencesDropdownView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Escape reaches the dropdown once it has the focus.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::PopupFocusReason); });
}

void ReferencesDropdownView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Glass::paint(painter, QRectF(rect()), 12, Palette::appearance(palette()));
}

void ReferencesDropdownView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyAppearance();
}

// These colours are baked into icons, palettes and a style sheet, so they don't follow the palette
// by themselves. The rows are left out because each recolours itself in its own changeEvent().
void ReferencesDropdownView::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    const int iconSize = 14;
    WidgetStyle::setSymbol(m_icon, QStringLiteral("arrow.triangle.branch"), secondary, iconSize);
    WidgetStyle::setTextColor(m_symbol, Palette::color(Palette::Color::label, appearance));
    WidgetStyle::setTextColor(m_count, secondary);
    const QIcon close = Icons::icon(QStringLiteral("xmark.circle.fill"),
                                    Palette::color(Palette::Color::tertiaryLabel, appearance), 16);
    m_close->setIcon(close);
    // Without an icon the button falls back to a multiplication sign, so it never ends up blank.
    m_close->setText(close.isNull() ? QStringLiteral("\u00D7") : QString());
    // The divider is a bare widget that fills itself with its Window colour, so that role carries
    // the separator colour.
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::color(Palette::Color::separator, appearance));
    m_divider->setPalette(dividerPalette);
    // A slim overlay-like scroller instead of the style's full trough.
    const QColor handle = Palette::color(Palette::Color::label, appearance, 0.25);
    m_list->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 9px; background: transparent; margin: 4px 2px 4px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(WidgetStyle::cssColor(handle)));
}
