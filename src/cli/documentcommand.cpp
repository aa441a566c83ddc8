#include "clicommon.h"

namespace Cli {

int runDocument(const QStringList &)
{
    printErr(QStringLiteral("cendry: 'document' is not available yet"));
    return 2;
}

} // namespace Cli
