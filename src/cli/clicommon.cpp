/*
 * Holds what the commands share: reading scope and folder arguments, loading the change set they
 * name, and writing text or JSON. The argument helpers print their own error and return false, so
 * a command only has to stop with exit code 2. The parsing state lives in the command and is
 * passed in by reference. Standard output carries results and standard error carries messages,
 * both through one writer that flushes.
 */
#include "clicommon.h"

#include "git/gitchangeset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace Cli {

QString programName()
{
    // Installed, the tool is the `cendry` command, a link to it; its usage should say so.
    const QStringList arguments = QCoreApplication::arguments();
    // Only the file name is kept: "/usr/bin/cendry" gives "cendry". An empty argument list or name
    // falls back to "cendry-cli".
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("cendry-cli") : name;
}

QString generalUsage()
{
    return QStringLiteral(
               "usage: %1 changes [--commit REV | --since REV] [--entries] [--json] [FOLDER]\n"
               "       %1 document [--commit REV | --since REV] [--layout split|unified] [--collapse "
               "PATH]... "
               "[--json] [FOLDER]\n"
               "       %1 comments [--json] [FOLDER]\n"
               "       %1 lookup (--definition | --references) [--root FOLDER] [--json] FILE LINE COLUMN")
        .arg(programName());
}

namespace {

// Flushed at once, so that output and errors reach a pipe in the order they were written.
void writeAll(FILE *stream, const QByteArray &bytes)
{
    // The length is passed on, so a zero byte does not end the output early.
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

} // namespace

void printOut(const QString &text)
{
    writeAll(stdout, text.toUtf8() + '\n');
}

void printErr(const QString &text)
{
    writeAll(stderr, text.toUtf8() + '\n');
}

void printBytes(const QByteArray &bytes)
{
    writeAll(stdout, bytes);
}

int usageError(const QString &message, const QString &usage)
{
    printErr(QStringLiteral("cendry: %1").arg(message));
    printErr(usage);
    return 2;
}

void printJson(const QJsonValue &value)
{
    // A value that is neither array nor object would come out as an empty object. The indented
    // form ends with its own line feed, so none is added.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    writeAll(stdout, document.toJson(QJsonDocument::Indented));
}

QString quotedName(const QString &name)
{
    // Control characters here include 0x80 to 0x9f; spaces and letters such as "é" need no quotes.
    const auto needsQuotes = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"' || c == u'\\'
               || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
    };
    if (std::none_of(name.begin(), name.end(), needsQuotes))
        return name;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '\a':
            quoted += QStringLiteral("\\a");
            break;
        case '\b':
            quoted += QStringLiteral("\\b");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\v':
            quoted += QStringLiteral("\\v");
            break;
        case '\f':
            quoted += QStringLiteral("\\f");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        default:
            // U+001B becomes \033, and U+0085, two bytes in UTF-8, becomes \302\205. The cast to
            // uchar keeps bytes above 0x7f from turning negative.
            if (needsQuotes(c)) {
                // Octal escapes of the character's UTF-8 bytes, as git writes them.
                for (const char byte : QString(c).toUtf8())
                    quoted += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
            } else {
                quoted += c;
            }
        }
    }
    return quoted + QLatin1Char('"');
}

QJsonValue optionalString(const std::optional<QString> &value)
{
    // A present but empty string stays "", distinct from null.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> existingFolder(const QString &argument)
{
    const QFileInfo info(QDir::current(), argument);
    if (!info.exists()) {
        printErr(QStringLiteral("cendry: no such folder: %1").arg(argument));
        return std::nullopt;
    }
    if (!info.isDir()) {
        printErr(QStringLiteral("cendry: not a folder: %1").arg(argument));
        return std::nullopt;
    }
    // Cleaning works on the text alone: "." and ".." parts go, symbolic links stay unresolved.
    return QDir::cleanPath(info.absoluteFilePath());
}

bool takeScopeOption(const QStringList &arguments, int &index, ScopeOption &option, bool &consumed,
                     const QString &usage)
{
    consumed = false;
    const QString &argument = arguments.at(index);
    // Returning true with consumed false tells the caller to try its other options.
    if (argument != "--commit" && argument != "--since")
        return true;
    consumed = true;
    if (option.given) {
        usageError(QStringLiteral("--commit and --since can be given only once, and not together"), usage);
        return false;
    }
    if (index + 1 >= arguments.size()) {
        usageError(QStringLiteral("%1 needs a revision").arg(argument), usage);
        return false;
    }
    // Moves the caller's index on to the value, so its loop goes on after it: with "--since v1
    // src", index goes from 0 to 1 and the loop continues at "src". The argument reference still
    // names the option.
    const QString revision = arguments.at(++index);
    option.scope = argument == "--commit" ? GitDiffScope::commit(revision) : GitDiffScope::since(revision);
    option.given = true;
    return true;
}

bool takeFolderArgument(const QString &argument, bool &optionsEnded, std::optional<QString> &folder,
                        const QString &usage)
{
    if (!optionsEnded) {
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            return true;
        }
        // A lone "-" is a folder name, not an option.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            usageError(QStringLiteral("unknown option: %1").arg(argument), usage);
            return false;
        }
    }
    // Only one folder is accepted, and after "--" it may begin with a dash.
    if (folder) {
        usageError(QStringLiteral("unexpected argument: %1").arg(argument), usage);
        return false;
    }
    folder = argument;
    return true;
}

std::optional<GitChangeContext> loadChangeSet(const std::optional<QString> &folderArgument,
                                              const GitDiffScope &scope, int &exitCode)
{
    const std::optional<QString> folder = existingFolder(folderArgument.value_or(QStringLiteral(".")));
    if (!folder) {
        exitCode = 2;
        return std::nullopt;
    }
    GitChangeLoadResult result = GitChangeSet::load(*folder, scope);
    if (!result.isRepository()) {
        printErr(result.notRepositoryMessage);
        exitCode = 1;
        return std::nullopt;
    }
    // The result is a local, so its change set can be moved out instead of copied.
    return std::move(result.repository);
}

} // namespace Cli
