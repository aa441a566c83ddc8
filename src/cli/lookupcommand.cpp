// cendry-cli lookup: asks the project's TypeScript service for a definition or for references.
#include "clicommon.h"

#include "navigation/filesystem.h"
#include "navigation/tsserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>

namespace Cli {

namespace {

// The first lookup waits while the service loads the whole project, which for a large
// project takes far longer than a lookup in the running application.
constexpr double lookupTimeout = 60.0;

QString lookupUsage()
{
    return QStringLiteral(
               "usage: %1 lookup (--definition | --references) [--root FOLDER] [--json] FILE LINE COLUMN")
        .arg(programName());
}

QString toolchainNotFoundMessage()
{
    return QStringLiteral("TypeScript service not found — needs node and typescript (npm i -D typescript).");
}

// Reads a 1-based line or column. Text that is not a whole number, that overflows int, or that is
// zero or negative gives nothing: "12" gives 12, while "0", "4x" and "99999999999" are refused.
std::optional<int> positiveNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

QJsonObject spanJson(const TSFileSpan &span)
{
    return {{QStringLiteral("file"), span.file},
            {QStringLiteral("line"), span.line},
            {QStringLiteral("offset"), span.offset},
            {QStringLiteral("endLine"), span.endLine}};
}

QJsonObject referenceJson(const TSReference &reference)
{
    return {{QStringLiteral("file"), reference.file},
            {QStringLiteral("line"), reference.line},
            {QStringLiteral("offset"), reference.offset},
            {QStringLiteral("lineText"), reference.lineText},
            {QStringLiteral("isDefinition"), reference.isDefinition}};
}

// The JSON form is decided first, so an empty result prints an empty array there, and the sentence
// "No definition found." appears in the text form alone.
void printDefinitions(const QList<TSFileSpan> &spans, bool json)
{
    if (json) {
        QJsonArray array;
        for (const TSFileSpan &span : spans)
            array.append(spanJson(span));
        printJson(array);
        return;
    }
    if (spans.isEmpty()) {
        printOut(QStringLiteral("No definition found."));
        return;
    }
    QStringList lines;
    for (const TSFileSpan &span : spans) {
        QString line = QStringLiteral("%1:%2:%3").arg(quotedName(span.file)).arg(span.line).arg(span.offset);
        if (span.endLine != span.line)
            line += QStringLiteral(" (to line %1)").arg(span.endLine);
        lines.append(line);
    }
    printOut(lines.join(QLatin1Char('\n')));
}

void printReferences(const TSServer::References &references, bool json)
{
    if (json) {
        QJsonArray array;
        for (const TSReference &reference : references.references)
            array.append(referenceJson(reference));
        printJson(QJsonObject{{QStringLiteral("symbolName"), optionalString(references.symbolName)},
                              {QStringLiteral("references"), array}});
        return;
    }
    // The heading of the text form counts all entries, the definition's own included. With no
    // entries it says "0 places" and stands alone; a result without a symbol name is headed with
    // the word "symbol".
    const qsizetype count = references.references.size();
    QStringList lines{QStringLiteral("%1 — %2 place%3")
                          .arg(quotedName(references.symbolName.value_or(QStringLiteral("symbol"))))
                          .arg(count)
                          .arg(count == 1 ? QString() : QStringLiteral("s"))};
    for (const TSReference &reference : references.references) {
        // The last two values go in through one arg call, which replaces both at once, so a "%5"
        // inside the quoted source line stays as it is.
        lines.append(QStringLiteral("%1:%2:%3: %4%5")
                         .arg(quotedName(reference.file))
                         .arg(reference.line)
                         .arg(reference.offset)
                         .arg(escapedLine(reference.lineText),
                              reference.isDefinition ? QStringLiteral("  [definition]") : QString()));
    }
    printOut(lines.join(QLatin1Char('\n')));
}

// The lengths, in UTF-16 units as the service counts columns, of the file's lines, which
// break where the service breaks them: at a line feed, a carriage return (alone or before a
// line feed) and the Unicode line and paragraph separators.
QList<qsizetype> lineLengths(const QString &text)
{
    QList<qsizetype> lengths;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character != u'\n' && character != u'\r' && character != QChar(0x2028)
            && character != QChar(0x2029))
            continue;
        // The break itself is not counted: "ab\r\nc" gives 2 and then 1.
        lengths.append(index - start);
        // Steps over the line feed of a pair, which would otherwise count as a second, empty line.
        if (character == u'\r' && index + 1 < text.size() && text.at(index + 1) == u'\n')
            ++index;
        start = index + 1;
    }
    // What follows the last break is a line even when empty, so the list has at least one entry:
    // an empty text gives 0, and "ab\n" gives 2 and 0.
    lengths.append(text.size() - start);
    return lengths;
}

// A position past the end of the file has no symbol; the service would answer "nothing
// found" for it, which reads as if the symbol had no definition.
std::optional<QString> positionProblem(const QString &file, const QString &shownName, int line, int column)
{
    QFile opened(file);
    if (!opened.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(shownName, opened.errorString());
    const QList<qsizetype> lengths = lineLengths(QString::fromUtf8(opened.readAll()));
    // Both line and column must be at least 1, which runLookup has checked through positiveNumber;
    // at(line - 1) below depends on that and on this upper bound.
    if (line > lengths.size()) {
        // The empty line after a final line break is where the file ends, not a line of it.
        const qsizetype shownCount =
            lengths.size() > 1 && lengths.last() == 0 ? lengths.size() - 1 : lengths.size();
        return QStringLiteral("line %1 is past the end of %2, which has %3 line%4")
            .arg(line)
            .arg(shownName)
            .arg(shownCount)
            .arg(shownCount == 1 ? QString() : QStringLiteral("s"));
    }
    // The position just behind the last character is allowed, as a cursor can stand there: a line
    // "foo" ends at column 4, an empty one at column 1.
    const qsizetype lastColumn = lengths.at(line - 1) + 1;
    if (column > lastColumn)
        return QStringLiteral("column %1 is past the end of line %2 of %3, which ends at column %4")
            .arg(column)
            .arg(line)
            .arg(shownName)
            .arg(lastColumn);
    return std::nullopt;
}

} // namespace

// Checks run from cheap to costly, so that bad arguments, a missing file or a position outside it
// are reported before a service process is started. The status is 0 once an answer was printed,
// even an empty one; 1 when the file type is unsupported or the service is missing, does not start
// or reports an error; 2 for a folder, file or position that cannot be used.
int runLookup(const QStringList &arguments)
{
    enum class Kind { none, definition, references };
    Kind kind = Kind::none;
    bool json = false;
    std::optional<QString> rootArgument;
    QStringList positional;
    // After "--" each argument is positional, which lets FILE begin with a dash.
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded) {
            if (argument == QLatin1String("--definition") || argument == QLatin1String("--references")) {
                // Giving the same option twice is refused as well as giving both.
                if (kind != Kind::none)
                    return usageError(QStringLiteral("give one of --definition and --references, once"),
                                      lookupUsage());
                kind = argument == QLatin1String("--definition") ? Kind::definition : Kind::references;
                continue;
            }
            if (argument == QLatin1String("--root")) {
                if (rootArgument)
                    return usageError(QStringLiteral("--root can be given only once"), lookupUsage());
                if (index + 1 >= arguments.size())
                    return usageError(QStringLiteral("--root needs a folder"), lookupUsage());
                // Takes the next argument as the folder whatever it looks like, and moves index
                // past it so that it is not read again as an option or as FILE.
                rootArgument = arguments.at(++index);
                continue;
            }
            if (argument == QLatin1String("--json")) {
                json = true;
                continue;
            }
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            // A lone "-" counts as positional. A negative number such as "-1" stops here as an
            // unknown option, unless "--" came before it.
            if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
                return usageError(QStringLiteral("unknown option: %1").arg(argument), lookupUsage());
        }
        positional.append(argument);
    }
    if (kind == Kind::none)
        return usageError(QStringLiteral("give --definition or --references"), lookupUsage());
    if (positional.size() != 3)
        return usageError(QStringLiteral("needs FILE LINE COLUMN"), lookupUsage());
    const std::optional<int> line = positiveNumber(positional.at(1));
    const std::optional<int> column = positiveNumber(positional.at(2));
    if (!line || !column)
        return usageError(QStringLiteral("LINE and COLUMN must be positive numbers"), lookupUsage());

    const std::optional<QString> root = existingFolder(rootArgument.value_or(QStringLiteral(".")));
    if (!root)
        return 2;
    // FILE is relative to the current directory, not to --root, which here serves to find the
    // toolchain. An absolute FILE is taken as it is.
    const QFileInfo fileInfo(QDir::current(), positional.at(0));
    if (!fileInfo.isFile()) {
        printErr(QStringLiteral("cendry: no such file: %1").arg(positional.at(0)));
        return 2;
    }
    // The service names files by their real paths; asking with the same spelling keeps its
    // answers comparable with the file asked about.
    const QString file = FileSystem::standardizedResolvedPath(fileInfo.absoluteFilePath());
    // The extension is taken from the resolved path and lower-cased before the comparison, so for
    // a link the target's name counts.
    if (!TSServer::supportedExtensions.contains(QFileInfo(file).suffix().toLower())) {
        printErr(TSServerError::unsupportedFile().userMessage());
        return 1;
    }
    if (const std::optional<QString> problem =
            positionProblem(file, quotedName(positional.at(0)), *line, *column)) {
        printErr(QStringLiteral("cendry: %1").arg(*problem));
        return 2;
    }

    const std::optional<TSServer::Toolchain> toolchain =
        TSServer::discoverToolchain(*root, QProcessEnvironment::systemEnvironment());
    if (!toolchain) {
        printErr(toolchainNotFoundMessage());
        return 1;
    }
    QString launchError;
    const std::shared_ptr<TSServer> server = TSServer::start(*toolchain, &launchError);
    if (!server) {
        printErr(QStringLiteral("%1 (%2)").arg(toolchainNotFoundMessage(), launchError));
        return 1;
    }

    int status = 0;
    if (kind == Kind::definition) {
        // The result holds either an error or the list; an empty list is no error and leaves
        // status at 0.
        const TSServer::DefinitionResult result = server->definition(file, *line, *column, lookupTimeout);
        if (const auto *error = std::get_if<TSServerError>(&result)) {
            printErr(error->userMessage());
            status = 1;
        } else {
            printDefinitions(std::get<QList<TSFileSpan>>(result), json);
        }
    } else {
        const TSServer::ReferencesResult result = server->references(file, *line, *column, lookupTimeout);
        if (const auto *error = std::get_if<TSServerError>(&result)) {
            printErr(error->userMessage());
            status = 1;
        } else {
            printReferences(std::get<TSServer::References>(result), json);
        }
    }
    // Reached after a failed lookup as well as a good one, which is why the branches above set
    // status instead of returning; an early return there would skip the shutdown.
    server->shutdown();
    return status;
}

} // namespace Cli
