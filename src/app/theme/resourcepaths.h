#pragma once

#include <QString>
#include <QStringList>

/// Where the application's run-time files (the highlighter worker, the node packages, icons) are:
/// beside the executable in a build tree, in ../share/cendry beside its bin folder once installed.
/// Never the source tree, so an installed copy works on its own.
namespace ResourcePaths {

/// The folder of the running executable, also before a QCoreApplication exists.
QString executableFolder();
/// The folders searched, in order.
QStringList searchFolders();
/// The absolute path of the file or folder in the first search folder that holds it; empty if none.
QString locate(const QString &relativePath);

} // namespace ResourcePaths
