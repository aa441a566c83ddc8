#pragma once

#include <QColor>
#include <QPalette>

/// The named system colours of the application, in a light and a dark variant. Every label colour
/// reads at Contrast::minimumTextRatio or better on every background the application draws text
/// on, in both appearances; the faint ones differ from each other less than their names suggest,
/// as readable text leaves little room below the label colour.
class Palette {
public:
    enum class Appearance { light, dark };

    enum class Color {
        green,
        red,
        blue,
        teal,
        yellow,
        orange,
        purple,
        label,
        secondaryLabel,
        tertiaryLabel,
        quaternaryLabel,
        text,
        textBackground,
        separator,
        controlBackground,
        accent,
    };

    /// The colour in the appearance, with its own alpha (the label colours are translucent).
    static QColor color(Color color, Appearance appearance);
    /// The colour in the appearance with its alpha replaced by `alpha` (0…1).
    static QColor color(Color color, Appearance appearance, qreal alpha);
    /// The colour for text drawn in it: the tints (green, red, …) deepened in the light appearance
    /// and lifted in the dark one as far as they must be to read on the application's
    /// backgrounds; every other colour as `color` gives it.
    static QColor textColor(Color color, Appearance appearance);
    /// The fill of a control whose text is white (a prominent or destructive button, selected
    /// text): the tint deep enough for white to read on it, the same in both appearances.
    static QColor fillUnderWhiteText(Color color);

    /// Dark when the palette's window background is dark, light otherwise.
    static Appearance appearance(const QPalette &palette);
    /// The appearance of the application's current palette (light without a GUI application).
    static Appearance currentAppearance();
    /// The palette for widgets shown in the appearance, from the one they would inherit: the
    /// text colours and a selection its selected text reads on always, and in the dark appearance
    /// every role, so that controls the inherited palette leaves light (scroll bars, check boxes)
    /// turn dark too.
    static QPalette widgetPalette(const QPalette &inherited, Appearance appearance);
    /// Keeps the desktop's look and gives the application's palette only the readable placeholder
    /// colour of the desktop's appearance (the toolkit's default is too faint) and a selection
    /// colour deep enough for selected text to read on it (the desktop's own, deepened where it
    /// must be, also in the palettes its theme gives single kinds of widget), again whenever the
    /// desktop's theme changes. Needs a QApplication.
    static void applyDesktopAppearanceToApplication();
    /// Shows the whole application in the dark appearance whatever the desktop's colours: the
    /// application's palette, the palettes the desktop's theme gives single kinds of widget (menu
    /// bar, menus, buttons, item views, …, which would otherwise win over it), the tool tips' and a
    /// style that draws every control from the palette alone. Applied again whenever the desktop's
    /// theme changes, which puts the theme's own palettes back. Needs a QApplication.
    static void applyDarkAppearanceToApplication();
};
