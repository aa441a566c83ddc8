/*
 * Chooses the text and background colours of a raw diff line from its opening characters alone,
 * without knowing the lines around it, and leaves both unset for a line that matches nothing, such
 * as context.
 */
#include "highlighting/difflinestyle.h"

#include "theme/palette.h"

#include <QLatin1StringView>

DiffLineStyle::DiffLineStyle(QStringView line, bool isDark)
{
    using C = Palette::Color;
    const Palette::Appearance appearance = isDark ? Palette::Appearance::dark : Palette::Appearance::light;
    // Sets both colours together, so a style has either both or neither.
    const auto set = [&](C color, qreal darkAlpha, qreal lightAlpha) {
        foreground = Palette::textColor(color, appearance);
        background = Palette::color(color, appearance, isDark ? darkAlpha : lightAlpha);
    };
    // The file lines "+++" and "---" are kept out of the addition and deletion cases and fall
    // through to isMetadata(), which lists both prefixes.
    if (line.startsWith(u'+') && !line.startsWith(u"+++"))
        set(C::green, 0.18, 0.12);
    else if (line.startsWith(u'-') && !line.startsWith(u"---"))
        set(C::red, 0.20, 0.12);
    else if (line.startsWith(u"@@"))
        set(C::blue, 0.18, 0.10);
    else if (isMetadata(line))
        set(C::secondaryLabel, 0.10, 0.06);
}

bool DiffLineStyle::isMetadata(QStringView line)
{
    static const QLatin1StringView prefixes[] = {
        QLatin1StringView("diff --git"),
        QLatin1StringView("index "),
        QLatin1StringView("new file mode"),
        QLatin1StringView("deleted file mode"),
        QLatin1StringView("old mode"),
        QLatin1StringView("new mode"),
        QLatin1StringView("similarity index"),
        QLatin1StringView("dissimilarity index"),
        QLatin1StringView("rename from"),
        QLatin1StringView("rename to"),
        QLatin1StringView("---"),
        QLatin1StringView("+++"),
        QLatin1StringView("Binary files"),
    };
    for (const QLatin1StringView &prefix : prefixes) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}
