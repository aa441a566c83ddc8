#pragma once

#include <QString>

/// File-system paths as this program compares them.
namespace Paths {

/// Absolute, clean path with symbolic links resolved where the target exists. A resolved name
/// that is not UTF-8 keeps every byte, written as Text::decodeName writes names.
QString standardizedResolved(const QString &path);

/// The path as a person reads it: "~" for the home folder, "~/…" below it (the home folder is
/// matched as it is spelled and with its links resolved), the path itself elsewhere.
QString homeAbbreviated(const QString &path);

/// The user's data folder: XDG_DATA_HOME when it is an absolute path, else "~/.local/share".
QString userDataFolder();
/// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else "~/.config".
QString userConfigFolder();

} // namespace Paths
