// cendry-cli changes: the change set of a folder, as text or as one JSON object.
#include "clicommon.h"

#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "foundation/paralleljobs.h"
#include "git/gitchangeset.h"

#include <QSet>
#include <algorithm>

namespace Cli {

namespace {

QString changesUsage()
{
    return QStringLiteral("usage: %1 changes [--commit REV | --since REV | --base REV] [--stat] [--entries] "
                          "[--ignore-whitespace] [--json] [FOLDER]")
        .arg(programName());
}

// Only the kinds that name a revision carry a second key, and both take it from scope.ref: a since
// scope with the ref "main" gives {"kind": "since", "ref": "main"}, a commit scope puts its ref
// under "sha".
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
    case GitDiffScope::Kind::round: // never asked for on the command line
        json.string(u"branch");
        break;
    }
    json.endObject();
}

// The order of the calls is the order of the keys, kept alphabetical here. An absent text is
// written as null, so a reader can tell a side that does not exist from an empty one.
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

// What --stat says of a file: its added and removed lines, as the review counts them.
struct FileStat {
    int additions = 0;
    int deletions = 0;
    bool isBinary = false;
    bool isPlaceholder = false; // too large or unreadable: its lines were not counted

    // The order of the checks decides: a placeholder shows a dash even if it is binary as well.
    // Three added lines and one removed give "+3 −1", where the second sign is U+2212 and not a
    // hyphen.
    QString text() const
    {
        if (isPlaceholder)
            return QStringLiteral("-");
        if (isBinary)
            return QStringLiteral("binary");
        return QStringLiteral("+%1 \u2212%2").arg(additions).arg(deletions);
    }
};

// One file, with its entry when there is one; keys sorted as QJsonDocument sorted them.
void writeFile(JsonStreamWriter &json, const GitChangedFile &file, const ChangeSetDocument::Entry *entry,
               const FileStat *stat)
{
    // Either pointer may be null, and the keys that depend on it are then left out rather than
    // written as null. That is why the stat's fields are written in two places: "entry" sorts
    // between "deletions" and "isBinary".
    json.beginObject();
    if (stat) {
        json.key("additions");
        // Null rather than 0 for a file whose lines were not counted, so that it does not read as
        // one without changes.
        stat->isPlaceholder ? json.null() : json.number(stat->additions);
        json.key("deletions");
        stat->isPlaceholder ? json.null() : json.number(stat->deletions);
    }
    if (entry) {
        json.key("entry");
        writeEntry(json, *entry);
    }
    if (stat) {
        json.key("isBinary");
        json.boolean(stat->isBinary);
    }
    writeName(json, QLatin1String("oldPath"), file.oldPath);
    writeName(json, QLatin1String("path"), file.path);
    writeName(json, QLatin1String("repositoryPath"), file.repositoryPath);
    json.key("status");
    json.string(file.status.name());
    // The kind alone does not say what was reported here, so the code goes along with it.
    if (file.status.kind == GitFileStatus::Kind::unknown) {
        json.key("statusCode");
        json.string(file.status.code);
    }
    json.endObject();
}

void writeChangesJson(const GitChangeContext &context, const QList<GitCommitSummary> &commits,
                      const QList<ChangeSetDocument::Entry> &entries, bool withEntries,
                      const QList<FileStat> &stats)
{
    // The writer streams to standard output, so nothing can be put in order afterwards: a new key
    // has to be written at its sorted place between "baseRef" and "upstreamRef". "commitSummary"
    // comes before "commits" because a capital S sorts before a small one.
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
        // Entries and stats belong to files by position, and either list may be shorter or empty.
        // With --stat alone the entries are loaded but not wanted in the output, hence the test of
        // withEntries besides the size.
        const bool hasEntry = withEntries && index < entries.size();
        writeFile(json, context.files.at(index), hasEntry ? &entries.at(index) : nullptr,
                  index < stats.size() ? &stats.at(index) : nullptr);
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

// "status path"; with --stat the counts between them, padded to `countsWidth`.
QString fileLine(const GitChangedFile &file, const std::optional<QString> &counts = std::nullopt,
                 qsizetype countsWidth = 0)
{
    // A negative field width pads on the right: a status of 8 letters gets 3 spaces to fill the
    // 11, then the one that separates the columns.
    QString line = QStringLiteral("%1 ").arg(file.status.name(), -11);
    if (counts)
        line += QStringLiteral("%1 ").arg(*counts, -int(countsWidth));
    // Quoting keeps a line feed inside a name from splitting the line in two.
    line += quotedName(file.path);
    if (file.oldPath)
        line += QStringLiteral(" ← %1").arg(quotedName(*file.oldPath));
    return line;
}

// Gives exactly one stat per entry, in the same order; runChanges and writeChangesJson rely on
// that when they look up a file's stat by its index.
QList<FileStat> fileStats(const QList<ChangeSetDocument::Entry> &entries)
{
    // The document's own count, the one the review shows; collapsed, it copies no text.
    QSet<QString> everyPath;
    // Naming each path as collapsed is what makes build leave the text out.
    for (const ChangeSetDocument::Entry &entry : entries)
        everyPath.insert(entry.file.path);
    const SideBySideDocument document =
        SideBySideDocument::build(entries, everyPath, DiffLayoutMode::unified, false);
    QList<FileStat> stats;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const ChangeSetDocument::Entry &entry = entries.at(index);
        // Sections are matched to entries by position too; an entry beyond the last section counts
        // as 0 added and 0 removed.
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

// Reads the arguments, loads the change set and prints it in one of the two forms. Returns 0 when
// it was printed, 2 for a wrong argument, and otherwise the code loadChangeSet has set. Options
// may stand before or after the folder, up to a "--".
int runChanges(const QStringList &arguments)
{
    ScopeOption scope;
    bool json = false;
    bool withEntries = false;
    bool withStat = false;
    bool ignoresWhitespace = false;
    std::optional<QString> folderArgument;
    bool optionsEnded = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (!optionsEnded) {
            bool consumed = false;
            // Moves index on to the option's value, and the loop's own increment then steps past
            // it: with "--since" at 0 and "main" at 1, the next argument read is number 2.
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
            if (argument == QLatin1String("--ignore-whitespace")) {
                ignoresWhitespace = true;
                continue;
            }
        }
        // Reached by what is no known option, and by everything after "--", so "-- --json" names a
        // folder called --json.
        if (!takeFolderArgument(argument, optionsEnded, folderArgument, changesUsage()))
            return 2;
    }

    int exitCode = 0;
    std::optional<GitChangeContext> loaded = loadChangeSet(folderArgument, scope.scope, exitCode);
    if (!loaded)
        return exitCode;
    // Has to be set before the task below starts and the entries are loaded, as both read the
    // context.
    loaded->ignoresWhitespace = ignoresWhitespace;
    const GitChangeContext &context = *loaded;
    // The commits are a handful of small git processes of their own, which need not wait for the
    // entries' diff.
    ParallelTask commits([&] {
        // Text output shows no commits, so none are listed for it. The task holds json and context
        // by reference; neither may change or go away while it can still run.
        return json ? GitChangeSet::listCommits(context.openedRootURL, context.scope.base)
                    : QList<GitCommitSummary>();
    });
    QList<ChangeSetDocument::Entry> entries;
    // --stat needs the entries as well, because the lines are counted from them; whether they are
    // printed depends on withEntries alone.
    if (withEntries || withStat)
        entries = GitChangeSet::loadDocumentEntries(context);
    const QList<FileStat> stats = withStat ? fileStats(entries) : QList<FileStat>();

    if (!json) {
        QStringList lines{GitChangeSet::comparisonText(context)};
        // The counts line up in a column as wide as the widest of them.
        qsizetype countsWidth = 0;
        // For "+3 −1" and "+120 −45", 5 and 8 characters long, the width becomes 8. Without --stat
        // the list is empty and the width stays 0.
        for (const FileStat &stat : stats)
            countsWidth = std::max(countsWidth, stat.text().size());
        for (qsizetype index = 0; index < context.files.size(); ++index) {
            // An absent value, unlike an empty string, makes fileLine leave the column out
            // altogether.
            const std::optional<QString> counts =
                index < stats.size() ? std::optional(stats.at(index).text()) : std::nullopt;
            lines.append(fileLine(context.files.at(index), counts, countsWidth));
            if (withEntries && index < entries.size())
                lines.append(entries.at(index).body);
        }
        printOut(lines.join(QLatin1Char('\n')));
        return 0;
    }

    // The commits are collected only here, after the entries have been loaded, so that the two can
    // run side by side.
    writeChangesJson(context, commits.get(), entries, withEntries, stats);
    return 0;
}

} // namespace Cli
