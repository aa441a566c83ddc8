#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

/// Where `node` is: the one search, used by everything that runs a node program.
namespace NodeLocator {

/// The `node` of this process's environment and home folder, searched on the first call only;
/// none when there is none.
std::optional<QString> node();
/// The first executable `node` on PATH, then in /opt/homebrew/bin, /usr/local/bin, ~/.volta/bin,
/// and the bin folders of ~/.nvm/versions/node/* and ~/.local/* (newest-named first).
std::optional<QString> findNode(const QProcessEnvironment &environment, const QString &homeFolder);

} // namespace NodeLocator
