/*
 * Runs the built command-line program as a child process, blocking until it ends, and gathers its
 * exit code and both output streams.
 */
#include "clirun.h"

#include <QProcess>

QString cliPath()
{
    return QStringLiteral(CENDRY_BINARY_DIR "/cendry-cli");
}

CliRun runCli(const QString &command, const QStringList &arguments, const QString &workingDirectory,
              const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(cliPath(), QStringList{command} + arguments);
    CliRun run;
    if (!process.waitForStarted(-1))
        return run;
    // -1 switches off the default 30-second timeout; QProcess buffers both streams meanwhile, so
    // they can be read afterwards.
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
