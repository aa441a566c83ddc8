// cendry-cli: the review data of a folder, for terminals, scripts and coding agents; without a command,
// it opens the folder in the application.
#include "clicommon.h"
#include "foundation/text.h"
#include "launchcommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Arguments name files, and file names are bytes: decoded as names are (keeping a leading
    // byte-order mark and bytes that are not UTF-8), a --collapse PATH matches its file exactly.
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(Text::decodeName(argv[index]));
    if (!arguments.isEmpty() && (arguments.first() == "--help" || arguments.first() == "-h")) {
        Cli::printOut(Cli::fullUsage());
        return 0;
    }
    if (arguments.isEmpty())
        return Cli::runLaunch(arguments);
    const QString command = arguments.takeFirst();
    if (command == "changes")
        return Cli::runChanges(arguments);
    if (command == "document")
        return Cli::runDocument(arguments);
    if (command == "comments")
        return Cli::runComments(arguments);
    if (command == "lookup")
        return Cli::runLookup(arguments);
    return Cli::runLaunch(QStringList{command} + arguments); // a folder
}
