#pragma once

#include "git/gitchangecontext.h"
#include "storage/jsonstreamwriter.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace Cli {

/// The name the tool was started by: "cendry" when run as the installed command.
QString programName();
QString generalUsage();

/// Writes the text and a line feed to standard output (UTF-8).
void printOut(const QString &text);
/// Writes the text and a line feed to standard error (UTF-8).
void printErr(const QString &text);
/// Writes exactly the bytes to standard output.
void printBytes(const QByteArray &bytes);
/// Prints "cendry: {message}" and the usage line on standard error; returns 2.
int usageError(const QString &message, const QString &usage);
/// Writes one JSON value (object or array), indented, to standard output.
void printJson(const QJsonValue &value);
/// Where a JsonStreamWriter writes a command's JSON: standard output, flushed piece by piece as
/// printBytes flushes, in printJson's form; a reader that went away stops the writing.
JsonStreamWriter::Sink standardOutput();

/// A file name as a terminal line may show it: as it is, unless it holds a control character, a
/// double quote or a backslash; then in double quotes with C escapes, as git quotes names.
QString quotedName(const QString &name);
/// A line of a file's text as a terminal line may show it: its control characters other than the
/// tab written with the same escapes, so that no line can forge another or reach the terminal.
QString escapedLine(const QString &text);

/// Writes a file name under `key`: its text, exact when the name is UTF-8, otherwise with each
/// maximal invalid sequence shown as U+FFFD (Text::replacedName); and for a name that is not UTF-8 also its
/// exact bytes, in base64, under `key` followed by "Bytes" ("pathBytes"), which sorts right after
/// it among the keys the commands write. An absent name is null.
void writeName(JsonStreamWriter &json, QLatin1String key, const std::optional<QString> &name);

/// Null for an absent string.
QJsonValue optionalString(const std::optional<QString> &value);
/// A file name under `key`, as writeName writes it, into an object printJson prints.
void insertName(QJsonObject &object, const QString &key, const std::optional<QString> &name);
/// Writes the string, or null for an absent one.
void writeOptionalString(JsonStreamWriter &json, const std::optional<QString> &value);

/// The folder argument made absolute; absent (after printing the error) when it is no folder.
std::optional<QString> existingFolder(const QString &argument);

/// Options shared by the commands that load a change set: --commit REV, --since REV and --base REV
/// (the branch compared with REV instead of its discovered base).
struct ScopeOption {
    GitDiffScope scope = GitDiffScope::branch();
    bool given = false;     // --commit or --since
    bool baseGiven = false; // --base
};
/// Consumes --commit/--since/--base at arguments[index] (and its value); returns false on a usage
/// error (message printed), or leaves `consumed` false when the argument is not a scope option.
bool takeScopeOption(const QStringList &arguments, int &index, ScopeOption &option, bool &consumed,
                     const QString &usage);

/// The last turn of an argument of a command that takes one optional FOLDER, after the command's own
/// options: "--" ends the options, any other "-…" before it is unknown, and the rest is the FOLDER.
/// Returns false on a usage error (message printed).
bool takeFolderArgument(const QString &argument, bool &optionsEnded, std::optional<QString> &folder,
                        const QString &usage);

/// The change set of the FOLDER argument ("." when absent) for the scope. Absent after the reason is
/// printed, with `exitCode` set: 2 when there is no such folder, 1 when it has no change set.
std::optional<GitChangeContext> loadChangeSet(const std::optional<QString> &folderArgument,
                                              const GitDiffScope &scope, int &exitCode);

int runChanges(const QStringList &arguments);
int runDocument(const QStringList &arguments);
int runComments(const QStringList &arguments);
int runLookup(const QStringList &arguments);

} // namespace Cli
