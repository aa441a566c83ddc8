#include "theme/palette.h"

#include "theme/contrast.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolTip>

#include <optional>

namespace {

// The table below fills this by position, light first.
struct Variants {
    QColor light;
    QColor dark;
};

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the alpha the colour had; it does not multiply it.
    color.setAlphaF(float(alpha));
    return color;
}

Variants variants(Palette::Color color)
{
    using C = Palette::Color;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    switch (color) {
    case C::green:
        return {QColor(52, 199, 89), QColor(48, 209, 88)};
    case C::red:
        return {QColor(255, 59, 48), QColor(255, 69, 58)};
    case C::blue:
        return {QColor(0, 122, 255), QColor(10, 132, 255)};
    case C::teal:
        return {QColor(48, 176, 199), QColor(64, 200, 224)};
    case C::yellow:
        return {QColor(255, 204, 0), QColor(255, 214, 10)};
    case C::orange:
        return {QColor(255, 149, 0), QColor(255, 159, 10)};
    case C::purple:
        return {QColor(175, 82, 222), QColor(191, 90, 242)};
    // The faint labels are as faint as text can be and still read at 4.5:1 on the darkest light
    // (lightest dark) background text is drawn on: a raw diff's header line tint.
    case C::label:
        return {withAlpha(black, 0.85), withAlpha(white, 0.85)};
    case C::secondaryLabel:
        return {withAlpha(black, 0.66), withAlpha(white, 0.68)};
    case C::tertiaryLabel:
        return {withAlpha(black, 0.60), withAlpha(white, 0.60)};
    case C::quaternaryLabel:
        return {withAlpha(black, 0.57), withAlpha(white, 0.57)};
    case C::text:
        return {black, white};
    case C::textBackground:
        return {white, QColor(30, 30, 30)};
    case C::separator:
        return {withAlpha(black, 0.10), withAlpha(white, 0.10)};
    case C::controlBackground:
        return {white, QColor(30, 30, 30)};
    case C::accent:
        return {QColor(0, 122, 255), QColor(10, 132, 255)};
    }
    return {black, white};
}

// The tints as text. The light ones keep their hue at a lower lightness; of the dark ones only those
// too dark for the dark backgrounds are lifted.
std::optional<Variants> textVariants(Palette::Color color)
{
    using C = Palette::Color;
    switch (color) {
    case C::green:
        return Variants{QColor(31, 117, 52), QColor(48, 209, 88)};
    case C::red:
        return Variants{QColor(204, 11, 0), QColor(255, 139, 133)};
    case C::blue:
    case C::accent:
        return Variants{QColor(0, 94, 197), QColor(99, 177, 255)};
    case C::teal:
        return Variants{QColor(30, 111, 125), QColor(64, 200, 224)};
    case C::yellow:
        return Variants{QColor(125, 100, 0), QColor(255, 214, 10)};
    case C::orange:
        return Variants{QColor(150, 88, 0), QColor(255, 159, 10)};
    case C::purple:
        return Variants{QColor(154, 40, 212), QColor(213, 146, 246)};
    default:
        return std::nullopt;
    }
}

// The kinds of widget a desktop theme may give palettes of their own (as Qt asks the theme for
// them); such a palette wins over the application's.
constexpr const char *themedWidgetClasses[] = {
    "QToolButton",      "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",    "QGroupBox",    "QMenu",       "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit",
};

/// The palette's selection colours deepened (or lifted) as far as its selected text needs to read
/// on them; true when any changed.
bool makeSelectionReadable(QPalette &palette)
{
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor highlight = palette.color(group, QPalette::Highlight);
        const QColor readable =
            Contrast::readable(highlight, {palette.color(group, QPalette::HighlightedText)});
        if (readable != highlight) {
            palette.setColor(group, QPalette::Highlight, readable);
            changed = true;
        }
    }
    return changed;
}

void applyDesktopColors()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::All, QPalette::PlaceholderText,
                     Palette::color(Palette::Color::tertiaryLabel, Palette::appearance(palette)));
    makeSelectionReadable(palette);
    QApplication::setPalette(palette);
    // The desktop's theme may give the kinds of widget that show selections palettes of their own,
    // which win over the application's; a kind without one answers with the application's, which
    // already reads.
    for (const char *className : themedWidgetClasses) {
        QPalette own = QApplication::palette(className);
        if (makeSelectionReadable(own))
            QApplication::setPalette(own, className);
    }
}

void applyDarkPalettes()
{
    // Fusion draws every control from the palette; a desktop's own style may take colours from
    // its theme instead, and leave a light menu bar in a dark window.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    const QPalette dark = Palette::widgetPalette(QApplication::palette(), Palette::Appearance::dark);
    QApplication::setPalette(dark);
    for (const char *className : themedWidgetClasses)
        QApplication::setPalette(dark, className);
    QToolTip::setPalette(dark);
}

// Qt gives the widget kinds their theme palettes again when the desktop's theme changes; ours go
// back on the next turn, once for all the windows told of the change.
class AppearanceKeeper : public QObject {
public:
    using QObject::QObject;

    void keep(void (*apply)())
    {
        m_apply = apply;
        m_apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ThemeChange && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                m_apply();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void (*m_apply)() = nullptr;
    bool m_pending = false;
};

void keepApplied(void (*apply)())
{
    static QPointer<AppearanceKeeper> keeper;
    if (!keeper) {
        keeper = new AppearanceKeeper(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keeper);
    }
    keeper->keep(apply);
}

} // namespace

QColor Palette::color(Color color, Appearance appearance)
{
    const Variants v = variants(color);
    return appearance == Appearance::dark ? v.dark : v.light;
}

QColor Palette::color(Color color, Appearance appearance, qreal alpha)
{
    // The given alpha takes the place of the colour's own: secondaryLabel in dark with 0.2 comes
    // out at 0.2, not at 0.55 × 0.2 = 0.11.
    return withAlpha(Palette::color(color, appearance), alpha);
}

QColor Palette::textColor(Color color, Appearance appearance)
{
    if (const std::optional<Variants> text = textVariants(color))
        return appearance == Appearance::dark ? text->dark : text->light;
    return Palette::color(color, appearance);
}

QColor Palette::fillUnderWhiteText(Color color)
{
    // A light-appearance text colour reads on white, so white reads on it: the ratio is symmetric.
    return textColor(color, Appearance::light);
}

Palette::Appearance Palette::appearance(const QPalette &palette)
{
    // Exactly half counts as light. The dark window colour set in widgetPalette(), 30 of 255,
    // measures about 0.12, so a palette built there is read back as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

Palette::Appearance Palette::currentAppearance()
{
    // Without a GUI application, as in a console program or before the application object exists,
    // there is no palette to judge, so light is the answer.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Appearance::light;
    return appearance(QGuiApplication::palette());
}

QPalette Palette::widgetPalette(const QPalette &inherited, Appearance appearance)
{
    QPalette palette = inherited;
    const auto set = [&](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Base, color(Color::textBackground, appearance));
    set(QPalette::Text, color(Color::text, appearance));
    set(QPalette::PlaceholderText, color(Color::tertiaryLabel, appearance));
    if (appearance == Appearance::light) {
        makeSelectionReadable(palette);
        return palette;
    }
    const QColor background = color(Color::textBackground, appearance);
    const QColor label = color(Color::text, appearance);
    set(QPalette::Window, background);
    set(QPalette::WindowText, label);
    set(QPalette::AlternateBase, background.lighter(115));
    set(QPalette::Button, QColor(58, 58, 60));
    set(QPalette::ButtonText, label);
    set(QPalette::BrightText, QColor(255, 255, 255));
    set(QPalette::Light, QColor(90, 90, 92));
    set(QPalette::Midlight, QColor(74, 74, 76));
    set(QPalette::Mid, QColor(52, 52, 54));
    set(QPalette::Dark, QColor(20, 20, 20));
    set(QPalette::Shadow, QColor(0, 0, 0));
    set(QPalette::Highlight, fillUnderWhiteText(Color::accent));
    set(QPalette::HighlightedText, QColor(255, 255, 255));
    set(QPalette::ToolTipBase, QColor(50, 50, 52));
    set(QPalette::ToolTipText, label);
    set(QPalette::Link, textColor(Color::blue, appearance));
    palette.setColor(QPalette::Disabled, QPalette::Text, color(Color::tertiaryLabel, appearance));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color(Color::tertiaryLabel, appearance));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color(Color::tertiaryLabel, appearance));
    return palette;
}

void Palette::applyDesktopAppearanceToApplication()
{
    keepApplied(&applyDesktopColors);
}

void Palette::applyDarkAppearanceToApplication()
{
    keepApplied(&applyDarkPalettes);
}
