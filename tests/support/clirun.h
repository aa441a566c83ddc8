#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// The outcome of one run of the built cendry-cli.
struct CliRun {
    int exitCode = -1; // also when it could not start or did not end normally
    QByteArray out;
    QByteArray err;

    QString errText() const { return QString::fromUtf8(err); }
};

/// The built cendry-cli.
QString cliPath();

/// Runs `cendry-cli command arguments…` in the working directory (the test's own when empty) with the
/// environment, and waits for it to end: the tests call it the way scripts do.
CliRun runCli(const QString &command, const QStringList &arguments,
              const QString &workingDirectory = QString(),
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
