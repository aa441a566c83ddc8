#include "clicommon.h"

namespace Cli {

int runLookup(const QStringList &)
{
    printErr(QStringLiteral("cendry: 'lookup' is not available yet"));
    return 2;
}

} // namespace Cli
