/*
 * Holds what the commands share: writing to the terminal, making names and lines printable, and
 * reading the arguments they have in common. The print functions all end in writeAll, which
 * flushes after each write. The argument helpers print their own error and report failure through
 * the return value, so a command only has to stop and return its exit code. That code is 2 for a
 * wrong call or folder and 1 for a folder without a change set.
 */
#include "clicommon.h"

#include "foundation/text.h"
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
    // fileName cuts the path off and does not follow a link, so "/usr/bin/cendry" gives "cendry"
    // whatever the link points to. Without a usable first argument the fallback below applies.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("cendry-cli") : name;
}

QString generalUsage()
{
    // A single arg call fills in the name everywhere, since it replaces each occurrence of %1.
    return QStringLiteral(
               "usage: %1 changes [--commit REV | --since REV] [--entries] [--json] [FOLDER]\n"
               "       %1 document [--commit REV | --since REV] [--layout split|unified] [--collapse "
               "PATH]... "
               "[--json] [FOLDER]\n"
               "       %1 comments [--json | --preview] [FOLDER]\n"
               "       %1 comments (add FILE START END TEXT | reply ID TEXT | done ID [TEXT]) [--root "
               "FOLDER]\n"
               "       %1 lookup (--definition | --references) [--root FOLDER] [--json] FILE LINE COLUMN")
        .arg(programName());
}

namespace {

// Flushed at once, so that output and errors reach a pipe in the order they were written.
void writeAll(FILE *stream, const QByteArray &bytes)
{
    // The length is passed along, so a zero byte in the data does not end the output early.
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
    // The value has to be an array or an object; toObject turns anything else, such as a string or
    // a number, into an empty object.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // A name may begin with U+FEFF, which Qt's own JSON reader (and so a Qt script) would drop
    // from the start of a string unless it is escaped; the writer leaves it raw.
    writeAll(stdout, document.toJson(QJsonDocument::Indented).replace("\xEF\xBB\xBF", "\\ufeff"));
}

namespace {

bool isControl(QChar c)
{
    // The range from 0x80 to 0x9f holds the C1 controls. They count because some terminals act on
    // them: U+009B, for one, starts a control sequence just as ESC [ does.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
}

bool needsQuotes(QChar c)
{
    return isControl(c) || c == u'"' || c == u'\\' || Text::hasEscapedBytes(QStringView(&c, 1));
}

// Every character for which `escape` holds written with git's C escapes, the others as they are.
template <typename Escape> QString escapedText(QStringView text, Escape &&escape)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        // The predicate alone decides what is escaped, and the switch only how. The cases for the
        // quote and the backslash are therefore never reached from escapedLine, whose predicate
        // does not hold for them.
        if (!escape(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            escaped += QStringLiteral("\\\"");
            break;
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\a':
            escaped += QStringLiteral("\\a");
            break;
        case '\b':
            escaped += QStringLiteral("\\b");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\v':
            escaped += QStringLiteral("\\v");
            break;
        case '\f':
            escaped += QStringLiteral("\\f");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        // ESC becomes \033, and U+0085, two bytes in UTF-8, becomes \302\205. The padding to three
        // digits keeps a digit that follows in the name from being read as part of the escape, and
        // the cast to uchar keeps bytes above 0x7f from turning negative.
        default:
            // Octal escapes of the character's bytes (a byte of a name that is not UTF-8 is one
            // character of the name's text), as git writes them.
            for (const char byte : Text::encodeName(QStringView(&c, 1)))
                escaped += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        }
    }
    return escaped;
}

} // namespace

QString quotedName(const QString &name)
{
    // A name that holds a double quote is itself quoted, so a result that begins with one is
    // always in the escaped form and can be read back without doubt.
    if (std::none_of(name.begin(), name.end(), needsQuotes))
        return name;
    return QLatin1Char('"') + escapedText(name, needsQuotes) + QLatin1Char('"');
}

QString escapedLine(const QString &text)
{
    // A tab is code's own indentation and harmless to a terminal; quotes and backslashes are code.
    const auto escape = [](QChar c) { return isControl(c) && c != u'\t'; };
    // Unlike a name, the line gets no quotes round it, and its backslashes stay single: the result
    // is for reading and can't be turned back into the exact text.
    if (std::none_of(text.begin(), text.end(), escape))
        return text;
    return escapedText(text, escape);
}

void insertName(QJsonObject &object, const QString &key, const std::optional<QString> &name)
{
    if (!name) {
        object.insert(key, QJsonValue::Null);
        return;
    }
    object.insert(key, Text::replacedName(*name));
    // The text above may have lost bytes to U+FFFD, so the exact ones are added only where that
    // can happen. For the key "path" and a name of the single byte 0xff, "pathBytes" is "/w==".
    if (const QByteArray bytes = Text::encodeName(*name); !Text::isValidUtf8(bytes))
        object.insert(key + QStringLiteral("Bytes"), QString::fromLatin1(bytes.toBase64()));
}

QJsonValue optionalString(const std::optional<QString> &value)
{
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
    // A relative argument is taken from the current folder. cleanPath works on the text alone and
    // does not resolve links: "src/.." in /work gives "/work".
    return QDir::cleanPath(info.absoluteFilePath());
}

bool takeScopeOption(const QStringList &arguments, int &index, ScopeOption &option, bool &consumed,
                     const QString &usage)
{
    consumed = false;
    const QString &argument = arguments.at(index);
    if (argument != "--commit" && argument != "--since")
        return true;
    consumed = true;
    // One flag serves both options, so "--commit A --since B" is refused just like a repeated
    // --commit.
    if (option.given) {
        usageError(QStringLiteral("--commit and --since can be given only once, and not together"), usage);
        return false;
    }
    if (index + 1 >= arguments.size()) {
        usageError(QStringLiteral("%1 needs a revision").arg(argument), usage);
        return false;
    }
    // Leaves index on the revision, not after it; the caller's loop makes the last step.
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
            // The "--" is used up here and is not the folder. With the flag set, a later argument
            // is taken as it stands, even a second "--".
            optionsEnded = true;
            return true;
        }
        // A lone "-" is let through by the size check and taken as the folder's name.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            usageError(QStringLiteral("unknown option: %1").arg(argument), usage);
            return false;
        }
    }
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
    // existingFolder has already printed what is wrong, so only the exit code is left to set.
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
    // exitCode is written only on failure; on success it keeps the caller's value.
    return std::move(result.repository);
}

} // namespace Cli
