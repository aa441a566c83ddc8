#pragma once

#include <QString>

/// File-system paths as this program compares them.
namespace Paths {

/// Absolute, clean path with symbolic links resolved where the target exists.
QString standardizedResolved(const QString &path);

} // namespace Paths
