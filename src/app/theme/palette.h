#pragma once

#include <QColor>
#include <QPalette>

/// The named system colours of the application, in a light and a dark variant.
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

    /// Dark when the palette's window background is dark, light otherwise.
    static Appearance appearance(const QPalette &palette);
    /// The appearance of the application's current palette (light without a GUI application).
    static Appearance currentAppearance();
    /// The palette for widgets shown in the appearance, from the one they would inherit: the
    /// text colours always, and in the dark appearance every role, so that controls the
    /// inherited palette leaves light (scroll bars, check boxes) turn dark too.
    static QPalette widgetPalette(const QPalette &inherited, Appearance appearance);
};
