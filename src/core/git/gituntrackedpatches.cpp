#include "gituntrackedpatches.h"

#include "foundation/paralleljobs.h"
#include "gitchangeset.h"
#include "gitpatchsplitter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

namespace GitUntrackedPatches {

namespace {

using GitChangeSet::WorkTreeEntry;
using Environment = QList<std::pair<QByteArray, std::optional<QByteArray>>>;

// Below this many files a second process is not worth its start.
constexpr qsizetype filesPerChunk = 400;
// Git looks this far into content for a zero byte to call it binary.
constexpr qsizetype binaryTestSize = 8000;

// Settings of the diff that cannot change the patch of a new file (a single hunk of added lines
// with no context); any other one may, and then git writes every patch itself.
const QSet<QByteArray> neutralDiffSettings{"algorithm",
                                           "autorefreshindex",
                                           "colormoved",
                                           "colormovedws",
                                           "context",
                                           "dirstat",
                                           "external",
                                           "guitool",
                                           "ignoresubmodules",
                                           "indentheuristic",
                                           "interhunkcontext",
                                           "orderfile",
                                           "renamelimit",
                                           "renames",
                                           "statgraphwidth",
                                           "statnamewidth",
                                           "submodule",
                                           "suppressblankempty",
                                           "tool",
                                           "trustexitcode",
                                           "wordregex",
                                           "wserrorhighlight"};

// Attributes that leave the bytes of a file without carriage returns as they are, and the patch
// of a new file as it is; any other one (a filter, a diff driver, `binary`, an encoding, …) may not.
bool isNeutralAttribute(const QByteArray &name)
{
    static const QSet<QByteArray> names{"text",          "eol",          "crlf",
                                        "whitespace",    "merge",        "delta",
                                        "export-ignore", "export-subst", "conflict-marker-size"};
    return names.contains(name) || name.startsWith("linguist-");
}

// What decides, beside a file's own bytes and mode, the patch git prints for it as a new file.
struct RepositoryFacts {
    bool known = false;            // the settings could be read
    bool sha1 = false;             // object ids are SHA-1
    bool plainDiff = false;        // no setting changes a new file's patch
    bool convertsLineEnds = false; // a setting may turn CRLF into LF
};

RepositoryFacts repositoryFacts(const QString &repositoryRoot)
{
    RepositoryFacts facts;
    const std::optional<GitChangeSet::GitCommandResult> settings =
        GitChangeSet::runGitBytes({"config", "-z", "--list"}, repositoryRoot);
    if (!settings || settings->exitCode != 0)
        return facts;
    facts.known = true;
    facts.sha1 = true;
    facts.plainDiff = true;
    // "key\nvalue\0", or "key\0" for a key without a value; keys come with section and name in
    // lower case.
    for (const QByteArray &setting : settings->stdout_.split('\0')) {
        const qsizetype newline = setting.indexOf('\n');
        const QByteArray key = newline < 0 ? setting : setting.left(newline);
        if (key == "extensions.objectformat")
            facts.sha1 = newline >= 0 && setting.mid(newline + 1).toLower() == "sha1";
        else if (key == "core.bigfilethreshold")
            facts.plainDiff = false; // a smaller file may print as binary
        else if (key == "core.autocrlf" || key == "core.eol")
            facts.convertsLineEnds = true;
        else if (key.startsWith("diff.") && key.indexOf('.', 5) < 0
                 && !neutralDiffSettings.contains(key.mid(5)))
            facts.plainDiff = false;
    }
    return facts;
}

// What a path's attributes say: whether all of them are neutral, and whether they mark the file
// generated (as GitChangeSet::generatedPaths reads them).
struct Attributes {
    bool neutral = true;
    bool generated = false;
};

// For each path with any attribute, what they say. Absent when git could not tell.
std::optional<QHash<QByteArray, Attributes>> attributesOf(const QList<QByteArray> &paths,
                                                          const QString &repositoryRoot)
{
    QHash<QByteArray, Attributes> attributed;
    if (paths.isEmpty())
        return attributed;
    ProcessRunner::Options options;
    for (const QByteArray &path : paths)
        options.input += path + '\0';
    const std::optional<GitChangeSet::GitCommandResult> run =
        GitChangeSet::runGitBytes({"check-attr", "-z", "--stdin", "--all"}, repositoryRoot, options);
    if (!run || run->exitCode != 0)
        return std::nullopt;
    // "path\0attribute\0value\0" for every attribute that is set, unset or has a value.
    const QList<QByteArray> fields = run->stdout_.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        auto found = attributed.find(fields.at(i));
        if (found == attributed.end())
            found = attributed.insert(fields.at(i), Attributes{});
        const QByteArray &name = fields.at(i + 1);
        const QByteArray &value = fields.at(i + 2);
        found->neutral = found->neutral && isNeutralAttribute(name);
        found->generated = found->generated
                           || (name == "linguist-generated" && (value == "set" || value == "true"))
                           || (name == "diff" && value == "unset");
    }
    return attributed;
}

// A name git prints unquoted and unchanged whatever its settings: printable ASCII without the
// characters it escapes.
bool isPlainName(const QByteArray &path)
{
    if (path.isEmpty() || path.endsWith('/'))
        return false;
    return std::all_of(path.begin(), path.end(),
                       [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; });
}

// A folder as one entry of GIT_ALTERNATE_OBJECT_DIRECTORIES, which separates entries with ':'
// and reads an entry that begins with '"' as a quoted string.
QByteArray alternateEntry(const QByteArray &folder)
{
    if (!folder.contains(':') && !folder.startsWith('"'))
        return folder;
    QByteArray quoted("\"");
    for (const char c : folder) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

QByteArray objectId(const char *type, const QByteArray &content)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray(type) + ' ' + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
    return hash.result();
}

qsizetype commonHexPrefix(const QByteArray &a, const QByteArray &b)
{
    qsizetype length = 0;
    while (length < a.size() && length < b.size() && a.at(length) == b.at(length))
        ++length;
    return length;
}

// The abbreviations git prints for these object ids (raw SHA-1) in this repository: their
// length depends on how many objects it holds and on which of them share a prefix. They come
// from one `git ls-tree --abbrev` of a tree of our own that lists the ids; the tree is written
// into a folder of our own that git reads as one more object store, so nothing is written into
// the repository. An id whose abbreviation our tree could have lengthened is left empty.
QList<QByteArray> abbreviations(const QList<QByteArray> &ids, const QString &repositoryRoot)
{
    QList<QByteArray> result(ids.size());
    QTemporaryDir folder;
    if (ids.isEmpty() || !folder.isValid())
        return result;
    // Entry names of one width sort as the tree's order wants.
    const auto entryName = [](qsizetype index) { return QByteArray::number(index).rightJustified(10, '0'); };
    QByteArray content;
    for (qsizetype index = 0; index < ids.size(); ++index)
        content += "100644 " + entryName(index) + '\0' + ids.at(index);
    const QByteArray tree = objectId("tree", content).toHex();
    const QByteArray object = QByteArray("tree ") + QByteArray::number(content.size()) + '\0' + content;
    const QString objectFolder = folder.filePath(QString::fromLatin1(tree.left(2)));
    QFile file(objectFolder + QLatin1Char('/') + QString::fromLatin1(tree.mid(2)));
    // qCompress puts the length in front of a zlib stream; a loose object is the stream alone.
    if (!QDir().mkpath(objectFolder) || !file.open(QIODevice::WriteOnly)
        || file.write(qCompress(object, 1).mid(4)) < 0 || !file.flush())
        return result;
    file.close();

    const Environment environment{
        {"GIT_ALTERNATE_OBJECT_DIRECTORIES", alternateEntry(QFile::encodeName(folder.path()))}};
    const std::optional<GitChangeSet::GitCommandResult> run = GitChangeSet::runGitBytes(
        {"ls-tree", "-z", "--abbrev", "--end-of-options", tree}, repositoryRoot, {}, environment);
    if (!run || run->exitCode != 0)
        return result;
    // "100644 blob {abbreviation}\t{name}\0"
    for (const QByteArray &line : run->stdout_.split('\0')) {
        const qsizetype tab = line.indexOf('\t');
        const qsizetype space = line.lastIndexOf(' ', tab);
        bool ok = false;
        const qsizetype index = tab < 0 || space < 0 ? -1 : line.mid(tab + 1).toLongLong(&ok);
        if (!ok || index < 0 || index >= ids.size())
            continue;
        const QByteArray abbreviation = line.mid(space + 1, tab - space - 1);
        const QByteArray hex = ids.at(index).toHex();
        // Git lengthens an abbreviation until no other object shares it: with our tree as one of
        // them, it is certain only when the tree shares less of it.
        if (hex.startsWith(abbreviation) && commonHexPrefix(hex, tree) + 1 < abbreviation.size())
            result[index] = abbreviation;
    }
    return result;
}

} // namespace

QByteArray newFilePatch(const QByteArray &path, const WorkTreeEntry &entry,
                        const QByteArray &nullAbbreviation, const QByteArray &abbreviation)
{
    const QByteArray &bytes = entry.bytes;
    const char *mode = entry.kind == WorkTreeEntry::Kind::symbolicLink     ? "120000"
                       : entry.kind == WorkTreeEntry::Kind::executableFile ? "100755"
                                                                           : "100644";
    QByteArray patch;
    patch += "diff --git a/" + path + " b/" + path + "\nnew file mode " + mode + "\nindex " + nullAbbreviation
             + ".." + abbreviation + '\n';
    if (bytes.isEmpty())
        return patch;
    const QByteArray label = "b/" + path;
    if (std::memchr(bytes.constData(), 0, size_t(std::min(bytes.size(), binaryTestSize))))
        return patch + "Binary files /dev/null and " + label + " differ\n";
    // A label with a space gets a tab after it, so that patch readers find where it ends.
    patch += "--- /dev/null\n+++ " + label + (path.contains(' ') ? "\t\n" : "\n");
    const bool finalNewline = bytes.endsWith('\n');
    const qsizetype lines = bytes.count('\n') + (finalNewline ? 0 : 1);
    patch.reserve(patch.size() + 64 + bytes.size() + lines);
    patch += "@@ -0,0 +1" + (lines == 1 ? QByteArray() : ',' + QByteArray::number(lines)) + " @@\n";
    const char *data = bytes.constData();
    const char *end = data + bytes.size();
    while (data < end) {
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const char *next = newline ? newline + 1 : end;
        patch += '+';
        patch.append(data, next - data);
        data = next;
    }
    if (!finalNewline)
        patch += "\n\\ No newline at end of file\n";
    return patch;
}

namespace {

// The patches of the files whose indexes are given, from one temporary index.
QList<std::pair<qsizetype, GitDiffLoadResult>> loadChunk(const QList<GitChangedFile> &files,
                                                         const QList<qsizetype> &indexes,
                                                         const GitChangeContext &context,
                                                         const QByteArray &repositoryObjects)
{
    QList<std::pair<qsizetype, GitDiffLoadResult>> results;
    QByteArray pathspecs;
    QHash<QByteArray, qsizetype> indexOfPath;
    for (const qsizetype index : indexes) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        indexOfPath.insert(path, index);
        pathspecs += path + '\0';
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return results;
    // Our own index, and our own object folder in front of the repository's, so that recording
    // the files (which stores the empty object) writes nothing into the repository.
    const Environment environment{
        {"GIT_INDEX_FILE", QFile::encodeName(folder.filePath(QStringLiteral("index")))},
        {"GIT_OBJECT_DIRECTORY", QFile::encodeName(folder.path())},
        {"GIT_ALTERNATE_OBJECT_DIRECTORIES", alternateEntry(repositoryObjects)},
        {"GIT_LITERAL_PATHSPECS", QByteArray("1")}};
    ProcessRunner::Options input;
    input.input = pathspecs;
    const std::optional<GitChangeSet::GitCommandResult> added =
        GitChangeSet::runGitBytes({"add", "--intent-to-add", "--pathspec-from-file=-", "--pathspec-file-nul"},
                                  context.repositoryRootURL, input, environment);
    if (!added || added->exitCode != 0)
        return results;

    GitPatchSplitter splitter(GitChangeSet::maxPatchSize + 1);
    ProcessRunner::Options output;
    output.outputSink = [&splitter](const char *data, qsizetype size) { splitter.feed(data, size); };
    const std::optional<GitChangeSet::GitCommandResult> diff =
        GitChangeSet::runGitBytes({"diff", "--patch-with-raw", "-z", "--no-abbrev", "--no-ext-diff",
                                   "--no-color", "--no-textconv", "--no-renames"},
                                  context.repositoryRootURL, output, environment);
    if (!diff || diff->exitCode != 0 || !splitter.finish())
        return results;
    for (const GitPatchSplitter::Record &record : splitter.records()) {
        const auto found = indexOfPath.constFind(record.destinationPath);
        if (found == indexOfPath.constEnd() || record.status != 'A' || record.sectionCount != 1
            || record.isGitlink())
            continue;
        const GitPatchSplitter::Section &section = splitter.sections().at(record.firstSection);
        GitChangeSet::GitCommandResult patch;
        patch.stdout_ = section.bytes;
        patch.stdoutSize = section.size;
        results.append({*found, GitChangeSet::diffResult(files.at(*found), patch, false)});
    }
    return results;
}

// The patches of the files whose indexes are given, each from git, a few processes in all.
void loadWithGit(const QList<GitChangedFile> &files, const QList<qsizetype> &indexes,
                 const GitChangeContext &context, int workers, QList<Patch> &results)
{
    QList<qsizetype> batched;
    for (const qsizetype index : indexes) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        // A nested repository is listed as its folder; git would add it as a submodule.
        if (!path.isEmpty() && !path.endsWith('/'))
            batched.append(index);
    }
    if (batched.isEmpty())
        return;
    const std::optional<GitChangeSet::GitCommandResult> objects = GitChangeSet::runGitBytes(
        {"rev-parse", "--path-format=absolute", "--git-path", "objects"}, context.repositoryRootURL);
    const QByteArray objectFolder =
        objects && objects->exitCode == 0 ? objects->stdout_.trimmed() : QByteArray();
    if (objectFolder.isEmpty())
        return;
    // Many files are spread over a few processes that run at once.
    const qsizetype chunks = std::clamp<qsizetype>(batched.size() / filesPerChunk, 1, std::max(workers, 1));
    const QList<QList<std::pair<qsizetype, GitDiffLoadResult>>> chunkResults =
        runIndexedJobs<QList<std::pair<qsizetype, GitDiffLoadResult>>>(
            chunks, int(chunks), [&](qsizetype chunk) {
                QList<qsizetype> chunkIndexes;
                for (qsizetype i = chunk; i < batched.size(); i += chunks)
                    chunkIndexes.append(batched.at(i));
                return loadChunk(files, chunkIndexes, context, objectFolder);
            });
    for (const auto &chunk : chunkResults) {
        for (const auto &[index, result] : chunk)
            results[index].result = result;
    }
}

} // namespace

QList<Patch> load(const QList<GitChangedFile> &files, const GitChangeContext &context, int workers)
{
    QList<Patch> results(files.size());
    QList<qsizetype> plain;
    QList<QByteArray> plainPaths;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QByteArray path = files.at(index).repositoryPathBytes();
        if (isPlainName(path)) {
            plain.append(index);
            plainPaths.append(path);
        }
    }

    // The settings and attributes are asked for while the files are read and hashed.
    struct Queries {
        RepositoryFacts facts;
        std::optional<QHash<QByteArray, Attributes>> attributes;
    };
    ParallelTask queries([&] {
        Queries asked;
        if (plain.isEmpty())
            return asked;
        asked.facts = repositoryFacts(context.repositoryRootURL);
        if (asked.facts.known && asked.facts.sha1 && asked.facts.plainDiff)
            asked.attributes = attributesOf(plainPaths, context.repositoryRootURL);
        return asked;
    });
    struct Read {
        WorkTreeEntry entry;
        QByteArray id; // raw
    };
    QList<Read> reads = runIndexedJobs<Read>(plain.size(), std::max(workers, 1), [&](qsizetype i) {
        Read read{GitChangeSet::readWorkTreeEntry(files.at(plain.at(i)), context), {}};
        if (read.entry.kind != WorkTreeEntry::Kind::none)
            read.id = objectId("blob", read.entry.bytes);
        return read;
    });
    const Queries asked = queries.get();
    const RepositoryFacts &facts = asked.facts;
    const std::optional<QHash<QByteArray, Attributes>> &attributes = asked.attributes;
    if (attributes) {
        for (qsizetype i = 0; i < plain.size(); ++i)
            results[plain.at(i)].generated = attributes->value(plainPaths.at(i)).generated;
    }

    // The files whose patches nothing but their bytes decides.
    QList<qsizetype> own; // positions in plain
    if (attributes) {
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const Read &read = reads.at(i);
            if (read.entry.kind == WorkTreeEntry::Kind::none)
                continue;
            const auto found = attributes->constFind(plainPaths.at(i));
            const bool attributed = found != attributes->constEnd();
            if (attributed && !found->neutral)
                continue;
            if ((attributed || facts.convertsLineEnds) && read.entry.bytes.contains('\r'))
                continue;
            own.append(i);
        }
    }
    if (!own.isEmpty()) {
        QList<QByteArray> ids{QByteArray(20, '\0')}; // the side a new file comes from
        for (const qsizetype i : own)
            ids.append(reads.at(i).id);
        const QList<QByteArray> abbreviated = abbreviations(ids, context.repositoryRootURL);
        const QByteArray nullAbbreviation = abbreviated.value(0);
        const QList<Patch> made = runIndexedJobs<Patch>(own.size(), std::max(workers, 1), [&](qsizetype k) {
            const QByteArray &abbreviation = abbreviated.at(k + 1);
            if (nullAbbreviation.isEmpty() || abbreviation.isEmpty())
                return Patch{};
            const Read &read = reads.at(own.at(k));
            GitChangeSet::GitCommandResult output;
            output.exitCode = 1; // what "diff --no-index" exits with when the files differ
            output.stdout_ =
                newFilePatch(plainPaths.at(own.at(k)), read.entry, nullAbbreviation, abbreviation);
            output.stdoutSize = output.stdout_.size();
            return Patch{GitChangeSet::diffResult(files.at(plain.at(own.at(k))), output, true), read.entry,
                         std::nullopt};
        });
        for (qsizetype k = 0; k < own.size(); ++k) {
            Patch &result = results[plain.at(own.at(k))];
            result.result = made.at(k).result;
            result.source = made.at(k).source;
        }
    }
    reads.clear();

    QList<qsizetype> rest;
    for (qsizetype index = 0; index < files.size(); ++index) {
        if (!results.at(index).result)
            rest.append(index);
    }
    loadWithGit(files, rest, context, workers, results);
    return results;
}

} // namespace GitUntrackedPatches
