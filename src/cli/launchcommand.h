#pragma once

#include <QStringList>

namespace Cli {

/// Everything the tool can do, for --help: the launch and every command.
QString fullUsage();
/// Starts the Cendry application on the FOLDER argument ("." when absent), detached; returns the exit
/// status: 0 once it started, 1 when it could not, 2 for bad arguments or a missing folder.
int runLaunch(const QStringList &arguments);

} // namespace Cli
