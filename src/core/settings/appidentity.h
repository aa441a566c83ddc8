#pragma once

#include <QString>

/// Names under which the application keeps its settings.
namespace AppIdentity {

/// The application's reverse-DNS identifier; settings keys begin with it.
inline const QString bundleIdentifier = QStringLiteral("app.cendry.Cendry");

} // namespace AppIdentity
