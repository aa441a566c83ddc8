#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// What the application's command line asks for: the comments-pane self-test instead of the
/// application, or the folder to open at start-up.
struct StartupArguments {
    /// Anywhere on the command line, runs only the self-test.
    static inline const QString commentsPaneSelfTestArgument = QStringLiteral("--comments-pane-self-test");

    bool runsCommentsPaneSelfTest = false;
    /// The first argument after the program path that does not begin with "-", made absolute with
    /// symbolic links resolved, when it names an existing folder; otherwise none (the welcome view).
    std::optional<QString> projectFolder;

    /// The arguments include the program path first, as QCoreApplication::arguments() gives them.
    static StartupArguments parse(const QStringList &arguments, const QString &currentDirectory);

    bool operator==(const StartupArguments &) const = default;
};
