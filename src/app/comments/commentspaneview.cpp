/*
 * Shows the review's comments as a scrolling column of cards under a header with the open count,
 * copy and clear buttons, a filter and a notice for failed saves. The comments live in the
 * controller: a card reports a click or a decision by signal with its comment's id, and the pane
 * either calls the controller or emits jumpRequested(). When the controller says that comments or
 * filter changed, rebuildCards() throws the cards away, makes new ones from shownComments() and
 * then refreshes empty state, header, selection and changed lines. Placements and changed-line ids
 * are kept in the pane, because they must be handed to the new cards after each rebuild. The list
 * holds the keyboard focus for its cards, so key handling, focus rings and accessibility all go by
 * the selected card.
 */
#include "comments/commentspaneview.h"

#include "comments/reviewcommentscontroller.h"
#include "foundation/text.h"
#include "theme/contrast.h"
#include "theme/focusring.h"
#include "theme/glass.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/panelbutton.h"
#include "theme/shortcuttext.h"
#include "theme/textstyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// Used twice: as the header's fixed height and as the y at which paintEvent() draws the hairline,
// which is where the one-pixel divider widget lies below the header. The two stay aligned because
// both read this constant.
constexpr int headerHeight = 44;
// Read by both sizeHint() and paintEvent() of CodeSnippetView, so that the height asked for fits
// the lines drawn.
constexpr int snippetLineLimit = 3;
constexpr auto selectionScrollDuration = 200; // ms

// Tab is named on its own because Unicode files it under control characters, not under
// Separator_Space; that category brings in the others, such as the no-break space.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// An empty line counts as blank, since all_of() is true for an empty range: "" and " \t" are
// blank, "  x" is not.
bool isBlank(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(), isHorizontalSpace);
}

// A one-line text shortened in the middle when it does not fit.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        // Clicks pass through to the widget below, so that pressing the file name acts like
        // pressing the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    const QString &text() const { return m_text; }

    // Asks for the width of the full text plus one pixel, so at its preferred size nothing is
    // shortened; the middle is elided once the layout gives it less.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
    }
    // Lets the layout squeeze the label down to about six characters. Without this the full text
    // would be the least width, and a long file name would push the rest of the title row out.
    QSize minimumSizeHint() const override
    {
        return {QFontMetrics(font()).averageCharWidth() * 6, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        // Shortened afresh from the current width on each paint, so a resize needs no bookkeeping
        // and m_text stays whole for text().
        const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString m_text;
    QColor m_color;
};

// The comment's position in the list, in a small filled circle.
class IndexBadge : public QWidget {
public:
    IndexBadge(int index, QWidget *parent)
        : QWidget(parent)
        , m_text(QString::number(index))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // At least 16 wide, so a short number sits in a circle and a long one in a capsule: a digit 7
    // pixels wide gives 13 and thus 16 by 16, a number 21 pixels wide gives 27 by 16.
    QSize sizeHint() const override
    {
        const int digits = QFontMetrics(font()).horizontalAdvance(m_text) + 6;
        return {std::max(16, digits), 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        // Pulled in by half a pixel on each side, because a one-pixel pen is centred on the path
        // and would otherwise be cut off at the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Palette::color(Palette::Color::controlBackground, appearance));
        painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
        painter.drawRoundedRect(circle, circle.height() / 2, circle.height() / 2);
        painter.setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The comment's code: a teal bar and at most three lines in a monospaced font.
class CodeSnippetView : public QWidget {
public:
    // Keeps the code already dedented and split. Splitting gives at least one entry even for empty
    // text, so m_lines is not empty and the snippet is at least one line high.
    CodeSnippetView(const QString &codeText, QWidget *parent)
        : QWidget(parent)
        , m_lines(CommentsPaneView::dedentedCodeText(codeText).split(QLatin1Char('\n')))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Takes whatever width the card has, so long code is elided and does not widen the card;
        // the height is fixed by sizeHint().
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setText(const QString &codeText)
    {
        // Compared after dedenting, so code that differs just in its common indentation or in
        // blank lines around it causes no new layout.
        const QStringList lines = CommentsPaneView::dedentedCodeText(codeText).split(QLatin1Char('\n'));
        if (lines == m_lines)
            return;
        m_lines = lines;
        // The number of lines may have changed and with it the fixed height; without this the
        // layout would keep the old one.
        updateGeometry();
        update();
    }

    // With a line spacing of 15, two lines ask for 2 × 15 + 2 × 6 = 42 pixels; ten lines are held
    // to three and ask for 57.
    QSize sizeHint() const override
    {
        const int lines = int(std::min<qsizetype>(m_lines.size(), snippetLineLimit));
        return {120, lines * QFontMetrics(font()).lineSpacing() + 2 * verticalPadding};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        // Clipping to the rounded rectangle keeps both the background and the teal bar at the left
        // edge inside the corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, appearance));
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
        painter.fillPath(bar, Palette::color(Palette::Color::teal, appearance, 0.75));

        const QFontMetrics metrics(font());
        painter.setPen(Palette::color(Palette::Color::secondaryLabel, appearance));
        const int textLeft = 3 + horizontalPadding;
        const int textWidth = width() - textLeft - horizontalPadding;
        const qsizetype shown = std::min<qsizetype>(m_lines.size(), snippetLineLimit);
        // With five lines, `shown` is 3 and the line at index 2 gets " …" before it is elided. A
        // line too long for the width ends in an ellipsis anyway, so the mark is there in both
        // cases.
        for (qsizetype i = 0; i < shown; ++i) {
            QString line = m_lines.at(i);
            // Tabs are widened in this copy just for drawing; m_lines keeps them, since setText()
            // compares against it.
            line.replace(QLatin1Char('\t'), QStringLiteral("    "));
            // The last shown line says that more follows.
            if (i == shown - 1 && m_lines.size() > shown)
                line = metrics.elidedText(line + QStringLiteral(" \u2026"), Qt::ElideRight, textWidth);
            else
                line = metrics.elidedText(line, Qt::ElideRight, textWidth);
            // The first line starts below the padding and the others follow by line spacing: at a
            // spacing of 15 the third line begins at 6 + 2 × 15 = 36. sizeHint() counts in the
            // same way.
            const int y = verticalPadding + int(i) * metrics.lineSpacing();
            painter.drawText(QRect(textLeft, y, textWidth, metrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
        }
    }

private:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 6;
    QStringList m_lines;
};

} // namespace

// One comment of the list.
class CommentCard : public QWidget {
    Q_OBJECT

public:
    // Builds the card from the comment as it is now and keeps copies of what it needs later. The
    // card does not follow later changes to the comment's body, status or replies: the pane makes
    // a new card for those. What can change on a living card is its placement, changed-lines flag,
    // selection and font size.
    CommentCard(const ReviewComment &comment, int index, qreal fontSize, QWidget *parent)
        : QWidget(parent)
        , m_id(comment.id)
    {
        setObjectName(QStringLiteral("comment-card"));
        setProperty("commentId", comment.id.toString(QUuid::WithoutBraces));
        setToolTip(QStringLiteral("Jump to this code"));
        setAttribute(Qt::WA_Hover);
        // What a screen reader says first: which code the comment is on, then what it says.
        setAccessibleName(
            QStringLiteral("%1, %2").arg(Text::readableName(comment.filePath), comment.lineLabel()));
        setAccessibleDescription(comment.body);
        m_status = comment.status;
        setCursor(Qt::PointingHandCursor);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);

        auto *titleRow = new QWidget(this);
        // A name's bytes that are not UTF-8 read as git writes them.
        const QString shownPath = Text::readableName(comment.filePath);
        titleRow->setToolTip(shownPath);
        auto *titleLayout = new QHBoxLayout(titleRow);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        titleLayout->setSpacing(6);
        m_index = new IndexBadge(index, titleRow);
        m_fileName = new ElidedLabel(QFileInfo(shownPath).fileName(), titleRow);
        m_fileName->setObjectName(QStringLiteral("comment-card-file"));
        m_lineLabel = new QLabel(comment.lineLabel(), titleRow);
        m_lineLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_lineLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The number the agent knows it by, and who wrote it when that was the agent.
        QStringList tags;
        // Both tags are optional. When neither applies the label is hidden below, so that it takes
        // no space in the title row.
        if (!comment.agentID().isEmpty())
            tags.append(comment.agentID());
        if (comment.author == ReviewComment::Author::agent)
            tags.append(QStringLiteral("from the agent"));
        m_tags = new QLabel(tags.join(QStringLiteral(" · ")), titleRow);
        m_tags->setObjectName(QStringLiteral("comment-card-tags"));
        m_tags->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tags->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_tags->setVisible(!tags.isEmpty());
        m_delete = new PanelButton(PanelButton::Style::plain, titleRow);
        m_delete->setObjectName(QStringLiteral("delete-comment-button"));
        m_delete->setSymbol(QStringLiteral("xmark.circle.fill"));
        m_delete->setUsesTertiaryColor(true);
        m_delete->setToolTip(QStringLiteral("Delete comment"));
        m_delete->setAccessibleName(QStringLiteral("Delete comment"));
        QSizePolicy keepSpace = m_delete->sizePolicy();
        // The delete button comes and goes with the pointer and the selection; keeping its space
        // stops the title row from shifting when it does.
        keepSpace.setRetainSizeWhenHidden(true);
        m_delete->setSizePolicy(keepSpace);
        titleLayout->addWidget(m_index, 0, Qt::AlignVCenter);
        titleLayout->addWidget(m_fileName, 0, Qt::AlignVCenter);
        titleLayout->addWidget(m_lineLabel, 0, Qt::AlignVCenter);
        titleLayout->addWidget(m_tags, 0, Qt::AlignVCenter);
        titleLayout->addStretch(1);
        titleLayout->addWidget(m_delete, 0, Qt::AlignVCenter);
        connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_id); });

        // Said in words and a symbol, not by colour alone; hidden until the lines are known to differ.
        m_linesChanged = new QWidget(this);
        m_linesChanged->setObjectName(QStringLiteral("comment-card-lines-changed"));
        m_linesChanged->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *changedLayout = new QHBoxLayout(m_linesChanged);
        changedLayout->setContentsMargins(0, 0, 0, 0);
        changedLayout->setSpacing(5);
        m_linesChangedIcon = new QLabel(m_linesChanged);
        m_linesChangedText = new QLabel(CommentsPaneView::linesChangedText(), m_linesChanged);
        m_linesChangedText->setWordWrap(true);
        // With an ignored width the label does not ask for the room of its whole sentence; it
        // takes what the card has and wraps.
        m_linesChangedText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        changedLayout->addWidget(m_linesChangedIcon, 0, Qt::AlignTop);
        changedLayout->addWidget(m_linesChangedText, 1, Qt::AlignVCenter);
        m_linesChanged->hide();

        m_codeText = comment.codeText;
        m_writtenLines = comment.lineLabel();
        m_snippet = new CodeSnippetView(comment.codeText, this);
        // The code as written, beside the code as it reads now, on request.
        m_originalToggle = new PanelButton(PanelButton::Style::plain, this);
        m_originalToggle->setObjectName(QStringLiteral("comment-card-original-toggle"));
        m_originalToggle->setCheckable(true);
        m_originalToggle->hide();
        // refreshOriginal() alone decides whether the written code shows, both on this signal and
        // after a change of placement.
        connect(m_originalToggle, &QPushButton::toggled, this, [this] { refreshOriginal(); });
        m_originalTitle = new QLabel(QStringLiteral("As written:"), this);
        m_originalTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_originalTitle->hide();
        // Holds the code as written for the life of the card, while m_snippet is switched to the
        // present code by refreshState().
        m_original = new CodeSnippetView(comment.codeText, this);
        m_original->setObjectName(QStringLiteral("comment-card-original"));
        m_original->hide();
        m_body = new QLabel(comment.body, this);
        m_body->setObjectName(QStringLiteral("comment-card-body"));
        m_body->setWordWrap(true);
        // A word longer than the card (a path, a URL) must not widen the card past the pane.
        QSizePolicy bodyPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A size policy made afresh has height-for-width off. It is turned on so that the layout
        // asks the wrapped body how high it is at the card's width.
        bodyPolicy.setHeightForWidth(true);
        m_body->setSizePolicy(bodyPolicy);
        // The body is shown as typed: markup in a comment, such as a tag in quoted code, must not
        // be read as rich text. The replies and the proposal do the same.
        m_body->setTextFormat(Qt::PlainText);
        // A label with selectable text handles mouse events itself, so a click on it does not
        // reach the card's mouseReleaseEvent(). That is why eventFilter() below watches the body.
        m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_body->setContentsMargins(2, 0, 2, 0);
        m_body->installEventFilter(this);

        layout->addWidget(titleRow);
        layout->addWidget(m_linesChanged);
        layout->addWidget(m_snippet);
        layout->addWidget(m_originalToggle, 0, Qt::AlignLeft);
        layout->addWidget(m_originalTitle);
        layout->addWidget(m_original);
        layout->addWidget(m_body);
        // Both append to the card's layout, so they come after the body and in this order.
        // setFontSize() and applyColors() follow them, because they also reach the replies, the
        // proposal and the buttons made here.
        buildThread(comment);
        buildActions(comment);
        setFontSize(fontSize);
        applyColors();
        refreshDeleteButton();
    }

    const QUuid &id() const { return m_id; }
    bool isSelected() const { return m_selected; }
    // Asks isHidden(), not isVisible(): the answer is about the card's own state and stays right
    // while the pane itself is not on screen.
    bool showsLinesChanged() const { return !m_linesChanged->isHidden(); }
    /// The state line shown ("Edited 1/4 · lines 2–6, was 2–5"); empty while hidden.
    QString stateText() const { return showsLinesChanged() ? m_linesChangedText->text() : QString(); }

    // The coarser of two sources for the state line: refreshState() uses this flag just while the
    // card has no placement.
    void setLinesChanged(bool changed)
    {
        m_linesChangedFlag = changed;
        refreshState();
    }

    /// Where the comment stands now; null while it is not placed.
    void setPlacement(const CommentPlacement::Placement *placement)
    {
        // Copied, so that the card does not point into the pane's hash, which setPlacements()
        // replaces.
        m_placement = placement ? std::optional(*placement) : std::nullopt;
        refreshState();
    }
    bool isHovered() const { return m_hovered; }

    // Redraws the card and tells assistive technology. The early return keeps refreshSelection(),
    // which calls this on all cards, from announcing those whose selection stayed as it was.
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        refreshDeleteButton();
        update();
        // The bit names which state changed, not its new value. A screen reader asks
        // CommentCardAccessible::state() for that, so m_selected has to be set before the event is
        // sent.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }

    // Derives the sizes of the parts from the one text size, each with a lower bound that keeps it
    // legible: at 13 the badge gets 10 and the file name 12, at 10 the badge gets 9 instead of 7.
    // Replies, proposal and status label exist on some cards and not on others, hence the null
    // checks.
    void setFontSize(qreal fs)
    {
        // The font comes before the fixed size, because sizeHint() measures the number in the
        // badge's current font.
        m_index->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::DemiBold));
        m_index->setFixedSize(m_index->sizeHint()); // a long file name never squeezes the number away
        m_fileName->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 1, 10), QFont::DemiBold));
        m_lineLabel->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9)));
        m_linesChangedText->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::Medium));
        // Kept in a field because the symbol is drawn again when the placement or the palette
        // changes, not just here.
        m_linesChangedSymbolSize = int(std::max<qreal>(fs - 2, 10));
        applyLinesChangedSymbol();
        m_delete->setSymbolSize(int(std::max<qreal>(fs, 12)));
        QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        code.setPointSizeF(std::max<qreal>(fs - 2, 10));
        m_snippet->setFont(code);
        m_body->setFont(TextStyle::sized(font(), fs));
        const QFont small = TextStyle::sized(font(), std::max<qreal>(fs - 3, 9));
        m_tags->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::DemiBold));
        m_originalTitle->setFont(small);
        m_originalToggle->setFont(small);
        m_original->setFont(code);
        for (QLabel *reply : std::as_const(m_replies))
            reply->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 1, 10)));
        if (m_proposalText)
            m_proposalText->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 1, 10)));
        if (m_statusLabel)
            m_statusLabel->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10), QFont::DemiBold));
        for (PanelButton *button : std::as_const(m_actionButtons))
            button->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10)));
        m_index->updateGeometry();
        m_snippet->updateGeometry();
    }

signals:
    void clicked(const QUuid &id);
    void deleteRequested(const QUuid &id);
    void statusRequested(const QUuid &id, ReviewComment::Status status);
    void acceptDoneRequested(const QUuid &id);

protected:
    // Handles the two child widgets that need help from the card. On the body, a left release that
    // leaves text selected was a drag over the text and not a click, so the card is not opened
    // then.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The body's text can be selected; a plain click on it still means the card.
        if (watched == m_body && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !m_body->hasSelectedText())
            emit clicked(m_id);
        // The proposal is a plain QWidget, so its background is painted here, ahead of its own
        // paint event. The painter lives in this block and is gone before the event goes on, since
        // a widget takes one active painter at a time.
        if (watched == m_proposal && event->type() == QEvent::Paint) {
            // The proposal stands out on a faint green, with a green edge.
            QPainter painter(m_proposal);
            painter.setRenderHint(QPainter::Antialiasing);
            const Palette::Appearance appearance = Palette::appearance(palette());
            QPainterPath path;
            path.addRoundedRect(QRectF(m_proposal->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.fillPath(path, Palette::color(Palette::Color::green, appearance, 0.08));
            painter.setPen(QPen(Palette::color(Palette::Color::green, appearance, 0.5), 1));
            painter.drawPath(path);
        }
        // Returns false for these events, so the widget still gets them: the body can go on
        // selecting text and the proposal's paint event runs on.
        return QWidget::eventFilter(watched, event);
    }

    // QWidget ignores a press by default, and it would travel on to the parent. Accepting it makes
    // the card the receiver of the matching release, on which the click depends.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    // The click counts on release and inside the card, so a press can be taken back by moving the
    // pointer off before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked(m_id);
    }

    // The decisions of the card's buttons, where a right click or the menu key asks for them.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        if (m_status == ReviewComment::Status::open) {
            menu.addAction(QStringLiteral("Resolved"), this,
                           [this] { emit statusRequested(m_id, ReviewComment::Status::resolved); });
            menu.addAction(QStringLiteral("Won’t fix"), this,
                           [this] { emit statusRequested(m_id, ReviewComment::Status::wontFix); });
        } else {
            menu.addAction(QStringLiteral("Reopen"), this,
                           [this] { emit statusRequested(m_id, ReviewComment::Status::open); });
        }
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete Comment"), this, [this] { emit deleteRequested(m_id); });
        menu.exec(event->globalPos());
    }

    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        refreshDeleteButton();
        update();
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        refreshDeleteButton();
        update();
        QWidget::leaveEvent(event);
    }

    // Label colours and the state symbol are set from the palette ahead of time and have to be set
    // again when it changes. What paintEvent() draws reads the palette on each paint.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyColors();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        const qreal lineWidth = m_selected ? 1.5 : 1.0;
        // Inset by half the line's width, 0.75 for the selected card and 0.5 for the others, so
        // that the whole stroke falls inside the widget.
        const QRectF frame =
            QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
        QPainterPath path;
        path.addRoundedRect(frame, 10, 10);
        // readableOnCard() repeats the opacities 0.95 and 0.5 to work out which text colours can
        // be read on these fills; change them in both places together.
        painter.fillPath(
            path, Palette::color(Palette::Color::controlBackground, appearance, m_selected ? 0.95 : 0.5));
        // The pointer over a card strengthens its border; the selected card's is the accent.
        const QColor stroke =
            m_selected ? Palette::color(Palette::Color::accent, appearance, 0.7)
                       : Palette::color(Palette::Color::separator, appearance, m_hovered ? 0.7 : 0.35);
        painter.setPen(QPen(stroke, lineWidth));
        painter.drawPath(path);
    }

private:
    void refreshDeleteButton() { m_delete->setVisible(m_hovered || m_selected); }

    // Brings the card in line with where its comment stands now: the state line and its symbol,
    // the lines named in the title, and the code shown. Runs again in full whenever the placement
    // or the flag is set.
    void refreshState()
    {
        QString text;
        // A placement outranks the flag, even when its text is empty: a comment whose code is
        // unchanged on the same lines shows no state line although the flag is set.
        if (m_placement)
            text = CommentsPaneView::placementText(*m_placement);
        else if (m_linesChangedFlag)
            text = CommentsPaneView::linesChangedText();
        m_linesChangedText->setText(text);
        m_linesChanged->setVisible(!text.isEmpty());
        // The title names the lines the comment is on now; the state line says where it was.
        const bool placed = m_placement && m_placement->current.lines.first >= 1;
        m_lineLabel->setText(placed ? reviewLineLabel(
                                 m_placement->current.lines.first,
                                 std::max(m_placement->current.lines.first, m_placement->current.lines.last))
                                    : m_writtenLines);
        m_linesChanged->setAccessibleName(text);
        // Code that reads otherwise now is shown as it reads, with the written code on request.
        const QString now = m_placement && m_placement->isPlaced() ? m_placement->currentText : QString();
        // An empty present text counts as not differing, so a comment whose code has no present
        // text keeps showing the code it was written on.
        const bool differs = !now.isEmpty() && now != m_codeText;
        m_snippet->setText(differs ? now : m_codeText);
        m_originalToggle->setVisible(differs);
        if (!differs)
            m_originalToggle->setChecked(false);
        // Called directly because setChecked(false) emits toggled() just when the button was
        // checked, and the parts below the toggle must follow its visibility in either case.
        refreshOriginal();
        applyLinesChangedSymbol();
        applyColors();
    }

    void refreshOriginal()
    {
        const bool shown = m_originalToggle->isVisible() && m_originalToggle->isChecked();
        m_originalToggle->setText(shown ? QStringLiteral("Hide the code as written")
                                        : QStringLiteral("Show the code as written"));
        m_originalToggle->setSymbol(shown ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        m_originalToggle->setAccessibleName(m_originalToggle->text());
        m_originalTitle->setVisible(shown);
        m_original->setVisible(shown);
    }

    // The agent's word that it is done, and the thread of replies, newest last.
    void buildThread(const ReviewComment &comment)
    {
        // The constructor gives the card a QVBoxLayout, on which this cast relies; buildActions()
        // does the same. With another kind of layout it would still compile and go wrong.
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        for (const ReviewComment::Reply &reply : comment.replies) {
            auto *item = new QLabel(this);
            item->setObjectName(QStringLiteral("comment-card-reply"));
            item->setWordWrap(true);
            item->setTextFormat(Qt::PlainText);
            item->setTextInteractionFlags(Qt::TextSelectableByMouse);
            item->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred));
            // The heading and the text share one label, on separate lines: "Agent · round 2", then
            // what was said.
            item->setText(CommentsPaneView::replyHeading(reply) + QLatin1Char('\n') + reply.text);
            item->setContentsMargins(10, 2, 2, 2);
            item->installEventFilter(this);
            m_replies.append(item);
            layout->addWidget(item);
        }
        // The agent's proposal asks for a decision, so it is left out once the comment is closed,
        // even though the comment still carries it.
        if (comment.doneProposal && comment.status == ReviewComment::Status::open) {
            m_proposal = new QWidget(this);
            m_proposal->setObjectName(QStringLiteral("comment-card-done-proposal"));
            auto *proposalLayout = new QVBoxLayout(m_proposal);
            proposalLayout->setContentsMargins(10, 8, 10, 8);
            proposalLayout->setSpacing(6);
            m_proposalText =
                new QLabel(CommentsPaneView::doneProposalText(*comment.doneProposal), m_proposal);
            m_proposalText->setWordWrap(true);
            m_proposalText->setTextFormat(Qt::PlainText);
            m_proposalText->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred));
            auto *buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto *accept = new PanelButton(PanelButton::Style::prominent, m_proposal);
            accept->setObjectName(QStringLiteral("accept-done-button"));
            accept->setText(QStringLiteral("Accept"));
            accept->setSymbol(QStringLiteral("checkmark"));
            accept->setToolTip(QStringLiteral("The agent dealt with it: resolve the comment"));
            auto *reopen = new PanelButton(PanelButton::Style::bordered, m_proposal);
            reopen->setObjectName(QStringLiteral("reject-done-button"));
            reopen->setText(QStringLiteral("Reopen"));
            reopen->setToolTip(QStringLiteral("Not done yet: keep the comment open for the next round"));
            buttons->addWidget(accept);
            buttons->addWidget(reopen);
            buttons->addStretch(1);
            proposalLayout->addWidget(m_proposalText);
            proposalLayout->addLayout(buttons);
            // Without the filter the proposal would have no background: eventFilter() paints it.
            m_proposal->installEventFilter(this);
            m_actionButtons.append({accept, reopen});
            connect(accept, &QPushButton::clicked, this, [this] { emit acceptDoneRequested(m_id); });
            // The proposal stands on an open comment, so this asks for the status the comment
            // already has. It reaches the controller as an answer to the proposal, not as a change
            // from closed to open.
            connect(reopen, &QPushButton::clicked, this,
                    [this] { emit statusRequested(m_id, ReviewComment::Status::open); });
            layout->addWidget(m_proposal);
        }
    }

    // Resolve (with "Won’t fix" in its menu) on an open comment; the decision and Reopen on a
    // closed one.
    void buildActions(const ReviewComment &comment)
    {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("comment-card-actions"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        if (comment.status == ReviewComment::Status::open) {
            auto *resolve = new PanelButton(PanelButton::Style::bordered, row);
            resolve->setObjectName(QStringLiteral("resolve-comment-button"));
            resolve->setText(QStringLiteral("Resolved"));
            resolve->setSymbol(QStringLiteral("checkmark.circle"));
            resolve->setToolTip(QStringLiteral("Mark the comment resolved: it leaves the prompt"));
            auto *more = new PanelButton(PanelButton::Style::bordered, row);
            more->setObjectName(QStringLiteral("resolve-comment-menu"));
            more->setSymbol(QStringLiteral("chevron.down"));
            more->setToolTip(QStringLiteral("More ways to close the comment"));
            more->setAccessibleName(QStringLiteral("More ways to close the comment"));
            // Owned by the button, so it goes with the card. popup() returns at once, which is why
            // this menu has to outlive the slot that shows it.
            auto *menu = new QMenu(more);
            menu->addAction(QStringLiteral("Resolved"), this,
                            [this] { emit statusRequested(m_id, ReviewComment::Status::resolved); });
            menu->addAction(QStringLiteral("Won’t fix"), this,
                            [this] { emit statusRequested(m_id, ReviewComment::Status::wontFix); });
            connect(more, &QPushButton::clicked, this,
                    [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
            connect(resolve, &QPushButton::clicked, this,
                    [this] { emit statusRequested(m_id, ReviewComment::Status::resolved); });
            rowLayout->addWidget(resolve);
            rowLayout->addWidget(more);
            m_actionButtons.append({resolve, more});
        } else {
            // statusText() gives an empty string for an open comment; this branch is taken for the
            // closed ones, which have a text.
            m_statusLabel = new QLabel(CommentsPaneView::statusText(comment.status), row);
            m_statusLabel->setObjectName(QStringLiteral("comment-card-status"));
            auto *reopen = new PanelButton(PanelButton::Style::bordered, row);
            reopen->setObjectName(QStringLiteral("reopen-comment-button"));
            reopen->setText(QStringLiteral("Reopen"));
            reopen->setSymbol(QStringLiteral("arrow.uturn.backward"));
            reopen->setToolTip(QStringLiteral("Open the comment again: it goes into the next prompt"));
            connect(reopen, &QPushButton::clicked, this,
                    [this] { emit statusRequested(m_id, ReviewComment::Status::open); });
            rowLayout->addWidget(m_statusLabel, 0, Qt::AlignVCenter);
            rowLayout->addSpacing(6);
            rowLayout->addWidget(reopen);
            m_actionButtons.append(reopen);
        }
        rowLayout->addStretch(1);
        static_cast<QVBoxLayout *>(layout())->addWidget(row);
    }

    // Sets the colours that are not read while painting. Runs at construction, on a palette change
    // and after a change of placement, since the state line's colour depends on the placement.
    void applyColors()
    {
        const Palette::Appearance appearance = Palette::appearance(palette());
        m_fileName->setColor(Palette::color(Palette::Color::label, appearance));
        TextStyle::setColor(m_lineLabel, Palette::color(Palette::Color::secondaryLabel, appearance));
        TextStyle::setColor(m_body, Palette::color(Palette::Color::label, appearance));
        TextStyle::setColor(m_linesChangedText, stateColor());
        TextStyle::setColor(m_tags, Palette::color(Palette::Color::secondaryLabel, appearance));
        TextStyle::setColor(m_originalTitle, Palette::color(Palette::Color::secondaryLabel, appearance));
        for (QLabel *reply : std::as_const(m_replies))
            TextStyle::setColor(reply, Palette::color(Palette::Color::label, appearance));
        if (m_proposalText)
            TextStyle::setColor(m_proposalText, Palette::color(Palette::Color::label, appearance));
        if (m_statusLabel)
            TextStyle::setColor(m_statusLabel,
                                readableOnCard(Palette::color(Palette::Color::green, appearance)));
        applyLinesChangedSymbol();
    }

    // A colour as text on the card, at 4.5:1 at least against its fill in either selection state.
    QColor readableOnCard(const QColor &color) const
    {
        const Palette::Appearance appearance = Palette::appearance(palette());
        const QColor window = palette().color(QPalette::Window);
        // Stacks the layers as they are painted: the window, then PaneBody's text background at
        // 0.42, then the card's fill at 0.5 or 0.95. The colour is tested against both results,
        // because it is not set again when the selection changes.
        const QColor list =
            Contrast::composited(Palette::color(Palette::Color::textBackground, appearance, 0.42), window);
        return Contrast::readable(
            color,
            {Contrast::composited(Palette::color(Palette::Color::controlBackground, appearance, 0.5), list),
             Contrast::composited(Palette::color(Palette::Color::controlBackground, appearance, 0.95),
                                  list)});
    }

    // Orange for a comment whose code changed under it, the secondary colour for a quiet move.
    QColor stateColor() const
    {
        const Palette::Appearance appearance = Palette::appearance(palette());
        // Without a placement `quiet` is true as well, but the next test also asks for one, so a
        // card that has just the changed-lines flag gets orange. So do moved, edited, ambiguous
        // and removed comments.
        const bool quiet = !m_placement || m_placement->state == CommentPlacement::State::unchanged
                           || m_placement->state == CommentPlacement::State::reformatted;
        if (quiet && m_placement)
            return Palette::color(Palette::Color::secondaryLabel, appearance);
        return readableOnCard(Palette::color(Palette::Color::orange, appearance));
    }

    void applyLinesChangedSymbol()
    {
        // The warning triangle is the starting choice: it stays for a card without a placement and
        // for edited, ambiguous and removed comments. The switch has no default, so that a
        // compiler which checks enum switches can point out a state added later.
        QString name = QStringLiteral("exclamationmark.triangle");
        if (m_placement) {
            switch (m_placement->state) {
            case CommentPlacement::State::unchanged:
            case CommentPlacement::State::reformatted:
                name = QStringLiteral("arrow.up.arrow.down");
                break;
            case CommentPlacement::State::moved:
                name = QStringLiteral("arrow.right");
                break;
            case CommentPlacement::State::edited:
            case CommentPlacement::State::ambiguous:
            case CommentPlacement::State::removed:
                break;
            }
        }
        const QIcon symbol = Icons::icon(name, stateColor(), m_linesChangedSymbolSize, 2);
        // A null icon clears the label, so that the symbol of an earlier state does not stay
        // behind.
        m_linesChangedIcon->setPixmap(
            symbol.isNull() ? QPixmap() : symbol.pixmap(m_linesChangedSymbolSize, m_linesChangedSymbolSize));
    }

    QUuid m_id;
    // The status when the card was made; the context menu chooses its entries by it.
    ReviewComment::Status m_status = ReviewComment::Status::open;
    bool m_selected = false;
    bool m_hovered = false;
    // What setLinesChanged() was told. Not to be confused with m_linesChanged, the widget of the
    // state line, which a placement can show or hide regardless of this flag.
    bool m_linesChangedFlag = false;
    std::optional<CommentPlacement::Placement> m_placement;
    // The code as written, with its indentation: the measure for whether the present code differs,
    // and what the snippet returns to when it does not.
    QString m_codeText;
    // The label of the lines the comment was written on, for when there is no placement to name
    // others.
    QString m_writtenLines;
    QLabel *m_tags = nullptr;
    PanelButton *m_originalToggle = nullptr;
    QLabel *m_originalTitle = nullptr;
    CodeSnippetView *m_original = nullptr;
    QList<QLabel *> m_replies;
    // Null unless the comment is open and the agent has proposed it as done; m_proposalText is
    // null along with it.
    QWidget *m_proposal = nullptr;
    QLabel *m_proposalText = nullptr;
    // Null on a card for an open comment, which has buttons to close it in this place.
    QLabel *m_statusLabel = nullptr;
    // The buttons of the proposal and of the action row together, kept so that setFontSize()
    // reaches them whichever of them the card has.
    QList<PanelButton *> m_actionButtons;
    IndexBadge *m_index = nullptr;
    ElidedLabel *m_fileName = nullptr;
    QLabel *m_lineLabel = nullptr;
    PanelButton *m_delete = nullptr;
    QWidget *m_linesChanged = nullptr;
    QLabel *m_linesChangedIcon = nullptr;
    QLabel *m_linesChangedText = nullptr;
    int m_linesChangedSymbolSize = 11;
    CodeSnippetView *m_snippet = nullptr;
    QLabel *m_body = nullptr;
};

namespace {

// One choice of the list's filter: a capsule, filled with the accent while chosen.
class FilterChip : public QPushButton {
public:
    using QPushButton::QPushButton;

    // Follows the text, count included, which is why refreshFilter() calls updateGeometry() after
    // it changes a title.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = capsule.height() / 2;
        if (isChecked()) {
            // The title is drawn in white on this fill, so the accent is taken in the shade meant
            // to lie under white text.
            const QColor fill = Palette::fillUnderWhiteText(Palette::Color::accent);
            painter.setBrush(fill);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(capsule, radius, radius);
            painter.setPen(Qt::white);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(
                QPen(Palette::color(Palette::Color::separator, appearance, underMouse() ? 1.0 : 0.6), 1));
            painter.drawRoundedRect(capsule, radius, radius);
            painter.setPen(Palette::color(Palette::Color::label, appearance));
        }
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (FocusRing::isShown(this))
            FocusRing::paint(painter, QRectF(rect()), radius + 1,
                             isChecked() ? FocusRing::onFill() : FocusRing::color(appearance));
    }
};

// The count of comments on a small capsule.
class CountBadge : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette::Appearance appearance = Palette::appearance(palette());
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Palette::color(Palette::Color::controlBackground, appearance));
        painter.setPen(QPen(Palette::color(Palette::Color::separator, appearance), 1));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // QLabel's own paint event opens a painter on the same widget, and two may not be active
        // at once. The capsule has to be finished first in any case, since the number is drawn
        // over it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// Asks before every comment is removed: a sheet over the dimmed pane.
class ClearConfirmation : public QWidget {
public:
    ClearConfirmation(QWidget *parent, std::function<void()> onConfirm)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("clear-comments-confirmation"));
        // Mouse events that the sheet does not handle stop here; without this they would go on to
        // the pane it covers.
        setAttribute(Qt::WA_NoMousePropagation);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        m_sheet = new QWidget(this);
        m_sheet->setObjectName(QStringLiteral("clear-comments-sheet"));
        m_sheet->setMaximumWidth(300);
        auto *layout = new QVBoxLayout(m_sheet);
        layout->setContentsMargins(20, 18, 20, 16);
        layout->setSpacing(6);
        m_title = new QLabel(QStringLiteral("Clear all comments?"), m_sheet);
        m_message = new QLabel(QStringLiteral("This removes every comment in this review."), m_sheet);
        m_message->setWordWrap(true);
        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 10, 0, 0);
        buttons->setSpacing(8);
        m_cancel = new PanelButton(PanelButton::Style::bordered, m_sheet);
        m_cancel->setText(QStringLiteral("Cancel"));
        m_cancel->setObjectName(QStringLiteral("clear-comments-cancel"));
        m_confirm = new PanelButton(PanelButton::Style::destructive, m_sheet);
        m_confirm->setText(QStringLiteral("Clear All"));
        m_confirm->setObjectName(QStringLiteral("clear-comments-confirm"));
        buttons->addStretch(1);
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_confirm);
        layout->addWidget(m_title);
        layout->addWidget(m_message);
        layout->addLayout(buttons);
        outer->addStretch(1);
        outer->addWidget(m_sheet, 0, Qt::AlignHCenter);
        // The spare height is split one part above to two below, which places the sheet above the
        // middle: of 300 spare pixels, 100 lie above it and 200 below.
        outer->addStretch(2);
        Glass::addShadow(m_sheet, 0.22, 24, 6);
        m_sheet->installEventFilter(this);

        connect(m_cancel, &QPushButton::clicked, this, &QWidget::hide);
        // Hidden first, so that the sheet is already gone when clearing the comments sets off the
        // rebuild of the pane.
        connect(m_confirm, &QPushButton::clicked, this, [this, onConfirm = std::move(onConfirm)] {
            hide();
            onConfirm();
        });
        applyStyle(13);
    }

    // Sets fonts and colours together, so the pane calls it both from applyFonts() and from
    // applyColors().
    void applyStyle(qreal fs)
    {
        m_title->setFont(TextStyle::sized(font(), fs, QFont::DemiBold));
        m_message->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10)));
        const QFont buttonFont = TextStyle::sized(font(), std::max<qreal>(fs - 2, 10));
        m_cancel->setFont(buttonFont);
        m_confirm->setFont(buttonFont);
        const Palette::Appearance appearance = Palette::appearance(palette());
        TextStyle::setColor(m_title, Palette::color(Palette::Color::label, appearance));
        TextStyle::setColor(m_message, Palette::color(Palette::Color::secondaryLabel, appearance));
    }

    // Raised because the sheet is a sibling of the pane's other parts and must lie above them. The
    // caller sets the geometry beforehand.
    void present()
    {
        raise();
        show();
        m_cancel->setFocus(Qt::OtherFocusReason); // never the destructive button by default
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The sheet is a plain QWidget, so its glass is painted here before its own paint event,
        // as CommentCard does for the proposal.
        if (watched == m_sheet && event->type() == QEvent::Paint) {
            QPainter painter(m_sheet);
            Glass::paint(painter, QRectF(m_sheet->rect()), 12, Palette::appearance(palette()));
        }
        return QWidget::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The focus is on one of the two buttons, which pass on a key they do not use, so Escape
        // arrives here and cancels like the Cancel button.
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // A click on the dimmed area is swallowed: it neither reaches the pane nor closes the sheet,
    // which takes Cancel or Escape.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = Palette::appearance(palette()) == Palette::Appearance::dark;
        painter.fillRect(rect(), QColor(0, 0, 0, dark ? 90 : 40));
    }

private:
    QWidget *m_sheet = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    PanelButton *m_cancel = nullptr;
    PanelButton *m_confirm = nullptr;
};

// The list's background: the text background, faintly, over the window.
class PaneBody : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Translucent, so the window colour painted by the pane shows through.
        // CommentCard::readableOnCard() counts on this same 0.42.
        painter.fillRect(
            rect(), Palette::color(Palette::Color::textBackground, Palette::appearance(palette()), 0.42));
    }
};

// A card as an item of the list: selectable, selected while its comment is, and focused while
// the list has the keys and it is the card they act on.
class CommentCardAccessible : public QAccessibleWidget {
public:
    explicit CommentCardAccessible(CommentCard *card)
        : QAccessibleWidget(card, QAccessible::ListItem)
    {
    }

    // Cards do not take the keyboard focus themselves; the list around them does. The selected
    // card is therefore reported as focused while the focused widget is one of its ancestors. A
    // button inside the card is not an ancestor, so while that has the focus it speaks for itself.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *card = static_cast<const CommentCard *>(widget());
        state.selectable = true;
        state.selected = card->isSelected();
        state.focusable = true;
        const QWidget *focus = QApplication::focusWidget();
        state.focused = card->isSelected() && focus && focus->isAncestorOf(card);
        return state;
    }
};

// Qt asks installed factories with an object's class name; null means that this one has nothing to
// offer and leaves the object to others.
QAccessibleInterface *commentCardFactory(const QString &className, QObject *object)
{
    // Compared with the class name from the meta-object, so CommentCard needs its Q_OBJECT, and
    // renaming the class means changing this string. With a mismatch the cards would still work
    // but lose their list-item role and their selected state.
    if (className == QLatin1String("CommentCard") && object && object->isWidgetType())
        return new CommentCardAccessible(static_cast<CommentCard *>(object));
    return nullptr;
}

// The scrolling column of cards. Up, Down, Home and End move the selection, Return jumps to the
// selected card's code and Delete removes it (the pane says what each does); the page keys scroll.
// With the keys on it, it is ringed inside the margin around the cards, and so is the selected card.
class CardList : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    /// Handles a key for the list's cards; false for a key the list does not take.
    std::function<bool(QKeyEvent *)> keyHandler;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The handler may be unset, and it may refuse a key. In both cases the key goes to the
        // scroll area, which is how Page Up and Page Down scroll.
        if (keyHandler && keyHandler(event)) {
            // Moving through the list by key shows where the keys are, even after a click put them there.
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            viewport()->update();
            event->accept();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
    // A scroll area receives the paint events of its viewport here, so the painter has to be
    // opened on the viewport and not on the list itself.
    void paintEvent(QPaintEvent *event) override
    {
        QScrollArea::paintEvent(event);
        if (!FocusRing::isShown(this))
            return;
        QPainter painter(viewport());
        FocusRing::paint(painter, QRectF(viewport()->rect()).adjusted(3, 3, -3, -3), 8,
                         FocusRing::color(Palette::appearance(palette())));
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QScrollArea::focusInEvent(event);
        // The ring shows with the focus, so gaining or losing it needs a repaint. Updating the
        // viewport also redraws the column on top of it, and with that the ring around the
        // selected card.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QScrollArea::focusOutEvent(event);
        viewport()->update();
    }
};

// The column inside the list: the ring of the selected card lies on it, in the gap around the card.
class CardColumn : public QWidget {
public:
    CardColumn(CardList *list)
        : QWidget(list)
        , m_list(list)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!FocusRing::isShown(m_list))
            return;
        // Cards are found as direct children, so the column needs no list of its own that
        // rebuildCards() would have to keep in step.
        for (const CommentCard *card : findChildren<CommentCard *>(Qt::FindDirectChildrenOnly)) {
            if (!card->isSelected() || card->isHidden())
                continue;
            // The ring lies three pixels outside the card, and its radius of 13 is the card's 10
            // plus those three, so the curves run parallel. It fits in the column's margin of 12
            // and spacing of 10. At most one card is selected, so the loop ends here.
            QPainter painter(this);
            // Outside the card's own border, which the accent already strengthens.
            FocusRing::paint(painter, QRectF(card->geometry()).adjusted(-3, -3, 3, 3), 13,
                             FocusRing::color(Palette::appearance(palette())));
            return;
        }
    }

private:
    CardList *m_list;
};

} // namespace

// Builds the parts from top to bottom, connects them to the controller and fills them once. The
// controller may be null: the pane then shows its empty state, which is why the slots below check
// it before use.
CommentsPaneView::CommentsPaneView(ReviewCommentsController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("comments-pane"));
    setAccessibleName(QStringLiteral("comments-pane"));
    setMinimumWidth(minimumPaneWidth);
    setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(8);
    m_title = new QLabel(QStringLiteral("Comments"), header);
    m_countBadge = new CountBadge(header);
    m_countBadge->setObjectName(QStringLiteral("comments-count"));
    m_countBadge->setContentsMargins(6, 2, 6, 2);
    m_countBadge->setAlignment(Qt::AlignCenter);
    m_countBadge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_copyButton = new PanelButton(PanelButton::Style::bordered, header);
    m_copyButton->setObjectName(QStringLiteral("copy-comments-button"));
    m_copyButton->setToolTip(
        QStringLiteral("Copy all comments — paste them into a coding agent to apply the changes"));
    m_clearButton = new PanelButton(PanelButton::Style::plain, header);
    m_clearButton->setObjectName(QStringLiteral("clear-comments-button"));
    m_clearButton->setSymbol(QStringLiteral("trash"));
    m_clearButton->setToolTip(QStringLiteral("Clear all comments"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear all comments"));
    m_clearButton->setFocusPolicy(Qt::TabFocus); // nothing else clears the comments from the keyboard
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_countBadge, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_copyButton);
    headerLayout->addWidget(m_clearButton);

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("comments-divider"));
    divider->setFixedHeight(1);

    // Closed comments leave the prompt, not the list: they are a choice of the filter away.
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("comments-filter"));
    m_filterBar->setAccessibleName(QStringLiteral("Show comments"));
    auto *filterLayout = new QHBoxLayout(m_filterBar);
    filterLayout->setContentsMargins(12, 8, 12, 4);
    filterLayout->setSpacing(6);
    // The order open, resolved, all is shared by this array, the names below, the array in
    // refreshFilter() and the titles in filterTitle(); a new filter has to be added to all of them
    // at the same position.
    const std::array filters{ReviewCommentsController::Filter::open,
                             ReviewCommentsController::Filter::resolved,
                             ReviewCommentsController::Filter::all};
    const std::array filterNames{QStringLiteral("comments-filter-open"),
                                 QStringLiteral("comments-filter-resolved"),
                                 QStringLiteral("comments-filter-all")};
    for (size_t i = 0; i < filters.size(); ++i) {
        auto *chip = new FilterChip(m_filterBar);
        chip->setObjectName(filterNames[i]);
        chip->setCheckable(true);
        chip->setAutoExclusive(true);
        chip->setFocusPolicy(Qt::StrongFocus);
        // Connected to clicked(), which setChecked() does not emit, so refreshFilter() can check
        // the right chip without setting the filter again.
        connect(chip, &QPushButton::clicked, this, [this, filter = filters[i]] {
            if (m_controller)
                m_controller->setFilter(filter);
        });
        filterLayout->addWidget(chip);
        m_filterButtons.append(chip);
    }
    filterLayout->addStretch(1);

    // Said where the comment was made, and kept until a save succeeds: a comment that only seems
    // saved is lost with the next quit.
    m_saveStatus = new QWidget(this);
    m_saveStatus->setObjectName(QStringLiteral("comments-save-status"));
    auto *statusLayout = new QHBoxLayout(m_saveStatus);
    statusLayout->setContentsMargins(12, 8, 12, 8);
    statusLayout->setSpacing(6);
    m_saveStatusIcon = new QLabel(m_saveStatus);
    m_saveStatusText = new QLabel(m_saveStatus);
    m_saveStatusText->setWordWrap(true);
    m_saveStatusText->setTextFormat(Qt::PlainText);
    m_saveStatusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLayout->addWidget(m_saveStatusIcon, 0, Qt::AlignTop);
    statusLayout->addWidget(m_saveStatusText, 1);
    m_saveStatus->hide();

    m_body = new PaneBody(this);

    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("comments-empty-state"));
    auto *emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    m_emptyIcon = new QLabel(m_emptyState);
    m_emptyTitle = new QLabel(QStringLiteral("No comments yet"), m_emptyState);
    m_emptyHint =
        new QLabel(QStringLiteral("Select lines in the diff and press %1\nor click the \uFF0B bubble.")
                       .arg(ShortcutText::of(QKeySequence(Qt::CTRL | Qt::Key_K))),
                   m_emptyState);
    for (QLabel *label : {m_emptyIcon, m_emptyTitle, m_emptyHint}) {
        label->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(label, 0, Qt::AlignHCenter);
    }
    emptyLayout->addStretch(1);

    // Works for the whole process, not just this pane, and has to be in place before a screen
    // reader first asks for a card; otherwise that card would get the generic interface.
    QAccessible::installFactory(commentCardFactory);
    auto *list = new CardList(m_body);
    list->keyHandler = [this](QKeyEvent *event) { return handleListKey(event); };
    m_list = list;
    m_list->setObjectName(QStringLiteral("comments-list"));
    m_list->setAccessibleName(QStringLiteral("Comments"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_cardColumn = new CardColumn(list);
    m_cardColumn->setAutoFillBackground(false);
    m_cardLayout = new QVBoxLayout(m_cardColumn);
    m_cardLayout->setContentsMargins(12, 12, 12, 12);
    m_cardLayout->setSpacing(10);
    // The stretch stays the last item and holds a short list of cards at the top; rebuildCards()
    // inserts the cards before it.
    m_cardLayout->addStretch(1);
    m_list->setWidget(m_cardColumn);
    // setWidget turns the column's fill on; without it the pane's background shows between the
    // cards, and so does the list's focus ring along the edge of the view.
    m_cardColumn->setAutoFillBackground(false);

    m_body->addWidget(m_emptyState);
    m_body->addWidget(m_list);

    layout->addWidget(header);
    layout->addWidget(divider);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_saveStatus);
    layout->addWidget(m_body, 1);

    // Not part of any layout: it covers the whole pane, and resizeEvent() and
    // showClearConfirmation() give it its size. Made after the other children, so it starts out
    // above them.
    auto *confirmation = new ClearConfirmation(this, [this] {
        if (m_controller)
            m_controller->clearAll();
    });
    confirmation->hide();
    m_confirmation = confirmation;

    m_scrollAnimation = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(selectionScrollDuration);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->copyAllToPasteboard();
    });
    connect(m_clearButton, &QPushButton::clicked, this, &CommentsPaneView::showClearConfirmation);
    if (m_controller) {
        connect(m_controller, &ReviewCommentsController::commentsChanged, this,
                &CommentsPaneView::rebuildCards);
        connect(m_controller, &ReviewCommentsController::filterChanged, this,
                &CommentsPaneView::rebuildCards);
        connect(m_controller, &ReviewCommentsController::justCopiedChanged, this,
                &CommentsPaneView::refreshHeader);
        connect(m_controller, &ReviewCommentsController::saveFailureChanged, this,
                &CommentsPaneView::refreshSaveStatus);
        // The scroll waits for the next turn of the event loop, when the other slots of this
        // change have run. With the pane as context object, the call is dropped if the pane is
        // destroyed before that. A cleared selection leaves the list where it is.
        connect(m_controller, &ReviewCommentsController::selectedCommentIDChanged, this, [this] {
            refreshSelection();
            if (m_controller->selectedCommentID())
                QTimer::singleShot(0, this, &CommentsPaneView::scrollToSelectedCard);
        });
    }
    // These need the widgets made above, the confirmation sheet among them, so they come last.
    applyFonts();
    applyColors();
    rebuildCards();
    refreshSaveStatus();
}

// Drops blank lines at both ends and the indentation that all remaining lines share. The lines "",
// "\t\tif (a)", "", "\t\t\tb();" become "if (a)", "", "\tb();": the first line goes, two tabs are
// common to the others, and the third tab stays.
QString CommentsPaneView::dedentedCodeText(const QString &codeText)
{
    QStringList lines = codeText.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && isBlank(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    // Nothing but blank lines: the result is an empty string, which split() still turns into one
    // line for the snippet.
    if (lines.isEmpty())
        return codeText.trimmed();

    // Counts characters, not columns, so a tab weighs as much as one space: "\ta" and "    b"
    // share an indentation of 1 and become "a" and "   b".
    const auto indentOf = [](const QString &line) {
        qsizetype count = 0;
        while (count < line.size()
               && (line.at(count) == QLatin1Char(' ') || line.at(count) == QLatin1Char('\t')))
            ++count;
        return count;
    };
    // −1 stands for no line measured yet, so that an indentation of 0 can be told from it. Blank
    // lines inside the code are skipped, as they would pull the common indentation down to their
    // own.
    qsizetype common = -1;
    for (const QString &line : std::as_const(lines)) {
        if (!isBlank(line))
            common = common < 0 ? indentOf(line) : std::min(common, indentOf(line));
    }
    // With nothing to cut, the lines go back as they are; blank lines inside them keep their
    // spaces here, while the loop below empties them.
    if (common <= 0)
        return lines.join(QLatin1Char('\n'));
    for (QString &line : lines)
        line = isBlank(line) ? QString() : line.mid(std::min(indentOf(line), common));
    return lines.join(QLatin1Char('\n'));
}

// Cards already shown are resized in place, so selection and opened code stay as they are; cards
// made later take m_fontSize in rebuildCards().
void CommentsPaneView::setFontSize(qreal fontSize)
{
    if (m_fontSize == fontSize)
        return;
    m_fontSize = fontSize;
    applyFonts();
    for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly))
        card->setFontSize(fontSize);
}

QString CommentsPaneView::linesChangedText()
{
    return QStringLiteral("lines changed since the comment");
}

namespace {

// "2–5" or "2": a range without the word "lines".
QString rangeDigits(RowRange lines)
{
    // An empty range, whose last line comes before its first, prints as its first line: 12 to 11
    // gives "12".
    return lines.last > lines.first ? QStringLiteral("%1–%2").arg(lines.first).arg(lines.last)
                                    : QString::number(lines.first);
}

} // namespace

// Makes the state line of a card. An empty result has a meaning: CommentCard::refreshState() hides
// the line for it.
QString CommentsPaneView::placementText(const CommentPlacement::Placement &placement)
{
    using State = CommentPlacement::State;
    const RowRange now = placement.current.lines;
    const QString lines = reviewLineLabel(now.first, std::max(now.first, now.last));
    // Compares the line range and not the file, so it says whether ", was …" would tell the reader
    // anything new.
    const bool elsewhere = now != placement.original;
    const QString was = QStringLiteral(", was %1").arg(rangeDigits(placement.original));
    switch (placement.state) {
    case State::unchanged:
        return elsewhere ? QStringLiteral("Unchanged · %1%2").arg(lines, was) : QString();
    case State::reformatted:
        return QStringLiteral("Reformatted · %1%2").arg(lines, elsewhere ? was : QString());
    case State::edited:
        return QStringLiteral("Edited %1/%2 · %3%4")
            .arg(placement.editedLines)
            .arg(placement.totalLines)
            .arg(lines, elsewhere ? was : QString());
    case State::moved:
        // The old lines are named even if the numbers are equal, because the file is another one.
        // The three values go in with one arg() call, so a percent sign and digit in the file name
        // are not taken for a placeholder.
        return QStringLiteral("Moved to %1 · %2%3")
            .arg(Text::readableName(QFileInfo(placement.current.filePath).fileName()), lines, was);
    case State::ambiguous: {
        QStringList places;
        for (const CommentPlacement::Place &candidate : placement.candidates)
            places.append(rangeDigits(candidate.lines));
        return QStringLiteral("Ambiguous · %1 places: lines %2%3")
            .arg(places.size())
            .arg(places.join(QStringLiteral(", ")), was);
    }
    case State::removed:
        return QStringLiteral("Removed · near line %1%2").arg(now.first).arg(was);
    }
    // All states above return, so this is reached just by a value outside the enumerators.
    return QString();
}

QString CommentsPaneView::statusText(ReviewComment::Status status)
{
    switch (status) {
    case ReviewComment::Status::resolved:
        return QStringLiteral("Resolved");
    case ReviewComment::Status::wontFix:
        return QStringLiteral("Won’t fix");
    case ReviewComment::Status::open:
        break;
    }
    return QString();
}

QString CommentsPaneView::replyHeading(const ReviewComment::Reply &reply)
{
    const QString who =
        reply.author == ReviewComment::Author::agent ? QStringLiteral("Agent") : QStringLiteral("You");
    // A round of 0 or less means that there is none to name: "You" alone, as against "Agent ·
    // round 2".
    return reply.round > 0 ? QStringLiteral("%1 · round %2").arg(who).arg(reply.round) : who;
}

QString CommentsPaneView::doneProposalText(const ReviewComment::DoneProposal &proposal)
{
    const QString heading = proposal.round > 0
                                ? QStringLiteral("The agent says it’s done (round %1)").arg(proposal.round)
                                : QStringLiteral("The agent says it’s done");
    // Text that is missing or just white space ends the heading with a full stop: "The agent says
    // it’s done." Otherwise the text follows a colon, trimmed: "The agent says it’s done (round
    // 2): renamed it".
    return proposal.text.trimmed().isEmpty() ? heading + QLatin1Char('.')
                                             : heading + QStringLiteral(": ") + proposal.text.trimmed();
}

QString CommentsPaneView::filterTitle(int filter, qsizetype count)
{
    static const std::array titles{QStringLiteral("Open"), QStringLiteral("Resolved"), QStringLiteral("All")};
    // The index is held to 0 to 2, because at() throws beyond the end. Index 1 with a count of 4
    // gives "Resolved 4".
    return QStringLiteral("%1 %2").arg(titles.at(size_t(std::clamp(filter, 0, 2)))).arg(count);
}

// Keeps the placements as well as handing them out, so that rebuildCards() can give them to new
// cards. Equal placements return early and spare the cards a refresh.
void CommentsPaneView::setPlacements(const QHash<QUuid, CommentPlacement::Placement> &placements)
{
    if (m_placements == placements)
        return;
    m_placements = placements;
    refreshChangedLines();
}

QString CommentsPaneView::saveFailureText(const QString &failure)
{
    return QStringLiteral("Couldn’t save comments — %1").arg(failure);
}

QString CommentsPaneView::saveStatusText() const
{
    // Reads the accessible name, which has the plain text; the label's own text has zero-width
    // spaces after the slashes. A hidden notice keeps its last text, so hidden has to count as
    // empty.
    return m_saveStatus->isHidden() ? QString() : m_saveStatusText->accessibleName();
}

// The notice stays until the controller reports an empty failure; it has no close button and no
// timeout.
void CommentsPaneView::refreshSaveStatus()
{
    const QString failure = m_controller ? m_controller->saveFailure() : QString();
    if (failure.isEmpty()) {
        m_saveStatus->hide();
        return;
    }
    const QString text = saveFailureText(failure);
    // Paths have no spaces to wrap at: a zero-width space after each separator lets them wrap there.
    QString wrappable = text;
    wrappable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_saveStatusText->setText(wrappable);
    m_saveStatusText->setAccessibleName(text);
    m_saveStatusText->setToolTip(text);
    m_saveStatus->show();
}

void CommentsPaneView::setCommentsWithChangedLines(const QSet<QUuid> &ids)
{
    if (m_commentsWithChangedLines == ids)
        return;
    m_commentsWithChangedLines = ids;
    refreshChangedLines();
}

void CommentsPaneView::refreshChangedLines()
{
    for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly)) {
        const auto placement = m_placements.constFind(card->id());
        // The pointer into the hash is good for the length of this call, and the card takes a
        // copy. A comment that has no placement gets null, which also clears an earlier one.
        card->setPlacement(placement == m_placements.cend() ? nullptr : &*placement);
        card->setLinesChanged(m_commentsWithChangedLines.contains(card->id()));
    }
}

// Called on each rebuild, whether or not the empty page is the one shown, so its words are right
// as soon as the stack turns to it.
void CommentsPaneView::refreshEmptyState()
{
    const QString hint = QStringLiteral("Select lines in the diff and press %1\nor click the \uFF0B bubble.")
                             .arg(ShortcutText::of(QKeySequence(Qt::CTRL | Qt::Key_K)));
    if (!m_controller || m_controller->comments().isEmpty()) {
        m_emptyTitle->setText(QStringLiteral("No comments yet"));
        m_emptyHint->setText(hint);
        return;
    }
    // Comments there are, but the filter shows none of them.
    if (m_controller->filter() == ReviewCommentsController::Filter::resolved) {
        m_emptyTitle->setText(QStringLiteral("Nothing resolved yet"));
        m_emptyHint->setText(QStringLiteral("Resolved comments and those you won’t fix are listed here."));
    } else {
        m_emptyTitle->setText(QStringLiteral("No open comments"));
        m_emptyHint->setText(QStringLiteral("Every comment is resolved or won’t be fixed."));
    }
}

void CommentsPaneView::refreshFilter()
{
    const bool any = m_controller && !m_controller->comments().isEmpty();
    // With nothing closed yet the filter has nothing to choose between.
    const bool closed = m_controller && m_controller->count(ReviewCommentsController::Filter::resolved) > 0;
    // The filter's own state is part of the test: with "Resolved" chosen and the last closed
    // comment reopened, hiding the bar would leave an empty list and no way back to the open
    // comments.
    m_filterBar->setVisible(any
                            && (closed || m_controller->filter() != ReviewCommentsController::Filter::open));
    if (!m_controller)
        return;
    const std::array filters{ReviewCommentsController::Filter::open,
                             ReviewCommentsController::Filter::resolved,
                             ReviewCommentsController::Filter::all};
    // The index stands for the same filter in m_filterButtons, in `filters` and in filterTitle(),
    // which is why the order must agree.
    for (qsizetype i = 0; i < m_filterButtons.size(); ++i) {
        QPushButton *chip = m_filterButtons.at(i);
        chip->setText(filterTitle(int(i), m_controller->count(filters[size_t(i)])));
        chip->setAccessibleName(chip->text());
        chip->setChecked(m_controller->filter() == filters[size_t(i)]);
        chip->updateGeometry();
    }
}

bool CommentsPaneView::isClearConfirmationShown() const
{
    return m_confirmation->isVisible();
}

void CommentsPaneView::applyFonts()
{
    const qreal fs = m_fontSize;
    m_title->setFont(TextStyle::sized(font(), fs, QFont::DemiBold));
    m_countBadge->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::DemiBold));
    m_copyButton->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10)));
    // Never below 13: a text size of 10 gives 10 + 3 = 13, a size of 13 gives the same, and 20
    // gives 17 + 3 = 20.
    m_clearButton->setSymbolSize(int(std::max<qreal>(fs - 3, 10)) + 3);
    m_emptyTitle->setFont(TextStyle::sized(font(), fs, QFont::Medium));
    m_emptyHint->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10)));
    m_saveStatusText->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 2, 10)));
    static_cast<ClearConfirmation *>(m_confirmation)->applyStyle(fs);
}

void CommentsPaneView::applyColors()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    TextStyle::setColor(m_title, Palette::color(Palette::Color::label, appearance));
    TextStyle::setColor(m_countBadge, Palette::color(Palette::Color::secondaryLabel, appearance));
    TextStyle::setColor(m_emptyTitle, Palette::color(Palette::Color::secondaryLabel, appearance));
    TextStyle::setColor(m_emptyHint, Palette::color(Palette::Color::tertiaryLabel, appearance));
    const QIcon bubble = Icons::icon(QStringLiteral("text.bubble"),
                                     Palette::color(Palette::Color::tertiaryLabel, appearance), 26, 1.6);
    m_emptyIcon->setPixmap(bubble.isNull() ? QPixmap() : bubble.pixmap(26, 26));
    const QColor failureColor = Palette::color(Palette::Color::red, appearance);
    TextStyle::setColor(m_saveStatusText, failureColor);
    const QIcon warning = Icons::icon(QStringLiteral("exclamationmark.triangle"), failureColor, 14, 2);
    m_saveStatusIcon->setPixmap(warning.isNull() ? QPixmap() : warning.pixmap(14, 14));
    static_cast<ClearConfirmation *>(m_confirmation)->applyStyle(m_fontSize);
}

void CommentsPaneView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_title)
        applyColors();
}

void CommentsPaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the sheet, so it has to follow the pane's size here or leave part of a
    // grown pane uncovered.
    m_confirmation->setGeometry(rect());
}

void CommentsPaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    // The pane's automatic fill is off, so it paints the window colour itself; the list's
    // translucent background lies over this.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The hairline under the header.
    painter.fillRect(QRect(0, headerHeight, width(), 1),
                     Palette::color(Palette::Color::separator, appearance));
}

void CommentsPaneView::refreshHeader()
{
    const qsizetype count = m_controller ? m_controller->comments().size() : 0;
    // The badge counts what is still to be done; closed comments are in the filter.
    const qsizetype open = m_controller ? m_controller->count(ReviewCommentsController::Filter::open) : 0;
    m_countBadge->setVisible(open > 0);
    m_countBadge->setText(QString::number(open));
    const bool copied = m_controller && m_controller->justCopied();
    m_copyButton->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_copyButton->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    // Copying depends on the open comments and clearing, below, on all of them: with nothing but
    // closed comments left, there is nothing to copy but still something to clear.
    m_copyButton->setEnabled(open > 0);
    m_clearButton->setEnabled(count > 0);
    refreshFilter();
}

// Makes the cards anew rather than matching them to the comments, so what a card alone knows, such
// as whether the code as written is opened, starts over. The refreshes at the end give the new
// cards what the pane and the controller know.
void CommentsPaneView::rebuildCards()
{
    for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly))
        delete card;
    const QList<ReviewComment> comments =
        m_controller ? m_controller->shownComments() : QList<ReviewComment>();
    // Numbers the cards by their place in the list shown, from 1, so a comment's badge can change
    // with the filter.
    int index = 0;
    for (const ReviewComment &comment : comments) {
        auto *card = new CommentCard(comment, ++index, m_fontSize, m_cardColumn);
        connect(card, &CommentCard::statusRequested, this,
                [this](const QUuid &id, ReviewComment::Status status) {
                    if (m_controller)
                        m_controller->setStatus(id, status);
                });
        connect(card, &CommentCard::acceptDoneRequested, this, [this](const QUuid &id) {
            if (m_controller)
                m_controller->acceptDone(id);
        });
        // The card knows just its id, so the comment is looked up among the controller's present
        // ones; an id that is no longer there leads nowhere.
        connect(card, &CommentCard::clicked, this, [this](const QUuid &id) {
            if (!m_controller)
                return;
            for (const ReviewComment &candidate : m_controller->comments()) {
                if (candidate.id == id) {
                    emit jumpRequested(candidate);
                    return;
                }
            }
        });
        connect(card, &CommentCard::deleteRequested, this, [this](const QUuid &id) {
            if (m_controller)
                m_controller->deleteComment(id);
        });
        // Inserted before the closing stretch. With the stretch alone count() is 1 and the first
        // card goes to 0, the second then to 1, so the cards keep the order of the comments.
        m_cardLayout->insertWidget(m_cardLayout->count() - 1, card);
        card->show(); // now, not on the next turn of the event loop: the selection scrolls to it
    }
    m_body->setCurrentWidget(comments.isEmpty() ? m_emptyState : static_cast<QWidget *>(m_list));
    refreshEmptyState();
    refreshHeader();
    refreshSelection();
    refreshChangedLines();
}

void CommentsPaneView::refreshSelection()
{
    const std::optional<QUuid> selected = m_controller ? m_controller->selectedCommentID() : std::nullopt;
    CommentCard *selectedCard = nullptr;
    for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly)) {
        // With nothing selected this is false for all cards; a selected comment that the filter
        // leaves out has no card, and then none is marked.
        card->setSelected(selected && card->id() == *selected);
        if (card->isSelected())
            selectedCard = card;
    }
    m_cardColumn->update(); // the ring around the selected card lies outside it
    // The card the list's keys act on is the one a screen reader is told about.
    if (selectedCard && m_list->hasFocus()) {
        // Sent after the loop, because the card reports itself as focused by its selection. The
        // check for the list's focus keeps a selection made from elsewhere from drawing a screen
        // reader away from what it is reading.
        QAccessibleEvent focus(selectedCard, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Returns true for a key the list takes, even when it changes nothing, so that Down on the last
// card does not scroll the view instead. False hands the key on to the scroll area.
bool CommentsPaneView::handleListKey(QKeyEvent *event)
{
    // The keypad modifier is let through, since arrow keys can carry it; with Shift, Control or
    // Alt the key is not meant for the list.
    if (!m_controller || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Held by value, so that `current` and the comment it points to stay valid while a comment is
    // being deleted below.
    const QList<ReviewComment> comments = m_controller->shownComments();
    if (comments.isEmpty())
        return false;
    const std::optional<QUuid> selected = m_controller->selectedCommentID();
    const auto found = std::find_if(comments.cbegin(), comments.cend(), [&](const ReviewComment &comment) {
        return selected && comment.id == *selected;
    });
    // −1 also when a comment is selected that the filter does not show; the keys then act as if
    // nothing were selected.
    const qsizetype current = found == comments.cend() ? -1 : found - comments.cbegin();
    const qsizetype last = comments.size() - 1;

    // Choosing a card by key is choosing it by click: the jump selects it and shows its code.
    const auto choose = [&](qsizetype index) {
        if (index != current)
            emit jumpRequested(comments.at(index));
    };
    switch (event->key()) {
    case Qt::Key_Down:
        // Stops at the end without wrapping: on the last of five cards, min(5, 4) is 4 again, and
        // choose() does not jump to the card it is on. With no selection Down starts at the first
        // card and Up at the last.
        choose(current < 0 ? 0 : std::min(current + 1, last));
        return true;
    case Qt::Key_Up:
        choose(current < 0 ? last : std::max<qsizetype>(current - 1, 0));
        return true;
    case Qt::Key_Home:
        choose(0);
        return true;
    case Qt::Key_End:
        choose(last);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Unlike choose(), this jumps to the card already selected, so Return brings its code back
        // into view after scrolling away.
        if (current >= 0)
            emit jumpRequested(comments.at(current));
        return true;
    case Qt::Key_Menu:
        // The selected card's decisions, under it.
        for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly)) {
            if (current >= 0 && card->id() == comments.at(current).id) {
                const QPoint at(card->width() / 2, card->height() / 2);
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, card->mapToGlobal(at));
                QApplication::sendEvent(card, &menu);
            }
        }
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
        if (current < 0)
            return true;
        // As the card's delete button, which asks nothing; then the card that took its place is
        // selected, so that the next key goes on from there.
        m_controller->deleteComment(comments.at(current).id);
        // Read again after the deletion, when the following card has moved up to `current`. Of
        // four cards, deleting index 1 selects the former third; deleting index 3 selects index
        // min(3, 2) = 2, the new last one.
        const QList<ReviewComment> left = m_controller->shownComments();
        if (!left.isEmpty())
            emit jumpRequested(left.at(std::min(current, left.size() - 1)));
        return true;
    }
    default:
        return false;
    }
}

// Runs a turn of the event loop after the selection changed, so it asks the controller again: the
// selection may be gone or another by then.
void CommentsPaneView::scrollToSelectedCard()
{
    const std::optional<QUuid> selected = m_controller ? m_controller->selectedCommentID() : std::nullopt;
    if (!selected)
        return;
    // Cards may have been added since the last layout; without this their geometry could still be
    // the one they had before being placed.
    m_cardColumn->layout()->activate();
    for (CommentCard *card : m_cardColumn->findChildren<CommentCard *>(Qt::FindDirectChildrenOnly)) {
        if (card->id() != *selected)
            continue;
        QScrollBar *bar = m_list->verticalScrollBar();
        // The scroll value that puts the card's middle in the middle of the view: a card centred
        // at 700 in a view 400 high gives 500. Near either end of the list the clamp below holds
        // it to what the bar can reach.
        const int centre = card->geometry().center().y() - m_list->viewport()->height() / 2;
        // A scroll still under way is stopped first and the new one starts from where the bar is,
        // so moving quickly through the list does not make it jump.
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(std::clamp(centre, bar->minimum(), bar->maximum()));
        m_scrollAnimation->start();
        return;
    }
}

void CommentsPaneView::showClearConfirmation()
{
    // Also guards callers other than the button, which is disabled while there are no comments:
    // the question is not asked with nothing to remove.
    if (!m_controller || m_controller->comments().isEmpty())
        return;
    m_confirmation->setGeometry(rect());
    static_cast<ClearConfirmation *>(m_confirmation)->present();
}

#include "commentspaneview.moc"
