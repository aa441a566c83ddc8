/*
 * Builds one clickable row: file name, line number and folder side by side, with the source line
 * below them. The constructor fills the labels from the reference, and applyAppearance() colours
 * them then and after each palette change. The labels let mouse events through, so presses and
 * releases arrive at the row itself. The event handlers keep m_hovering and m_pressed; painting
 * reads the first, and a left press followed by a release inside the row emits openRequested().
 */
#include "navigation/referencerow.h"

#include "navigation/filesystem.h"
#include "theme/elidedlabel.h"
#include "theme/palette.h"
#include "theme/widgetstyle.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ReferenceRow::ReferenceRow(const TSReference &reference, qreal fontSize, const QString &rootFolder,
                           QWidget *parent)
    : QWidget(parent)
    , m_reference(reference)
{
    setAttribute(Qt::WA_Hover);
    setToolTip(QDir::toNativeSeparators(reference.file));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(3);

    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    m_file = new QLabel(QFileInfo(reference.file).fileName(), this);
    // QLabel otherwise guesses the format, and a file name that looks like markup would be
    // rendered as rich text.
    m_file->setTextFormat(Qt::PlainText);
    // Label sizes follow the given size down to a floor: at 13 the name gets 11, line and folder
    // 10 and the text 12; at 11 they get 10, 9 and 10.
    m_file->setFont(WidgetStyle::pointFont(font(), std::max<qreal>(fontSize - 2, 10), QFont::Medium));
    m_line = new QLabel(QStringLiteral("line %1").arg(reference.line), this);
    m_line->setFont(WidgetStyle::pointFont(font(), std::max<qreal>(fontSize - 3, 9)));
    m_folder = new ElidedLabel(Qt::ElideLeft, this);
    m_folder->setObjectName(QStringLiteral("reference-folder"));
    m_folder->setText(folderText(reference.file, rootFolder));
    m_folder->setFont(WidgetStyle::pointFont(font(), std::max<qreal>(fontSize - 3, 9)));
    // It takes what the name and line leave, and never widens the row.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    firstLine->addWidget(m_file);
    firstLine->addWidget(m_line);
    firstLine->addWidget(m_folder, 1);
    layout->addLayout(firstLine);

    m_text = new ElidedLabel(Qt::ElideRight, this);
    m_text->setText(shownLineText(reference.lineText));
    m_text->setFont(WidgetStyle::pointFont(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                           std::max<qreal>(fontSize - 1, 10)));
    layout->addWidget(m_text);

    // The labels are part of the one click target.
    for (QWidget *child : std::initializer_list<QWidget *>{m_file, m_line, m_folder, m_text})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyAppearance();
}

// Two indices move inwards and what lies between them is kept: a tab, "foo();" and a space give
// start 1 and end 7. On a blank line start reaches end, which stops the second loop and leaves an
// empty string.
QString ReferenceRow::shownLineText(const QString &lineText)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = lineText.size();
    while (start < end && isBlank(lineText[start]))
        ++start;
    while (end > start && isBlank(lineText[end - 1]))
        --end;
    return lineText.mid(start, end - start);
}

QString ReferenceRow::folderText(const QString &file, const QString &rootFolder)
{
    // Without a project (no review around the list) the path is shown as the service gave it.
    const QString path =
        rootFolder.isEmpty() ? QDir::cleanPath(file) : FileSystem::displayPath(rootFolder, file);
    // The folder is all that precedes the last slash: "src/app/main.cpp" gives "src/app", a bare
    // "main.cpp" an empty string. Native separators come last because this search needs "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // A file right below the file-system root keeps its "/".
    return QDir::toNativeSeparators(slash == 0 ? path.left(1) : path.left(slash));
}

void ReferenceRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

// Also forgets a pending press, so a release that comes after the leave is no click.
void ReferenceRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    m_pressed = false;
    update();
}

// Pressing another button cancels a pending left press. Accepting the event keeps it from going on
// to the parent widget.
void ReferenceRow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// The click is decided before m_pressed is reset, and the signal comes last, so no member is
// touched after its receivers have run.
void ReferenceRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clicked =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked)
        emit openRequested();
}

void ReferenceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette::Appearance appearance = Palette::appearance(palette());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The control background is the panel's own colour in light; a faint tint keeps the rows apart.
    QColor fill = Palette::color(Palette::Color::controlBackground, appearance, m_hovering ? 0.9 : 0.45);
    painter.fillPath(path, fill);
    painter.fillPath(path, Palette::color(Palette::Color::label, appearance, m_hovering ? 0.07 : 0.025));
}

// The label colours are set explicitly and have to be worked out again for the new palette.
void ReferenceRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyAppearance();
}

void ReferenceRow::applyAppearance()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    const QColor secondary = Palette::color(Palette::Color::secondaryLabel, appearance);
    WidgetStyle::setTextColor(m_file, Palette::color(Palette::Color::label, appearance));
    WidgetStyle::setTextColor(m_line, secondary);
    WidgetStyle::setTextColor(m_folder, secondary);
    WidgetStyle::setTextColor(m_text, secondary);
}
