/*
 * Shows a floating card in which a comment is typed, and keeps its text in step with the draft
 * held by the controller. Typing pushes the text to the controller, and the controller's draft
 * signals bring its state back into the title and the editor. Commit and cancel are handed to the
 * controller too, so nothing here hides the card. Changes of text, font or notice end in a new
 * height, which is reported through measuredHeightChanged. The owner positions the card with
 * placement(), which measures the height at the width geometryFor() picks and then decides between
 * below and above the anchor.
 */
#include "comments/inlinecommentcomposer.h"

#include "comments/reviewcommentscontroller.h"
#include "foundation/text.h"
#include "theme/elidedlabel.h"
#include "theme/glass.h"
#include "theme/palette.h"
#include "theme/panelbutton.h"
#include "theme/shortcuttext.h"
#include "theme/textstyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The vertical padding is also added twice, for top and bottom, in refreshEditorHeight(), so the
// margins and the computed height have to change together.
constexpr int editorHorizontalPadding = 5;
constexpr int editorVerticalPadding = 4;
constexpr int maximumEditorLines = 6;

// Control only has to be among the modifiers, so Ctrl+Shift+Return counts as well, while a plain
// Return does not and reaches the editor as a new line.
bool isCommitKey(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & Qt::ControlModifier);
}

} // namespace

InlineCommentComposer::InlineCommentComposer(ReviewCommentsController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("inline-comment-composer"));
    setAccessibleName(QStringLiteral("inline-comment-composer"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // A long file name gives way in the middle, keeping its start, its extension and the lines.
    m_title = new ElidedLabel(Qt::ElideMiddle, this);
    m_title->setObjectName(QStringLiteral("comment-composer-title"));

    // Plain text keeps markup in a notice from being interpreted. Word wrap makes the card's
    // height depend on its width while the notice is shown, which placement() takes into account.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("comment-composer-notice"));
    m_notice->setAccessibleName(QStringLiteral("comment-composer-notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->hide();

    m_editor = new QTextEdit(this);
    m_editor->setObjectName(QStringLiteral("comment-composer-input"));
    m_editor->setAccessibleName(QStringLiteral("comment-composer-input"));
    m_editor->setAcceptRichText(false);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(QStringLiteral("What should change here?"));
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setTabChangesFocus(true);
    // With no document margin, the document's height is the text alone and refreshEditorHeight()
    // can add the padding itself.
    m_editor->document()->setDocumentMargin(0);
    m_editor->setContentsMargins(editorHorizontalPadding, editorVerticalPadding, editorHorizontalPadding,
                                 editorVerticalPadding);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_editor->installEventFilter(this);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(8);
    m_hint = new QLabel(QStringLiteral("\u23CE new line \u00B7 %1 comment")
                            .arg(ShortcutText::of(QKeySequence(Qt::CTRL | Qt::Key_Return))),
                        this);
    m_hint->setObjectName(QStringLiteral("comment-composer-hint"));
    m_hint->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_cancel = new PanelButton(PanelButton::Style::bordered, this);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("comment-composer-cancel"));
    // Neither button takes the focus, so a click on one leaves the caret in the editor.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_submit = new PanelButton(PanelButton::Style::prominent, this);
    m_submit->setText(QStringLiteral("Comment"));
    m_submit->setObjectName(QStringLiteral("comment-composer-submit"));
    m_submit->setAccessibleName(QStringLiteral("comment-composer-submit"));
    m_submit->setFocusPolicy(Qt::NoFocus);
    footer->addWidget(m_hint);
    footer->addStretch(1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_submit);

    layout->addWidget(m_title);
    layout->addWidget(m_notice);
    layout->addWidget(m_editor);
    layout->addLayout(footer);

    Glass::addShadow(this, 0.18, 28, 4);

    // Ctrl+Return commits wherever the focus is in the window while the composer is shown;
    // Escape cancels only from inside it, so it never takes Escape away from other fields.
    auto *commitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    commitShortcut->setContext(Qt::WindowShortcut);
    connect(commitShortcut, &QShortcut::activated, this, &InlineCommentComposer::commit);
    // Qt reports the keypad's Enter as a different key from Return, so it needs its own shortcut.
    auto *enterShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    enterShortcut->setContext(Qt::WindowShortcut);
    connect(enterShortcut, &QShortcut::activated, this, &InlineCommentComposer::commit);
    auto *cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancelShortcut, &QShortcut::activated, this, [this] {
        if (m_controller)
            m_controller->cancelDraft();
    });

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->cancelDraft();
    });
    connect(m_submit, &QPushButton::clicked, this, &InlineCommentComposer::commit);
    // The controller gets each edit at once, so its draft text matches the editor. If that leads
    // back to refreshText(), the texts are already equal and the caret stays where it is.
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (m_controller)
            m_controller->setDraftText(m_editor->toPlainText());
        refreshEditorHeight();
        refreshSubmit();
    });
    if (m_controller) {
        connect(m_controller, &ReviewCommentsController::draftChanged, this,
                &InlineCommentComposer::refreshFromDraft);
        connect(m_controller, &ReviewCommentsController::draftTextChanged, this,
                &InlineCommentComposer::refreshText);
    }
    // The signals only report later changes, so the state the controller already has is read once
    // here. The style goes first because the heights depend on the fonts.
    applyStyle();
    refreshFromDraft();
    refreshText();
}

void InlineCommentComposer::setFontSize(qreal fontSize)
{
    if (m_fontSize == fontSize)
        return;
    m_fontSize = fontSize;
    applyStyle();
}

void InlineCommentComposer::setNotice(const QString &notice)
{
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false whenever the composer is not on screen. The call is skipped only when both the text
    // and the hidden state already fit the notice.
    if (m_notice->text() == notice && m_notice->isHidden() == notice.isEmpty())
        return;
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    fitHeight();
}

QString InlineCommentComposer::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void InlineCommentComposer::refreshEditorHeight()
{
    // Wrapped lines count too: ask the editor's own layout, at the editor's width.
    QTextDocument *document = m_editor->document();
    // The viewport can have no width before the first layout; the document then keeps its previous
    // text width.
    const qreal contentWidth = m_editor->viewport()->width();
    if (contentWidth > 0)
        document->setTextWidth(contentWidth);
    const qreal fs = m_fontSize;
    // At font size 13 the bounds are 25 and 108. A text 16 high gives 16 + 8 = 24 and is raised to
    // 25; one 150 high gives 158, is cut to 108 and scrolls.
    const qreal laidOut = document->size().height() + 2 * editorVerticalPadding;
    const qreal minimum = fs + 12;
    // std::clamp requires that the lower bound is not above the upper one, which the std::max
    // guarantees.
    const qreal maximum = std::max(minimum, maximumEditorLines * (fs + 5));
    const int height = int(std::ceil(std::clamp(laidOut, minimum, maximum)));
    // Setting the height resizes the editor, and eventFilter() answers a resize by calling this
    // method again. Doing nothing when the height already fits ends that cycle.
    if (m_editor->height() != height || m_editor->minimumHeight() != height) {
        m_editor->setFixedHeight(height);
        fitHeight();
    }
}

void InlineCommentComposer::refreshFromDraft()
{
    // A missing controller is treated like a missing draft: the title is hidden and takes no room
    // in the layout.
    const std::optional<CommentDraft> draft = m_controller ? m_controller->draft() : std::nullopt;
    m_title->setVisible(draft.has_value());
    if (draft) {
        const QString shownPath = Text::readableName(draft->filePath);
        const QString title =
            QFileInfo(shownPath).fileName() + QStringLiteral(" \u00B7 ") + draft->lineLabel();
        m_title->setToolTip(shownPath);
        m_title->setText(title);
        m_title->setAccessibleName(title);
    }
    fitHeight();
}

void InlineCommentComposer::refreshText()
{
    const QString text = m_controller ? m_controller->draftText() : QString();
    // Setting the text moves the caret and drops the undo history, so it is done only when the
    // text really differs, not for the echo of the user's own typing.
    if (m_editor->toPlainText() != text) {
        // Blocking the editor's signals keeps this text from being written back to the controller.
        // The textChanged handler does not run either, which is why height and button are
        // refreshed by hand below.
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(text);
        m_editor->moveCursor(QTextCursor::End);
    }
    refreshEditorHeight();
    refreshSubmit();
}

void InlineCommentComposer::refreshSubmit()
{
    m_submit->setEnabled(!m_editor->toPlainText().trimmed().isEmpty());
}

void InlineCommentComposer::commit()
{
    // The shortcuts and the key filter get here without the submit button, so its rule that blank
    // text cannot be committed is checked again.
    if (!m_controller || !isVisible() || m_editor->toPlainText().trimmed().isEmpty())
        return;
    // The draft is brought up to the editor's text first, as commitDraft() takes no text of its
    // own.
    m_controller->setDraftText(m_editor->toPlainText());
    (void)m_controller->commitDraft();
}

// Sizes derive from the font size with lower limits: at 11 the title and notice get 9, the hint 8
// and the buttons 10. The editor's height is refreshed last because it depends on the new font.
void InlineCommentComposer::applyStyle()
{
    const qreal fs = m_fontSize;
    const Palette::Appearance appearance = Palette::appearance(palette());
    m_title->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::Medium));
    TextStyle::setColor(m_title, Palette::color(Palette::Color::secondaryLabel, appearance));
    m_notice->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 3, 9), QFont::Medium));
    TextStyle::setColor(m_notice, Palette::textColor(Palette::Color::orange, appearance));
    m_editor->setFont(TextStyle::sized(font(), fs));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Text, Palette::color(Palette::Color::label, appearance));
    editorPalette.setColor(QPalette::PlaceholderText,
                           Palette::color(Palette::Color::tertiaryLabel, appearance));
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    m_hint->setFont(TextStyle::sized(font(), std::max<qreal>(fs - 4, 8)));
    TextStyle::setColor(m_hint, Palette::color(Palette::Color::quaternaryLabel, appearance));
    const QFont buttonFont = TextStyle::sized(font(), std::max<qreal>(fs - 2, 10));
    m_cancel->setFont(buttonFont);
    m_submit->setFont(buttonFont);
    refreshEditorHeight();
}

void InlineCommentComposer::fitHeight()
{
    // The owner chooses the width and the place; the height follows the content.
    updateGeometry();
    // A height that differs leads to resizeEvent(), which passes it on to the owner.
    resize(width(), layout()->sizeHint().height());
}

QSize InlineCommentComposer::sizeHint() const
{
    return QSize(360, layout()->sizeHint().height());
}

// Returning true consumes the key, so a committing Return adds no line break to the text.
bool InlineCommentComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isCommitKey(key)) {
            commit();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (m_controller)
                m_controller->cancelDraft();
            return true;
        }
    }
    // The filter runs before the editor handles its own resize, when the viewport still has the
    // old width. The zero timer measures after that.
    if (watched == m_editor && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &InlineCommentComposer::refreshEditorHeight);
    return QWidget::eventFilter(watched, event);
}

void InlineCommentComposer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_editor)
        applyStyle();
}

void InlineCommentComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Glass::paint(painter, QRectF(rect()), 14, Palette::appearance(palette()));
}

// The signal is sent for a change of width too, so the reported height may be the same as before.
void InlineCommentComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit measuredHeightChanged(height());
}

// The editor is the timer's context object, so the call is dropped if the editor is destroyed
// first.
void InlineCommentComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the composer is in place, so the focus lands in the field that is shown.
    QTimer::singleShot(0, m_editor, [editor = m_editor] { editor->setFocus(Qt::OtherFocusReason); });
}

// With 800 x 600 available, a height of 150 and an anchor at left 50 from 100 to 140, the result
// is x 50, y 148, width 440. With the anchor from 460 to 500, y would be 508 and the end 658, past
// 592, so the card goes above at 460 - 150 - 8 = 302.
QRectF InlineCommentComposer::geometryFor(const QRectF &anchor, const QSizeF &available, qreal measuredHeight)
{
    const qreal height = std::max<qreal>(measuredHeight, 110);
    qreal y = anchor.bottom() + 8;
    if (available.height() - 8 < height + y)
        y = std::max<qreal>(anchor.top() - height - 8, 8);
    const qreal width = std::min<qreal>(std::max<qreal>(available.width() - 24, 260), 440);
    // The left edge follows the anchor but moves left as far as needed to keep 12 free at the
    // right; the left margin of 12 wins when both cannot be kept.
    const qreal x = std::min<qreal>(std::max<qreal>(available.width() - width - 12, 12),
                                    std::max<qreal>(anchor.left(), 12));
    return QRectF(x, y, width, height);
}

QRect InlineCommentComposer::placement(const QRectF &anchor, const QSize &available) const
{
    // The width does not depend on the height.
    const int width = int(geometryFor(anchor, QSizeF(available), 0).width());
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    // The composer's own height decides whether it fits below the rows.
    const QRectF placed = geometryFor(anchor, QSizeF(available), height);
    // The height returned is the measured one, while the position was chosen for at least 110: a
    // card 90 high is placed as if it were 110.
    return QRect(int(placed.x()), int(placed.y()), width, height);
}
