/*
 * Names the theme and the language that highlighting is asked for, both worked out from the
 * arguments or the request's appearance alone.
 */
#include "highlighting/renderrequest.h"

#include "documents/syntaxlanguageresolver.h"

QString RenderRequest::themeName() const
{
    return appearance == Palette::Appearance::dark ? QStringLiteral("github-dark") : QStringLiteral("github");
}

std::optional<QString> RenderRequest::languageFor(CodeContentKind contentKind,
                                                  const std::optional<QString> &fileURL)
{
    // The content kind is checked before the file.
    if (contentKind == CodeContentKind::diff)
        return QStringLiteral("diff");
    if (!fileURL)
        return std::nullopt;
    return SyntaxLanguageResolver::languageName(*fileURL);
}
