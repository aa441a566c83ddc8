// cendry-cli document: the review document of a folder's change set, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Cli {

namespace {

QString documentUsage()
{
    return QStringLiteral("usage: %1 document [--commit REV | --since REV] [--layout split|unified] "
                          "[--collapse PATH]... [--ignore-whitespace] [--json] [FOLDER]")
        .arg(programName());
}

QJsonValue optionalInt(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// [[start, end], …]: the changed words of a row, as UTF-16 offsets in its text.
QJsonArray changesJson(const QList<SideBySideDocument::ChangeRange> &ranges)
{
    QJsonArray result;
    for (const SideBySideDocument::ChangeRange &range : ranges)
        result.append(QJsonArray{range.start, range.end});
    return result;
}

// An empty text still means one row; a document without rows has no lines at all.
QStringList rowTexts(const QString &text, int rowCount)
{
    return rowCount == 0 ? QStringList() : text.split(QLatin1Char('\n'));
}

QJsonObject documentJson(const SideBySideDocument &document)
{
    const QStringList left = rowTexts(document.column(Side::left).text, document.rowCount());
    const QStringList right = rowTexts(document.column(Side::right).text, document.rowCount());
    QJsonArray rows;
    for (int index = 0; index < document.rowCount(); ++index) {
        rows.append(QJsonObject{
            {QStringLiteral("left"), left.value(index)},
            {QStringLiteral("right"), right.value(index)},
            {QStringLiteral("leftKind"),
             SideBySideDocument::kindName(document.column(Side::left).kinds.at(index))},
            {QStringLiteral("rightKind"),
             SideBySideDocument::kindName(document.column(Side::right).kinds.at(index))},
            {QStringLiteral("leftLine"), optionalInt(document.column(Side::left).fileLines.at(index))},
            {QStringLiteral("rightLine"), optionalInt(document.column(Side::right).fileLines.at(index))},
            {QStringLiteral("leftChanges"), changesJson(document.changedWords(Side::left, index + 1))},
            {QStringLiteral("rightChanges"), changesJson(document.changedWords(Side::right, index + 1))}});
    }
    QJsonArray sections;
    for (const SideBySideDocument::Section &section : document.sections) {
        QJsonObject object{{QStringLiteral("headerLine"), section.headerLine},
                           {QStringLiteral("endLine"), section.endLine},
                           {QStringLiteral("isCollapsed"), section.isCollapsed},
                           {QStringLiteral("isPlaceholder"), section.isPlaceholder},
                           {QStringLiteral("language"), optionalString(section.language)},
                           {QStringLiteral("additions"), section.additions},
                           {QStringLiteral("deletions"), section.deletions},
                           {QStringLiteral("hiddenLineCount"), section.hiddenLineCount}};
        insertName(object, QStringLiteral("path"), section.file.path);
        sections.append(object);
    }
    QJsonArray targets;
    for (int row : document.changeJumpTargets())
        targets.append(row);
    QJsonArray spans;
    for (const SideBySideDocument::HighlightSpan &span : document.highlightSpans()) {
        spans.append(QJsonObject{{QStringLiteral("startLine"), span.startLine},
                                 {QStringLiteral("endLine"), span.endLine},
                                 {QStringLiteral("language"), span.language}});
    }
    return {{QStringLiteral("layout"), rawValue(document.layout)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("sections"), sections},
            {QStringLiteral("changeJumpTargets"), targets},
            {QStringLiteral("highlightSpans"), spans}};
}

// The header rows are empty in the document because the application draws its header bars over
// them; a terminal has no such bars, so the first header row names the file instead.
QString headerText(const SideBySideDocument::Section &section)
{
    const std::optional<qsizetype> hiddenLineCount =
        section.isCollapsed ? std::optional<qsizetype>(section.hiddenLineCount) : std::nullopt;
    GitChangedFile shown = section.file;
    shown.path = quotedName(shown.path);
    if (shown.oldPath)
        shown.oldPath = quotedName(*shown.oldPath);
    return ChangeSetDocument::headerText(shown, hiddenLineCount);
}

QString documentText(const SideBySideDocument &document)
{
    const QStringList left = rowTexts(document.column(Side::left).text, document.rowCount());
    const QStringList right = rowTexts(document.column(Side::right).text, document.rowCount());
    QStringList headers(document.rowCount());
    for (const SideBySideDocument::Section &section : document.sections) {
        if (section.headerLine >= 1 && section.headerLine <= document.rowCount())
            headers[section.headerLine - 1] = headerText(section);
    }

    // Very long old lines would push every other row far to the right, so the padding is capped.
    constexpr qsizetype maxLeftWidth = 80;
    qsizetype leftWidth = 0;
    for (const QString &text : left)
        leftWidth = std::max(leftWidth, std::min(text.size(), maxLeftWidth));

    QStringList lines;
    lines.reserve(document.rowCount());
    for (int index = 0; index < document.rowCount(); ++index) {
        const SideBySideDocument::RowKind kind = document.column(Side::right).kinds.at(index);
        if (kind == SideBySideDocument::RowKind::fileHeader || kind == SideBySideDocument::RowKind::blank) {
            lines.append(headers.at(index));
        } else if (document.layout == DiffLayoutMode::unified) {
            lines.append(right.value(index));
        } else {
            const QString &rightText = right.value(index);
            lines.append(left.value(index).leftJustified(leftWidth) + QStringLiteral(" │")
                         + (rightText.isEmpty() ? QString() : QStringLiteral(" ") + rightText));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int runDocument(const QStringList &arguments)
{
    ScopeOption scope;
    bool json = false;
    DiffLayoutMode layout = DiffLayoutMode::unified;
    QSet<QString> collapsedPaths;
    bool ignoresWhitespace = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded) {
            bool consumed = false;
            if (!takeScopeOption(arguments, index, scope, consumed, documentUsage()))
                return 2;
            if (consumed)
                continue;
            if (argument == QLatin1String("--json")) {
                json = true;
                continue;
            }
            if (argument == QLatin1String("--layout")) {
                if (index + 1 >= arguments.size())
                    return usageError(QStringLiteral("--layout needs split or unified"), documentUsage());
                const QString value = arguments.at(++index);
                const std::optional<DiffLayoutMode> mode = diffLayoutModeFromRawValue(value);
                if (!mode)
                    return usageError(QStringLiteral("unknown layout: %1").arg(value), documentUsage());
                layout = *mode;
                continue;
            }
            if (argument == QLatin1String("--collapse")) {
                if (index + 1 >= arguments.size())
                    return usageError(QStringLiteral("--collapse needs a path"), documentUsage());
                collapsedPaths.insert(arguments.at(++index));
                continue;
            }
            if (argument == QLatin1String("--ignore-whitespace")) {
                ignoresWhitespace = true;
                continue;
            }
        }
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, documentUsage()))
            return 2;
    }

    int exitCode = 0;
    std::optional<GitChangeContext> context = loadChangeSet(folderArgument, scope.scope, exitCode);
    if (!context)
        return exitCode;
    context->ignoresWhitespace = ignoresWhitespace;
    const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(*context);
    const SideBySideDocument document = SideBySideDocument::build(entries, collapsedPaths, layout);
    if (json)
        printJson(documentJson(document));
    else if (document.rowCount() > 0)
        printOut(documentText(document));
    return 0;
}

} // namespace Cli
