#include "shell/startuparguments.h"

#include "navigation/filesystem.h"

StartupArguments StartupArguments::parse(const QStringList &arguments, const QString &currentDirectory)
{
    StartupArguments result;
    // The self-test never needs a folder, so nothing else is looked at.
    if (arguments.mid(1).contains(commentsPaneSelfTestArgument)) {
        result.runsCommentsPaneSelfTest = true;
        return result;
    }
    result.projectFolder = FileSystem::resolveRootDirectoryArgument(arguments, currentDirectory);
    return result;
}
