#include "clicommon.h"

namespace Cli {

int runComments(const QStringList &)
{
    printErr(QStringLiteral("cendry: 'comments' is not available yet"));
    return 2;
}

} // namespace Cli
