/*
 * Fills the pane when there is no content to show: either a spinner, or a glass panel with a
 * symbol, a sentence and an optional button. The show functions only record a mode and its texts
 * in members; applyMode then turns that state into visibility, names, sizes and colours. The
 * constructor and palette changes run applyMode too, so it has to give the same result when run
 * again on unchanged state. The spinner starts and stops itself from its own show and hide events,
 * so switching its visibility is enough.
 */
#include "theme/placeholderview.h"

#include "theme/glass.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/textstyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int symbolSize = 36;

// The small indeterminate progress indicator: spokes whose brightness runs round.
class ActivityIndicator : public QWidget {
public:
    explicit ActivityIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("loading-indicator"));
        setAccessibleName(QStringLiteral("Loading"));
        setFixedSize(24, 24);
        // With 12 spokes, a step every 80 ms takes the bright spoke round once in 960 ms.
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % spokes;
            update();
        });
    }

protected:
    // The timer runs only while the indicator is visible, so a hidden one causes no repaints.
    // m_step is kept, and the next show goes on from the same spoke.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor base = Palette::color(Palette::Color::label, Palette::appearance(palette()), 1.0);
        painter.translate(width() / 2.0, height() / 2.0);
        const qreal outer = width() / 2.0;
        for (int i = 0; i < spokes; ++i) {
            // How many steps ago spoke i was the brightest. Adding spokes keeps the left side of %
            // from going negative: with m_step 2, spoke 2 has age 0, spoke 1 age 1 and spoke 3 age
            // 11.
            const int age = (m_step - i + spokes) % spokes;
            QColor color = base;
            // Opacity falls with the square of the age: 0.75 at age 0, 0.30 at age 6 and just
            // above 0.15 at age 11, so no spoke vanishes.
            color.setAlphaF(float(0.15 + 0.6 * std::pow(1.0 - qreal(age) / spokes, 2)));
            painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            // rotate adds to the current transform; without the save and restore the angles would
            // pile up from spoke to spoke.
            painter.save();
            painter.rotate(360.0 * i / spokes);
            // The line ends 1.5 px inside the edge, which leaves room for the round cap: half of
            // the 2.2 px pen, 1.1 px.
            painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer + 1.5));
            painter.restore();
        }
    }

private:
    static constexpr int spokes = 12;
    QTimer m_timer;
    int m_step = 0;
};

// The rounded translucent panel under the symbol and the sentence.
class GlassPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Glass::paint(painter, QRectF(rect()), 24, Palette::appearance(palette()));
    }
};

} // namespace

PlaceholderView::PlaceholderView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_panel = new GlassPanel(this);
    m_panel->setObjectName(QStringLiteral("placeholder-panel"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(28, 28, 28, 28);
    panelLayout->setSpacing(12);
    m_symbol = new QLabel(m_panel);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_text = new QLabel(m_panel);
    m_text->setObjectName(QStringLiteral("placeholder-text"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    // A message may name a command to run.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMaximumWidth(420);
    m_action = new QPushButton(m_panel);
    m_action->setObjectName(QStringLiteral("placeholder-action"));
    m_action->hide();
    // Connected once for good: a new message changes only the button's text and visibility, so
    // receivers of actionTriggered need not reconnect.
    connect(m_action, &QPushButton::clicked, this, &PlaceholderView::actionTriggered);
    panelLayout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    panelLayout->addWidget(m_text, 0, Qt::AlignHCenter);
    panelLayout->addWidget(m_action, 0, Qt::AlignHCenter);
    Glass::addShadow(m_panel, 0.12, 24, 4);
    m_spinner = new ActivityIndicator(this);
    // The two equal stretches centre whichever of the panel and the spinner is visible, as a
    // hidden widget takes no room in the layout.
    layout->addStretch(1);
    layout->addWidget(m_panel, 0, Qt::AlignCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Must come last: applyMode uses the panel, the labels, the button and the spinner without
    // checking that they exist.
    applyMode();
}

void PlaceholderView::showLoading()
{
    m_mode = Mode::loading;
    m_message.clear();
    applyMode();
}

void PlaceholderView::showMessage(const QString &text, const QString &symbol)
{
    // The empty title also clears the action an earlier message may have left.
    showMessage(text, symbol, QString());
}

void PlaceholderView::showMessage(const QString &text, const QString &symbol, const QString &actionTitle)
{
    m_mode = Mode::message;
    m_message = text;
    m_messageSymbol = symbol;
    m_actionTitle = actionTitle;
    applyMode();
}

void PlaceholderView::showEmpty()
{
    m_mode = Mode::empty;
    m_message.clear();
    applyMode();
}

QString PlaceholderView::text() const
{
    // While loading, the label still holds the sentence from before, so it can't be asked.
    return m_mode == Mode::loading ? QString() : m_text->text();
}

void PlaceholderView::applyMode()
{
    const Palette::Appearance appearance = Palette::appearance(palette());
    m_spinner->setVisible(m_mode == Mode::loading);
    m_panel->setVisible(m_mode != Mode::loading);
    // showLoading and showEmpty leave m_actionTitle as it was, so the title alone does not tell
    // whether a button belongs here.
    const bool hasAction = m_mode == Mode::message && !m_actionTitle.isEmpty();
    m_action->setText(m_actionTitle);
    m_action->setAccessibleName(m_actionTitle);
    m_action->setVisible(hasAction);
    QString symbol;
    switch (m_mode) {
    case Mode::loading:
        setObjectName(QStringLiteral("content-loading"));
        break;
    case Mode::message:
        setObjectName(QStringLiteral("content-message"));
        symbol = m_messageSymbol;
        m_text->setText(m_message);
        break;
    case Mode::empty:
        setObjectName(QStringLiteral("empty-state"));
        symbol = QStringLiteral("plus.forwardslash.minus");
        m_text->setText(QStringLiteral("Open a repository with branch changes"));
        break;
    }
    // Comes after the switch, since it takes over the name just set for the mode.
    setAccessibleName(objectName());
    // One line where it fits; longer messages wrap at the label's maximum width.
    const int width =
        std::min(m_text->maximumWidth(), m_text->fontMetrics().horizontalAdvance(m_text->text()) + 2);
    // A text 300 px wide gives 302, one 900 px wide gives 420 and wraps. Both minimums are set
    // again on each run, so a short message is not held at the size of a longer one before it.
    m_text->setMinimumWidth(width);
    // The panel is as tall as the label asks to be, and a wrapped label's own guess is made for
    // a width of its choosing: without the height at the width it gets, a third line is cut off.
    m_text->setMinimumHeight(m_text->heightForWidth(width));
    if (!symbol.isEmpty()) {
        const QIcon icon =
            Icons::icon(symbol, Palette::color(Palette::Color::secondaryLabel, appearance), symbolSize, 1.5);
        // A null icon clears the label, so the previous message's symbol does not stay beside the
        // new sentence.
        m_symbol->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(symbolSize, symbolSize));
    }
    TextStyle::setColor(m_text, Palette::color(Palette::Color::secondaryLabel, appearance));
}

// The symbol's pixmap and the text colour are computed when applyMode runs and do not follow the
// palette by themselves. The check on m_text covers an event that arrives before the constructor
// has made the label.
void PlaceholderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_text)
        applyMode();
}

void PlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, Palette::appearance(palette())));
}
