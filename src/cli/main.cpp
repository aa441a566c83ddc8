// cendry-cli: the review data of a folder, for terminals, scripts and coding agents.
#include "clicommon.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == "--help" || arguments.first() == "-h") {
        Cli::printOut(Cli::generalUsage());
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString command = arguments.takeFirst();
    if (command == "changes")
        return Cli::runChanges(arguments);
    if (command == "document")
        return Cli::runDocument(arguments);
    if (command == "comments")
        return Cli::runComments(arguments);
    if (command == "lookup")
        return Cli::runLookup(arguments);
    return Cli::usageError(QStringLiteral("unknown command: %1").arg(command), Cli::generalUsage());
}
