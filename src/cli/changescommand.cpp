#include "clicommon.h"

namespace Cli {

int runChanges(const QStringList &)
{
    printErr(QStringLiteral("cendry: 'changes' is not available yet"));
    return 2;
}

} // namespace Cli
