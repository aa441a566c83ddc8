/*
 * Finds a file's language by looking its path up in two constant hashes. languageName() cuts the
 * last component off the path and tries it whole; only when that fails does it take the extension
 * and try again. Both helpers return views into the caller's string, so a copy is made only for
 * the hash keys. The hashes are filled on first use and only read afterwards.
 */
#include "syntaxlanguageresolver.h"

#include <QHash>

namespace {

// The values of both hashes are the highlighter's language names. Keys of fileNames match in exact
// case, those of extensions after the file's extension has been lower-cased.
struct Tables {
    QHash<QString, QString> fileNames;
    QHash<QString, QString> extensions;
};

// A function-local static: built once, and C++ guarantees that concurrent first callers wait
// for that one initialisation.
const Tables &tables()
{
    // Filling a local copy inside the lambda lets the shared instance be const from the start.
    static const Tables instance = [] {
        Tables t;
        t.fileNames = {
            {QStringLiteral(".bashrc"), QStringLiteral("bash")},
            {QStringLiteral(".zprofile"), QStringLiteral("bash")},
            {QStringLiteral(".zshrc"), QStringLiteral("bash")},
            {QStringLiteral("Dockerfile"), QStringLiteral("dockerfile")},
            {QStringLiteral("Gemfile"), QStringLiteral("ruby")},
            {QStringLiteral("Makefile"), QStringLiteral("makefile")},
            {QStringLiteral("Package.swift"), QStringLiteral("swift")},
            {QStringLiteral("Podfile"), QStringLiteral("ruby")},
        };
        // Keys have no dot and must be lower case: languageName() lower-cases the extension first,
        // so a key such as "CPP" would never be found.
        t.extensions = {
            {QStringLiteral("c"), QStringLiteral("c")},
            {QStringLiteral("cc"), QStringLiteral("cpp")},
            {QStringLiteral("clj"), QStringLiteral("clojure")},
            {QStringLiteral("cljs"), QStringLiteral("clojure")},
            {QStringLiteral("cpp"), QStringLiteral("cpp")},
            {QStringLiteral("cs"), QStringLiteral("csharp")},
            {QStringLiteral("css"), QStringLiteral("css")},
            {QStringLiteral("dart"), QStringLiteral("dart")},
            {QStringLiteral("diff"), QStringLiteral("diff")},
            {QStringLiteral("ex"), QStringLiteral("elixir")},
            {QStringLiteral("exs"), QStringLiteral("elixir")},
            {QStringLiteral("go"), QStringLiteral("go")},
            {QStringLiteral("graphql"), QStringLiteral("graphql")},
            {QStringLiteral("h"), QStringLiteral("objectivec")},
            {QStringLiteral("hpp"), QStringLiteral("cpp")},
            {QStringLiteral("html"), QStringLiteral("xml")},
            {QStringLiteral("java"), QStringLiteral("java")},
            {QStringLiteral("js"), QStringLiteral("javascript")},
            {QStringLiteral("json"), QStringLiteral("json")},
            {QStringLiteral("jsx"), QStringLiteral("javascript")},
            {QStringLiteral("kt"), QStringLiteral("kotlin")},
            {QStringLiteral("kts"), QStringLiteral("kotlin")},
            {QStringLiteral("less"), QStringLiteral("less")},
            {QStringLiteral("yml"), QStringLiteral("yaml")},
            {QStringLiteral("lua"), QStringLiteral("lua")},
            {QStringLiteral("m"), QStringLiteral("objectivec")},
            {QStringLiteral("md"), QStringLiteral("markdown")},
            {QStringLiteral("mm"), QStringLiteral("objectivec")},
            {QStringLiteral("php"), QStringLiteral("php")},
            {QStringLiteral("pl"), QStringLiteral("perl")},
            {QStringLiteral("plist"), QStringLiteral("xml")},
            {QStringLiteral("pm"), QStringLiteral("perl")},
            {QStringLiteral("py"), QStringLiteral("python")},
            {QStringLiteral("rb"), QStringLiteral("ruby")},
            {QStringLiteral("rs"), QStringLiteral("rust")},
            {QStringLiteral("sass"), QStringLiteral("scss")},
            {QStringLiteral("scala"), QStringLiteral("scala")},
            {QStringLiteral("scss"), QStringLiteral("scss")},
            {QStringLiteral("sh"), QStringLiteral("bash")},
            {QStringLiteral("sql"), QStringLiteral("sql")},
            {QStringLiteral("swift"), QStringLiteral("swift")},
            {QStringLiteral("toml"), QStringLiteral("toml")},
            {QStringLiteral("ts"), QStringLiteral("typescript")},
            {QStringLiteral("tsx"), QStringLiteral("typescript")},
            {QStringLiteral("vue"), QStringLiteral("xml")},
            {QStringLiteral("xml"), QStringLiteral("xml")},
            {QStringLiteral("yaml"), QStringLiteral("yaml")},
            {QStringLiteral("zsh"), QStringLiteral("bash")},
        };
        return t;
    }();
    return instance;
}

// The part after the last slash, with trailing slashes ignored: "a/b/" gives "b" and "name" gives
// itself. The view points into the argument's characters and must not outlive them.
QStringView lastPathComponent(QStringView path)
{
    // The size check keeps one character, so "/" stays as it is here and then yields an empty name
    // below.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A leading dot marks a hidden file, not an extension: ".bashrc" has none.
QStringView pathExtension(QStringView name)
{
    // The last dot counts, so "archive.tar.gz" has the extension "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a dot in front (0).
    if (dot <= 0)
        return {};
    // A name ending in a dot gives an empty view here, which languageName() treats like no
    // extension.
    return name.mid(dot + 1);
}

} // namespace

namespace SyntaxLanguageResolver {

std::optional<QString> languageName(const QString &url)
{
    const Tables &t = tables();
    const QStringView name = lastPathComponent(url);
    // Whole names go first because "Makefile" has no extension to go by, and ".bashrc" has none
    // either. The case must match: "makefile" is not found here.
    if (const auto it = t.fileNames.constFind(name.toString()); it != t.fileNames.cend())
        return *it;
    // "Main.CPP" becomes "cpp" and is found like "main.cpp".
    const QString extension = pathExtension(name).toString().toLower();
    if (extension.isEmpty())
        return std::nullopt;
    if (const auto it = t.extensions.constFind(extension); it != t.extensions.cend())
        return *it;
    return std::nullopt;
}

} // namespace SyntaxLanguageResolver
