#pragma once

#include <QString>
#include <optional>

/// Maps a file to the highlighter's name for its language.
namespace SyntaxLanguageResolver {

/// The language of the file at the location, from its name or else its lower-cased extension;
/// absent when neither is known. The file is not opened.
std::optional<QString> languageName(const QString &url);

} // namespace SyntaxLanguageResolver
