#include "highlighting/codetints.h"

#include "theme/contrast.h"

namespace CodeTints {

std::optional<QColor> row(SideBySideDocument::RowKind kind, Palette::Appearance appearance)
{
    using K = SideBySideDocument::RowKind;
    using C = Palette::Color;
    const bool dark = appearance == Palette::Appearance::dark;
    const auto tint = [&](C color, qreal darkAlpha, qreal lightAlpha) {
        return Palette::color(color, appearance, dark ? darkAlpha : lightAlpha);
    };
    switch (kind) {
    case K::fileHeader:
        return tint(C::secondaryLabel, 0.05, 0.03);
    case K::hunkBreak:
        return tint(C::secondaryLabel, 0.06, 0.04);
    case K::addition:
        return tint(C::green, 0.15, 0.10);
    case K::deletion:
        return tint(C::red, 0.16, 0.10);
    case K::filler:
        return tint(C::secondaryLabel, 0.07, 0.045);
    case K::context:
    case K::placeholder:
    case K::blank:
        return std::nullopt;
    }
    return std::nullopt;
}

QColor changedWords(SideBySideDocument::RowKind kind, Palette::Appearance appearance)
{
    // A stronger tint of the row's colour, made opaque: the backgrounds of neighbouring formats
    // overlap by a fraction of a pixel, which a translucent colour shows as seams. Only as strong
    // as a changed word needs to stand out from its row as much as the row does from unchanged
    // code: the stronger the mark, the darker (in the dark appearance, the lighter) the syntax
    // colours must be to read on it. In the dark appearance both stay below the focus tint, so
    // that they ask nothing more of the syntax colours than it does.
    const bool dark = appearance == Palette::Appearance::dark;
    const bool added = kind == SideBySideDocument::RowKind::addition;
    const QColor base = Palette::color(Palette::Color::textBackground, appearance);
    const QColor rowFill = Contrast::composited(*row(kind, appearance), base);
    const QColor mark = added ? Palette::color(Palette::Color::green, appearance, 0.16)
                              : Palette::color(Palette::Color::red, appearance, dark ? 0.32 : 0.14);
    return Contrast::composited(mark, rowFill);
}

QColor comment(Palette::Appearance appearance)
{
    return Palette::color(Palette::Color::teal, appearance,
                          appearance == Palette::Appearance::dark ? 0.26 : 0.17);
}

QColor focus(Palette::Appearance appearance)
{
    return Palette::color(Palette::Color::yellow, appearance,
                          appearance == Palette::Appearance::dark ? 0.24 : 0.20);
}

QList<QColor> codeBackgrounds(Palette::Appearance appearance)
{
    using K = SideBySideDocument::RowKind;
    const QColor base = Palette::color(Palette::Color::textBackground, appearance);
    return {
        base,
        Contrast::composited(*row(K::addition, appearance), base),
        Contrast::composited(*row(K::deletion, appearance), base),
        changedWords(K::addition, appearance),
        changedWords(K::deletion, appearance),
        Contrast::composited(comment(appearance), base),
        Contrast::composited(focus(appearance), base),
    };
}

} // namespace CodeTints
