#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTextCharFormat>
#include <optional>

/// The colours that a highlight.js theme ("github", "github-dark") gives to highlight.js scopes.
/// The themes' bold and italic are left out: code is shown in one weight, upright. A colour that
/// reads too faintly on a background code is drawn on (CodeTints::codeBackgrounds) is shown
/// darker in the light theme, lighter in the dark one, as far as it must be.
class HighlightTheme {
public:
    /// The light theme, "github".
    HighlightTheme() = default;
    /// The theme of the name, or nothing for an unknown name.
    static std::optional<HighlightTheme> named(const QString &name);

    QString name() const { return m_name; }

    /// The format of text inside the nested scopes, outermost first; each scope is a
    /// highlight.js scope name such as "keyword" or "title.function". Inner scopes override
    /// what they set and inherit the rest, the way the theme's stylesheet cascades. An empty
    /// format for text that the theme leaves in the plain colour.
    QTextCharFormat format(const QStringList &scopeStack) const;

    /// The same for a key of the highlighter worker: the scopes joined with spaces.
    QTextCharFormat format(QStringView scopeKey) const;

    /// The highlight.js scopes the themes colour (the first part of a scope name, "title" for
    /// "title.function"), sorted.
    static QStringList scopes();

    bool isDark() const { return m_isDark; }

private:
    explicit HighlightTheme(QString name, bool isDark)
        : m_name(std::move(name))
        , m_isDark(isDark)
    {
    }

    QString m_name = QStringLiteral("github");
    bool m_isDark = false;
};
