// cendry-cli changes: the change set of a folder, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace Cli {

namespace {

QString changesUsage()
{
    return QStringLiteral(
               "usage: %1 changes [--commit REV | --since REV | --base REV] [--stat] [--entries] [--json] "
               "[FOLDER]")
        .arg(programName());
}

QJsonObject scopeJson(const GitDiffScope &scope)
{
    switch (scope.kind) {
    case GitDiffScope::Kind::since:
        return {{QStringLiteral("kind"), QStringLiteral("since")}, {QStringLiteral("ref"), scope.ref}};
    case GitDiffScope::Kind::commit:
        return {{QStringLiteral("kind"), QStringLiteral("commit")}, {QStringLiteral("sha"), scope.ref}};
    case GitDiffScope::Kind::branch:
        break;
    }
    return {{QStringLiteral("kind"), QStringLiteral("branch")}};
}

QJsonObject fileJson(const GitChangedFile &file)
{
    QJsonObject object{{QStringLiteral("status"), file.status.name()}};
    insertName(object, QStringLiteral("path"), file.path);
    insertName(object, QStringLiteral("repositoryPath"), file.repositoryPath);
    insertName(object, QStringLiteral("oldPath"), file.oldPath);
    if (file.status.kind == GitFileStatus::Kind::unknown)
        object.insert(QStringLiteral("statusCode"), file.status.code);
    return object;
}

QJsonObject entryJson(const ChangeSetDocument::Entry &entry)
{
    return {{QStringLiteral("isPlaceholder"), entry.isPlaceholder},
            {QStringLiteral("body"), entry.body},
            {QStringLiteral("oldText"), optionalString(entry.oldText)},
            {QStringLiteral("newText"), optionalString(entry.newText)}};
}

// "status path"; with --stat the counts between them, padded to `countsWidth`.
QString fileLine(const GitChangedFile &file, const std::optional<QString> &counts = std::nullopt,
                 qsizetype countsWidth = 0)
{
    QString line = QStringLiteral("%1 ").arg(file.status.name(), -11);
    if (counts)
        line += QStringLiteral("%1 ").arg(*counts, -int(countsWidth));
    line += quotedName(file.path);
    if (file.oldPath)
        line += QStringLiteral(" ← %1").arg(quotedName(*file.oldPath));
    return line;
}

// What --stat says of a file: its added and removed lines, as the review counts them.
struct FileStat {
    int additions = 0;
    int deletions = 0;
    bool isBinary = false;
    bool isPlaceholder = false; // too large or unreadable: its lines were not counted

    QString text() const
    {
        if (isPlaceholder)
            return QStringLiteral("-");
        if (isBinary)
            return QStringLiteral("binary");
        return QStringLiteral("+%1 \u2212%2").arg(additions).arg(deletions);
    }
};

QList<FileStat> fileStats(const QList<ChangeSetDocument::Entry> &entries)
{
    // The document's own count, the one the review shows; collapsed, it copies no text.
    QSet<QString> everyPath;
    for (const ChangeSetDocument::Entry &entry : entries)
        everyPath.insert(entry.file.path);
    const SideBySideDocument document =
        SideBySideDocument::build(entries, everyPath, DiffLayoutMode::unified, false);
    QList<FileStat> stats;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const ChangeSetDocument::Entry &entry = entries.at(index);
        const SideBySideDocument::Section *section =
            index < document.sections.size() ? &document.sections.at(index) : nullptr;
        stats.append(FileStat{.additions = section ? section->additions : 0,
                              .deletions = section ? section->deletions : 0,
                              .isBinary = ChangeSetDocument::isBinaryPatch(entry),
                              .isPlaceholder = entry.isPlaceholder});
    }
    return stats;
}

} // namespace

int runChanges(const QStringList &arguments)
{
    ScopeOption scope;
    bool json = false;
    bool withEntries = false;
    bool withStat = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded) {
            bool consumed = false;
            if (!takeScopeOption(arguments, index, scope, consumed, changesUsage()))
                return 2;
            if (consumed)
                continue;
            if (argument == QLatin1String("--json")) {
                json = true;
                continue;
            }
            if (argument == QLatin1String("--entries")) {
                withEntries = true;
                continue;
            }
            if (argument == QLatin1String("--stat")) {
                withStat = true;
                continue;
            }
        }
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, changesUsage()))
            return 2;
    }

    int exitCode = 0;
    const std::optional<GitChangeContext> loaded = loadChangeSet(folderArgument, scope.scope, exitCode);
    if (!loaded)
        return exitCode;
    const GitChangeContext &context = *loaded;
    QList<ChangeSetDocument::Entry> entries;
    if (withEntries || withStat)
        entries = GitChangeSet::loadDocumentEntries(context);
    const QList<FileStat> stats = withStat ? fileStats(entries) : QList<FileStat>();

    if (!json) {
        QStringList lines{GitChangeSet::comparisonText(context)};
        // The counts line up in a column as wide as the widest of them.
        qsizetype countsWidth = 0;
        for (const FileStat &stat : stats)
            countsWidth = std::max(countsWidth, stat.text().size());
        for (qsizetype index = 0; index < context.files.size(); ++index) {
            const std::optional<QString> counts =
                index < stats.size() ? std::optional(stats.at(index).text()) : std::nullopt;
            lines.append(fileLine(context.files.at(index), counts, countsWidth));
            if (withEntries && index < entries.size())
                lines.append(entries.at(index).body);
        }
        printOut(lines.join(QLatin1Char('\n')));
        return 0;
    }

    QJsonArray commits;
    for (const GitCommitSummary &commit :
         GitChangeSet::listCommits(context.openedRootURL, context.scope.base)) {
        commits.append(QJsonObject{{QStringLiteral("sha"), commit.sha},
                                   {QStringLiteral("shortSHA"), commit.shortSHA},
                                   {QStringLiteral("subject"), commit.subject}});
    }
    QJsonArray files;
    for (qsizetype index = 0; index < context.files.size(); ++index) {
        QJsonObject file = fileJson(context.files.at(index));
        if (withStat && index < stats.size()) {
            const FileStat &stat = stats.at(index);
            file.insert(QStringLiteral("additions"),
                        stat.isPlaceholder ? QJsonValue() : QJsonValue(stat.additions));
            file.insert(QStringLiteral("deletions"),
                        stat.isPlaceholder ? QJsonValue() : QJsonValue(stat.deletions));
            file.insert(QStringLiteral("isBinary"), stat.isBinary);
        }
        if (withEntries && index < entries.size())
            file.insert(QStringLiteral("entry"), entryJson(entries.at(index)));
        files.append(file);
    }
    printJson(QJsonObject{{QStringLiteral("repositoryRoot"), context.repositoryRootURL},
                          {QStringLiteral("openedRoot"), context.openedRootURL},
                          {QStringLiteral("branchName"), context.branchName},
                          {QStringLiteral("operation"), optionalString(context.operation)},
                          {QStringLiteral("baseRef"), optionalString(context.baseRef)},
                          {QStringLiteral("upstreamRef"), optionalString(context.upstreamRef)},
                          {QStringLiteral("scope"), scopeJson(context.scope)},
                          {QStringLiteral("commitSummary"), optionalString(context.commitSummary)},
                          {QStringLiteral("commits"), commits},
                          {QStringLiteral("files"), files}});
    return 0;
}

} // namespace Cli
