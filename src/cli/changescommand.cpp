// cendry-cli changes: the change set of a folder, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "git/gitchangeset.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Cli {

namespace {

QString changesUsage()
{
    return QStringLiteral("usage: %1 changes [--commit REV | --since REV] [--entries] [--json] [FOLDER]")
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
    case GitDiffScope::Kind::round: // never asked for on the command line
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

QString fileLine(const GitChangedFile &file)
{
    QString line = QStringLiteral("%1 %2").arg(file.status.name(), -11).arg(quotedName(file.path));
    if (file.oldPath)
        line += QStringLiteral(" ← %1").arg(quotedName(*file.oldPath));
    return line;
}

} // namespace

int runChanges(const QStringList &arguments)
{
    ScopeOption scope;
    bool json = false;
    bool withEntries = false;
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
    if (withEntries)
        entries = GitChangeSet::loadDocumentEntries(context);

    if (!json) {
        QStringList lines{QStringLiteral("%1 — %2").arg(
            GitChangeSet::branchLabel(context), context.baseRef.value_or(QStringLiteral("working tree")))};
        for (qsizetype index = 0; index < context.files.size(); ++index) {
            lines.append(fileLine(context.files.at(index)));
            if (withEntries && index < entries.size())
                lines.append(entries.at(index).body);
        }
        printOut(lines.join(QLatin1Char('\n')));
        return 0;
    }

    QJsonArray commits;
    for (const GitCommitSummary &commit : GitChangeSet::listCommits(context.openedRootURL)) {
        commits.append(QJsonObject{{QStringLiteral("sha"), commit.sha},
                                   {QStringLiteral("shortSHA"), commit.shortSHA},
                                   {QStringLiteral("subject"), commit.subject}});
    }
    QJsonArray files;
    for (qsizetype index = 0; index < context.files.size(); ++index) {
        QJsonObject file = fileJson(context.files.at(index));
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
