#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

/// What to start: a program with an argument vector (no shell ever sees it) and how its
/// standard streams are connected.
struct ProcessCommand {
    /// What becomes of the child's standard error.
    enum class ErrorOutput { capture, discard };

    QByteArray program;          // an absolute path, or a name looked up on PATH
    QList<QByteArray> arguments; // after the program name; passed as they are
    QString workingDirectory;    // empty: the caller's
    /// Variables set (a value) or removed (no value) on top of this process's environment.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> environment;
    bool streamInput = false; // false: standard input is /dev/null
    ErrorOutput errorOutput = ErrorOutput::capture;
    /// Added to this program's scheduling niceness for the child (and whatever it starts): work
    /// in the background yields the cores to the window's thread whenever that needs one.
    int lowerPriority = 0;
};

/// How a child ended.
struct ProcessExit {
    enum class Kind { exited, signalled };

    Kind kind = Kind::exited;
    int code = 0;   // Kind::exited: the exit status
    int signal = 0; // Kind::signalled: the signal that ended it

    bool succeeded() const { return kind == Kind::exited && code == 0; }
    bool operator==(const ProcessExit &) const = default;
};
