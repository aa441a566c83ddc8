/*
 * Makes a path absolute and clean, falling back to that form when no canonical path exists.
 */
#include "paths.h"

#include <QDir>
#include <QFileInfo>

namespace Paths {

QString standardizedResolved(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

} // namespace Paths
