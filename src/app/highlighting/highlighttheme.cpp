#include "highlighting/highlighttheme.h"

#include "highlighting/codetints.h"
#include "theme/contrast.h"

#include <QColor>

namespace {

// The colours of highlight.js's "github" and "github-dark" stylesheets, by the scope that the
// stylesheet's class selector names. Every compound selector of those stylesheets colours a
// scope the same way as its first class, except "variable.language" (keyword colour);
// descendant selectors (".hljs-meta .hljs-keyword") repeat the standalone colours.
struct Rule {
    const char *light;
    const char *dark;
    const char *lightBackground = nullptr;
    const char *darkBackground = nullptr;
};

constexpr const char *keywordLight = "#d73a49";
constexpr const char *keywordDark = "#ff7b72";

const QHash<QString, const Rule *> &rules()
{
    static const Rule keyword{keywordLight, keywordDark};
    static const Rule title{"#6f42c1", "#d2a8ff"};
    static const Rule constant{"#005cc5", "#79c0ff"};
    static const Rule string{"#032f62", "#a5d6ff"};
    static const Rule variable{"#e36209", "#ffa657"};
    static const Rule comment{"#6a737d", "#8b949e"};
    static const Rule tag{"#22863a", "#7ee787"};
    static const Rule subst{"#24292e", "#c9d1d9"};
    static const Rule section{"#005cc5", "#1f6feb"};
    static const Rule bullet{"#735c0f", "#f2cc60"};
    static const Rule emphasis{"#24292e", "#c9d1d9"};
    static const Rule strong{"#24292e", "#c9d1d9"};
    static const Rule addition{"#22863a", "#aff5b4", "#f0fff4", "#033a16"};
    static const Rule deletion{"#b31d28", "#ffdcd7", "#ffeef0", "#67060c"};
    // Never destroyed: the program may exit while a code view's render queue thread is still
    // styling (the wait for those threads at exit is bounded), and the table must outlive it.
    static const auto *const table = new QHash<QString, const Rule *>{
        {"doctag", &keyword},
        {"keyword", &keyword},
        {"template-tag", &keyword},
        {"template-variable", &keyword},
        {"type", &keyword},
        {"title", &title},
        {"attr", &constant},
        {"attribute", &constant},
        {"literal", &constant},
        {"meta", &constant},
        {"number", &constant},
        {"operator", &constant},
        {"variable", &constant},
        {"selector-attr", &constant},
        {"selector-class", &constant},
        {"selector-id", &constant},
        {"regexp", &string},
        {"string", &string},
        {"built_in", &variable},
        {"symbol", &variable},
        {"comment", &comment},
        {"code", &comment},
        {"formula", &comment},
        {"name", &tag},
        {"quote", &tag},
        {"selector-tag", &tag},
        {"selector-pseudo", &tag},
        {"subst", &subst},
        {"section", &section},
        {"bullet", &bullet},
        {"emphasis", &emphasis},
        {"strong", &strong},
        {"addition", &addition},
        {"deletion", &deletion},
    };
    return *table;
}

const Rule *ruleForScope(QStringView scope)
{
    const QHash<QString, const Rule *> &table = rules();
    const qsizetype dot = scope.indexOf(u'.');
    const QStringView first = dot < 0 ? scope : scope.left(dot);
    // ".hljs-variable.language_" matches a scope whose second part is "language".
    if (first == u"variable" && dot >= 0) {
        const QStringView rest = scope.mid(dot + 1);
        const qsizetype next = rest.indexOf(u'.');
        if ((next < 0 ? rest : rest.left(next)) == u"language")
            return table.value(QStringLiteral("keyword"));
    }
    const auto it = table.constFind(first.toString());
    return it == table.constEnd() ? nullptr : it.value();
}

struct Colors {
    QColor foreground;
    std::optional<QColor> background;
};

/// Every background code is drawn on, and the scope's own one where it has one.
QList<QColor> backgroundsOfCode(Palette::Appearance appearance, const std::optional<QColor> &own)
{
    static const auto *const light =
        new QList<QColor>(CodeTints::codeBackgrounds(Palette::Appearance::light));
    static const auto *const dark = new QList<QColor>(CodeTints::codeBackgrounds(Palette::Appearance::dark));
    QList<QColor> backgrounds = appearance == Palette::Appearance::dark ? *dark : *light;
    if (own)
        backgrounds.append(Contrast::composited(*own, backgrounds.first()));
    return backgrounds;
}

/// The stylesheets' colours as the application shows them. Some of them read too faintly on the
/// tints of changed rows and words, or on the comment and focus tints (a few even on the plain
/// background): those are darkened in the light theme and lightened in the dark one just as far as
/// they must be to read on every background code is drawn on, keeping their hue. Worked out once
/// from the stylesheet's values, so the themes stay as they are written wherever they read.
const Colors &colorsOf(const Rule *rule, bool isDark)
{
    using Table = QHash<const Rule *, Colors>;
    const auto make = [](bool dark) {
        const Palette::Appearance appearance = dark ? Palette::Appearance::dark : Palette::Appearance::light;
        auto *table = new Table;
        for (const Rule *each : rules()) {
            if (table->contains(each))
                continue;
            Colors colors;
            if (const char *background = dark ? each->darkBackground : each->lightBackground)
                colors.background = QColor(QLatin1String(background));
            colors.foreground = Contrast::readable(QColor(QLatin1String(dark ? each->dark : each->light)),
                                                   backgroundsOfCode(appearance, colors.background));
            table->insert(each, colors);
        }
        return table;
    };
    // Never destroyed, like the rules.
    static const Table *const light = make(false);
    static const Table *const dark = make(true);
    return *(isDark ? dark : light)->constFind(rule);
}

} // namespace

std::optional<HighlightTheme> HighlightTheme::named(const QString &name)
{
    if (name == QLatin1String("github"))
        return HighlightTheme(name, false);
    if (name == QLatin1String("github-dark"))
        return HighlightTheme(name, true);
    return std::nullopt;
}

QStringList HighlightTheme::scopes()
{
    QStringList scopes = rules().keys();
    scopes.sort();
    return scopes;
}

QTextCharFormat HighlightTheme::format(const QStringList &scopeStack) const
{
    // Colours inherit like CSS properties; a background paints behind the nested
    // scopes, so they keep it as well.
    QTextCharFormat format;
    for (const QString &scope : scopeStack) {
        const Rule *rule = ruleForScope(scope);
        if (!rule)
            continue;
        const Colors &colors = colorsOf(rule, m_isDark);
        format.setForeground(colors.foreground);
        if (colors.background)
            format.setBackground(*colors.background);
    }
    // An inner scope's colour on an outer scope's background.
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        const QColor background = format.background().color();
        const QColor foreground = format.foreground().color();
        const QColor readable = Contrast::readable(
            foreground,
            backgroundsOfCode(m_isDark ? Palette::Appearance::dark : Palette::Appearance::light, background));
        if (readable != foreground)
            format.setForeground(readable);
    }
    return format;
}

QTextCharFormat HighlightTheme::format(QStringView scopeKey) const
{
    return format(scopeKey.toString().split(u' ', Qt::SkipEmptyParts));
}
