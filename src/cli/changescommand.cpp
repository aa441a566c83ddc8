// cendry-cli changes: the change set of a folder, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "foundation/paralleljobs.h"
#include "git/gitchangeset.h"

namespace Cli {

namespace {

QString changesUsage()
{
    return QStringLiteral("usage: %1 changes [--commit REV | --since REV] [--entries] [--json] [FOLDER]")
        .arg(programName());
}

void writeScope(JsonStreamWriter &json, const GitDiffScope &scope)
{
    json.beginObject();
    json.key("kind");
    switch (scope.kind) {
    case GitDiffScope::Kind::since:
        json.string(u"since");
        json.key("ref");
        json.string(scope.ref);
        break;
    case GitDiffScope::Kind::commit:
        json.string(u"commit");
        json.key("sha");
        json.string(scope.ref);
        break;
    case GitDiffScope::Kind::branch:
        json.string(u"branch");
        break;
    }
    json.endObject();
}

void writeEntry(JsonStreamWriter &json, const ChangeSetDocument::Entry &entry)
{
    json.beginObject();
    json.key("body");
    json.string(entry.body);
    json.key("isPlaceholder");
    json.boolean(entry.isPlaceholder);
    json.key("newText");
    writeOptionalString(json, entry.newText);
    json.key("oldText");
    writeOptionalString(json, entry.oldText);
    json.endObject();
}

// One file, with its entry when there is one; keys sorted as QJsonDocument sorted them.
void writeFile(JsonStreamWriter &json, const GitChangedFile &file, const ChangeSetDocument::Entry *entry)
{
    json.beginObject();
    if (entry) {
        json.key("entry");
        writeEntry(json, *entry);
    }
    writeName(json, QLatin1String("oldPath"), file.oldPath);
    writeName(json, QLatin1String("path"), file.path);
    writeName(json, QLatin1String("repositoryPath"), file.repositoryPath);
    json.key("status");
    json.string(file.status.name());
    if (file.status.kind == GitFileStatus::Kind::unknown) {
        json.key("statusCode");
        json.string(file.status.code);
    }
    json.endObject();
}

void writeChangesJson(const GitChangeContext &context, const QList<GitCommitSummary> &commits,
                      const QList<ChangeSetDocument::Entry> &entries, bool withEntries)
{
    JsonStreamWriter json(standardOutput());
    json.beginObject();
    json.key("baseRef");
    writeOptionalString(json, context.baseRef);
    json.key("branchName");
    json.string(context.branchName);
    json.key("commitSummary");
    writeOptionalString(json, context.commitSummary);
    json.key("commits");
    json.beginArray();
    for (const GitCommitSummary &commit : commits) {
        json.beginObject();
        json.key("sha");
        json.string(commit.sha);
        json.key("shortSHA");
        json.string(commit.shortSHA);
        json.key("subject");
        json.string(commit.subject);
        json.endObject();
    }
    json.endArray();
    json.key("files");
    json.beginArray();
    for (qsizetype index = 0; index < context.files.size(); ++index) {
        const bool hasEntry = withEntries && index < entries.size();
        writeFile(json, context.files.at(index), hasEntry ? &entries.at(index) : nullptr);
    }
    json.endArray();
    json.key("openedRoot");
    json.string(context.openedRootURL);
    json.key("operation");
    writeOptionalString(json, context.operation);
    json.key("repositoryRoot");
    json.string(context.repositoryRootURL);
    json.key("scope");
    writeScope(json, context.scope);
    json.key("upstreamRef");
    writeOptionalString(json, context.upstreamRef);
    json.endObject();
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
    // The commits are a handful of small git processes of their own, which need not wait for the
    // entries' diff.
    ParallelTask commits(
        [&] { return json ? GitChangeSet::listCommits(context.openedRootURL) : QList<GitCommitSummary>(); });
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

    writeChangesJson(context, commits.get(), entries, withEntries);
    return 0;
}

} // namespace Cli
