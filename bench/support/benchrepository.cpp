/*
 * Builds the git repositories the benchmarks read, and loads the main one's change set and
 * document entries. A folder function returns the finished repository from the temporary folder
 * when its marker file is there; otherwise a Generator fills a staging folder with files and git
 * commands, and the result is renamed into place. The text comes from a fixed-seed Random passed
 * by reference through the helpers, so the order of draws decides what gets written. An empty
 * folder name means that no finished repository could be made. changeSet() and documentEntries()
 * load once per process and build on folder().
 */
#include "benchrepository.h"

#include "documents/documententries.h"
#include "git/gitchangeset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace BenchRepository {

namespace {

// Bump the suffix whenever the generated content changes, so stale caches are not reused.
const char *const cacheName = "cendry-bench-repo-v1";
// Kept inside .git so that `git add -A` does not stage it and it does not appear as an untracked
// file in the change set being measured.
const char *const completeMarker = ".git/cendry-bench-complete";

// splitmix64: the same sequence on every platform and compiler.
class Random {
public:
    explicit Random(quint64 seed)
        : m_state(seed)
    {
    }
    // Only the addition changes the state; the shifts and multiplications scramble a copy of it.
    // Two instances with the same seed stay in step for as long as they are asked for the same
    // number of values, which refactorFolder() relies on.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. `bound` must be positive: zero would divide by zero.
    int below(int bound) { return int(next() % quint64(bound)); }
    // Both ends are included: between(1, 3) is 1 + below(3), so 1, 2 or 3. `high` must not be less
    // than `low`.
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    quint64 m_state;
};

// The length of this list is the modulus in word(), so adding or removing a word can change the
// generated text throughout, not just where that word would stand.
const QStringList words{"value",  "count",  "index",  "buffer", "result", "handle", "offset",
                        "length", "entry",  "token",  "cursor", "source", "target", "parent",
                        "child",  "record", "layout", "weight", "marker", "scope"};

QString word(Random &random)
{
    return words.at(random.below(int(words.size())));
}

// Takes three draws and gives names such as value_count7. There are 20 * 20 * 100 = 40,000 of
// them, so a name can repeat; the text is only written to files here, not compiled.
QString identifier(Random &random)
{
    return word(random) + QLatin1Char('_') + word(random) + QString::number(random.below(100));
}

// Decides both a file's extension and the shape of its text. A new enumerator needs a case in
// extension() and a non-empty one in block(): with an empty block, generateLines() would never
// reach its target.
enum class Language { cpp, header, python, typescript, go, markdown, json };

const char *extension(Language language)
{
    switch (language) {
    case Language::cpp:
        return "cpp";
    case Language::header:
        return "h";
    case Language::python:
        return "py";
    case Language::typescript:
        return "ts";
    case Language::go:
        return "go";
    case Language::markdown:
        return "md";
    case Language::json:
        return "json";
    }
    return "txt";
}

// One block of a few lines in the language's own shape.
QStringList block(Language language, Random &random)
{
    // These are drawn whether or not the language uses all three. Dropping or reordering a draw
    // shifts the values that follow, so it alters the repositories of folder(), minifiedFolder(),
    // wideFolder() and the untracked trees, and each of their cached names then needs a new
    // suffix.
    const QString name = identifier(random);
    const QString other = identifier(random);
    const QString number = QString::number(random.below(1000));
    switch (language) {
    case Language::cpp:
        return {QStringLiteral("int %1(int %2)").arg(name, other),
                QStringLiteral("{"),
                QStringLiteral("    const int scaled = %1 * %2;").arg(other, number),
                QStringLiteral("    if (scaled > %1)").arg(random.below(5000)),
                QStringLiteral("        return scaled - %1; // keep within range").arg(number),
                QStringLiteral("    return scaled + %1(%2);").arg(identifier(random), number),
                QStringLiteral("}"),
                QString()};
    case Language::header:
        return {QStringLiteral("/// Computes the %1 of a %2.").arg(word(random), word(random)),
                QStringLiteral("int %1(int %2, const std::string &%3);").arg(name, other, word(random)),
                QString()};
    case Language::python:
        return {
            QStringLiteral("def %1(%2, limit=%3):").arg(name, other, number),
            QStringLiteral("    \"\"\"Return the %1 for the given %2.\"\"\"").arg(word(random), word(random)),
            QStringLiteral("    total = sum(item.%1 for item in %2)").arg(word(random), other),
            QStringLiteral("    if total > limit:"),
            QStringLiteral("        return limit"),
            QStringLiteral("    return total + %1").arg(number),
            QString()};
    case Language::typescript:
        return {QStringLiteral("export function %1(%2: number[]): number {").arg(name, other),
                QStringLiteral("  const filtered = %1.filter((x) => x > %2);").arg(other, number),
                QStringLiteral("  return filtered.reduce((a, b) => a + b, 0) * %1;").arg(random.below(50)),
                QStringLiteral("}"), QString()};
    case Language::go:
        return {QStringLiteral("func %1(%2 []int) int {").arg(name, other),
                QStringLiteral("\ttotal := 0"),
                QStringLiteral("\tfor _, v := range %1 {").arg(other),
                QStringLiteral("\t\ttotal += v * %1").arg(number),
                QStringLiteral("\t}"),
                QStringLiteral("\treturn total"),
                QStringLiteral("}"),
                QString()};
    case Language::markdown:
        return {QStringLiteral("## The %1 %2").arg(word(random), word(random)), QString(),
                QStringLiteral("Each %1 keeps its %2 until the %3 changes; see `%4` for the details of how")
                    .arg(word(random), word(random), word(random), name),
                QStringLiteral("the %1 is computed and why the %2 is kept apart from the %3.")
                    .arg(word(random), word(random), word(random)),
                QString()};
    case Language::json:
        // The trailing comma is valid because generateLines() closes the object with a last entry
        // that has none.
        return {QStringLiteral("  \"%1\": {\"%2\": %3, \"%4\": \"%5\"},")
                    .arg(name, word(random), number, word(random), other)};
    }
    return {};
}

// Adds whole blocks until the target is reached, so a file may run past it: C++ with a target of
// 100 gets 13 blocks of 8 lines, 104 in all. JSON blocks are one line long, so those files end
// exactly two lines over, with the closing lines.
QStringList generateLines(Language language, Random &random, int targetLines)
{
    QStringList lines;
    if (language == Language::json)
        lines << QStringLiteral("{");
    else if (language == Language::header)
        lines << QStringLiteral("#pragma once") << QString() << QStringLiteral("#include <string>")
              << QString();
    else if (language == Language::go)
        lines << QStringLiteral("package bench") << QString();
    while (lines.size() < targetLines)
        lines << block(language, random);
    if (language == Language::json)
        lines << QStringLiteral("  \"end\": true") << QStringLiteral("}");
    return lines;
}

// A few scattered edits: replaced, inserted and removed lines.
void edit(QStringList &lines, Language language, Random &random, int edits)
{
    // `edits` is an upper limit: editing stops once ten lines or fewer are left, which also keeps
    // the range of `at` valid.
    for (int i = 0; i < edits && lines.size() > 10; ++i) {
        const int at = random.between(2, int(lines.size()) - 2);
        switch (random.below(3)) {
        case 0:
            // Takes just the first line of a fresh block, so the line count stays the same; the
            // rest of the block is dropped, though its draws are spent.
            lines[at] = block(language, random).value(0);
            break;
        case 1: {
            const QStringList inserted = block(language, random);
            // Inserting from the last line to the first at the same index leaves the block in its
            // own order.
            for (qsizetype k = inserted.size() - 1; k >= 0; --k)
                lines.insert(at, inserted.at(k));
            break;
        }
        default:
            // The cap spares the last line: with 100 lines and `at` 98 it is 100 - 98 - 1 = 1, so
            // one line goes even if three were drawn. As `at` is at most size - 2, the cap is at
            // least 1.
            lines.remove(at, std::min<qsizetype>(random.between(1, 3), lines.size() - at - 1));
            break;
        }
    }
}

// Writes files and runs git under one root folder, which must exist before the first git() call.
// Failures come back as false for the caller to chain; removing a half-made root is the caller's
// task.
class Generator {
public:
    explicit Generator(QString root)
        : m_root(std::move(root))
    {
    }

    // Creates missing parent folders and replaces an existing file. The lines are joined by
    // newlines with one more at the end, so a list of one string makes a one-line file. The result
    // of mkpath is not looked at, since opening the file fails without its folder.
    bool write(const QString &path, const QStringList &lines)
    {
        const QString target = m_root + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0;
    }

    // Waits for git without a time limit and returns true only if it started, ended normally and
    // gave exit code 0. Its errors go straight to the benchmark's own standard error; its standard
    // output is not shown.
    bool git(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The minute is the number of earlier git() calls, so commit times rise and do not depend
        // on the clock: in generate() the initial import is the fourth call, stamped 10:03, and
        // the next commit 10:06. Two digits of minutes leave room for 60 calls per Generator.
        const QString date = QStringLiteral("2024-02-01T10:%1:00Z").arg(m_commits++, 2, 10, QLatin1Char('0'));
        for (const char *key : {"GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE"})
            environment.insert(QString::fromLatin1(key), date);
        for (const char *key : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            environment.insert(QString::fromLatin1(key), QStringLiteral("Bench Author"));
        for (const char *key : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            environment.insert(QString::fromLatin1(key), QStringLiteral("bench@example.com"));
        // Leaves out the machine's and the user's git settings, such as commit signing or a hooks
        // path, which could change or stop the commits. The identity therefore has to come from
        // the variables above.
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), m_root} + arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    // Makes the 600-file branch. The first 470 base files are used in disjoint runs: 0 to 329
    // modified, 330 to 369 deleted, 370 to 409 moved, 410 to 469 modified without a commit. With
    // 80 added and 50 untracked files that gives 330 + 40 + 40 + 60 + 80 + 50 = 600.
    bool generate()
    {
        Random random(20240201);
        // Repeats act as weights: C++, Python and TypeScript each get two chances in ten, the
        // others one.
        const Language languages[] = {Language::cpp,        Language::cpp,    Language::header,
                                      Language::python,     Language::python, Language::typescript,
                                      Language::typescript, Language::go,     Language::markdown,
                                      Language::json};
        struct File {
            QString path;
            Language language;
            QStringList lines;
        };
        // Makes the file in memory only; the caller writes it. Index 1000 in `lib` with Go gives
        // lib/module16/file1000.go, as 1000 % 24 is 16. Callers start their indexes at 0, 1000 and
        // 2000.
        const auto newFile = [&](int index, const QString &folder) {
            const Language language = languages[random.below(int(std::size(languages)))];
            const int lineCount =
                language == Language::json ? random.between(60, 380) : random.between(100, 660);
            return File{QStringLiteral("%1/module%2/file%3.%4")
                            .arg(folder)
                            .arg(index % 24)
                            .arg(index, 4, 10, QLatin1Char('0'))
                            .arg(QLatin1String(extension(language))),
                        language, generateLines(language, random, lineCount)};
        };

        // 470 files the branch touches, 200 it leaves alone.
        QList<File> base;
        for (int i = 0; i < 670; ++i)
            base << newFile(i, QStringLiteral("src"));
        // Setting gc.auto to 0 turns off git's automatic repacking, which a later command could
        // otherwise set off while the repository is being built or measured.
        bool ok =
            git({QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("--initial-branch=main")})
            && git({QStringLiteral("config"), QStringLiteral("gc.auto"), QStringLiteral("0")});
        // Once `ok` is false, the short circuit skips the remaining writes and git calls here and
        // below.
        for (const File &file : std::as_const(base))
            ok = ok && write(file.path, file.lines);
        ok = ok && git({QStringLiteral("add"), QStringLiteral("-A")})
             && git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                     QStringLiteral("Initial import")})
             && git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("-c"),
                     QStringLiteral("feature")});
        if (!ok)
            return false;

        // Committed on the branch, in three commits: 330 modified, 80 added, 40 deleted, 40 renamed.
        int next = 0;
        // `add -A` also stages deletions, so removed files and both halves of a move get into the
        // commit.
        const auto commit = [&](const QString &message) {
            return git({QStringLiteral("add"), QStringLiteral("-A")})
                   && git(
                       {QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"), message});
        };
        // `next` runs on through the later loops over `base` and is not reset, which keeps their
        // files apart. Loops that make new files do not advance it.
        for (int i = 0; i < 330; ++i, ++next) {
            File &file = base[next];
            edit(file.lines, file.language, random, random.between(3, 6));
            ok = ok && write(file.path, file.lines);
        }
        ok = ok && commit(QStringLiteral("Rework the modules"));
        for (int i = 0; i < 80; ++i) {
            const File file = newFile(1000 + i, QStringLiteral("lib"));
            ok = ok && write(file.path, file.lines);
        }
        for (int i = 0; i < 40; ++i, ++next)
            ok = ok && QFile::remove(m_root + QLatin1Char('/') + base.at(next).path);
        ok = ok && commit(QStringLiteral("Add the library, drop old modules"));
        for (int i = 0; i < 40; ++i, ++next) {
            // A reference, so that the edited lines and the new path stay in `base` rather than in
            // a copy.
            File &file = base[next];
            QFile::remove(m_root + QLatin1Char('/') + file.path);
            // Drops the leading `src`: src/module10/file0370.cpp becomes
            // moved/module10/file0370.cpp.
            file.path = QStringLiteral("moved/") + file.path.section(QLatin1Char('/'), 1);
            // A single small edit leaves most of the file unchanged, so git can still pair it with
            // the deleted one as a rename.
            edit(file.lines, file.language, random, 1);
            ok = ok && write(file.path, file.lines);
        }
        ok = ok && commit(QStringLiteral("Move modules"));

        // Not committed: 60 modified (one of them staged), 50 untracked.
        for (int i = 0; i < 60; ++i, ++next) {
            File &file = base[next];
            edit(file.lines, file.language, random, random.between(1, 3));
            ok = ok && write(file.path, file.lines);
        }
        // Stages just the last of the 60 by its path; `add -A` would stage the others too. This
        // must come after the last commit(), which would otherwise commit these changes.
        ok = ok && git({QStringLiteral("add"), base.at(next - 1).path});
        for (int i = 0; i < 50; ++i) {
            const File file = newFile(2000 + i, QStringLiteral("scratch"));
            ok = ok && write(file.path, file.lines);
        }
        QFile marker(m_root + QLatin1Char('/') + QLatin1String(completeMarker));
        return ok && marker.open(QIODevice::WriteOnly);
    }

private:
    QString m_root;
    int m_commits = 0;
};

/// The repository of the temporary folder's `name`, made once by `fill` in a staging folder of
/// its own and renamed into place when complete, so that an interrupted or concurrent run never
/// leaves a half-made one to be reused.
QString generatedFolder(const QString &name, const char *what, const std::function<bool(Generator &)> &fill)
{
    const QString target = QDir::tempPath() + QLatin1Char('/') + name;
    const QString marker = target + QLatin1Char('/') + QLatin1String(completeMarker);
    if (QFile::exists(marker))
        return target;
    // Beside the target, so that the rename stays within one folder; the process id keeps
    // concurrent runs out of each other's staging.
    const QString staging = QStringLiteral("%1.tmp-%2").arg(target).arg(QCoreApplication::applicationPid());
    // Clears what an interrupted run with the same process id may have left.
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    std::fprintf(stderr, "Generating the %s repository in %s…\n", what, qPrintable(target));
    Generator generator(staging);
    // Opened only after `fill` has run, because the marker lies in .git: `fill` must have
    // initialised a repository there, or the open fails and the whole attempt counts as failed.
    QFile complete(staging + QLatin1Char('/') + QLatin1String(completeMarker));
    if (!fill(generator) || !complete.open(QIODevice::WriteOnly)) {
        QDir(staging).removeRecursively();
        return {};
    }
    complete.close();
    if (!QDir().rename(staging, target))
        QDir(staging).removeRecursively(); // another run was quicker
    // Looks at the marker rather than the rename's result, so a run that lost the race still
    // returns the repository the other one finished.
    return QFile::exists(marker) ? target : QString();
}

} // namespace

// Returns the main benchmark repository, generating it on the first call; empty if that fails.
// Later runs reuse it from the temporary folder.
QString folder()
{
    const QString target = QDir::tempPath() + QLatin1Char('/') + QLatin1String(cacheName);
    if (QFile::exists(target + QLatin1Char('/') + QLatin1String(completeMarker)))
        return target;

    // Built beside the target and renamed into place, so a concurrent or interrupted
    // run never leaves a half-made repository where others look for it.
    const QString staging = QStringLiteral("%1.tmp-%2").arg(target).arg(QCoreApplication::applicationPid());
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    std::fprintf(stderr, "Generating the benchmark repository in %s…\n", qPrintable(target));
    if (!Generator(staging).generate()) {
        QDir(staging).removeRecursively();
        return {};
    }
    // A folder cannot be renamed onto one that has content, so a target without the marker is
    // removed first. One with the marker is another run's finished work and stays.
    if (QFile::exists(target) && !QFile::exists(target + QLatin1Char('/') + QLatin1String(completeMarker)))
        QDir(target).removeRecursively();
    if (!QDir().rename(staging, target))
        QDir(staging).removeRecursively(); // another run was quicker
    return QFile::exists(target + QLatin1Char('/') + QLatin1String(completeMarker)) ? target : QString();
}

// Copies the main repository, generating it first if need be, for callers that want one of their
// own. The `/.` copies the folder's contents, .git included, instead of nesting the folder in the
// target.
bool copyTo(const QString &target)
{
    const QString source = folder();
    if (source.isEmpty()
        || QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("-a"), source + QStringLiteral("/."), target})
               != 0)
        return false;
    // The copy gives every file a new inode and change time, so until its index is refreshed each
    // status reads the whole work tree again; a user's own git keeps the index fresh, and we never
    // write it.
    QProcess::execute(QStringLiteral("git"), {QStringLiteral("-C"), target, QStringLiteral("update-index"),
                                              QStringLiteral("-q"), QStringLiteral("--refresh")});
    // The refresh only saves later reads, so its outcome does not affect the result.
    return true;
}

// Starts from generate(), so a change to that content needs a new suffix in this name as well as
// in `cacheName`. The marker generate() writes midway publishes nothing, since the folder is still
// in staging.
QString minifiedFolder()
{
    return generatedFolder(
        QStringLiteral("cendry-bench-minified-v1"), "minified-file", [](Generator &generator) {
            // The branch as folder() makes it, committed with its one minified file on top; only that
            // file is committed, so the work tree's other changes stay uncommitted.
            if (!generator.generate())
                return false;
            // One line of two million characters: each piece is 46 to 62 characters long, growing
            // with the digits of `i`, which makes about 33,000 functions.
            QString bundle;
            for (int i = 0; bundle.size() < 2'000'000; ++i)
                bundle += QStringLiteral("function f%1(a,b){return a*b+%1};var v%1=f%1(1,2);").arg(i);
            const QString path = QLatin1String(minifiedFilePath);
            // The new file must be added before `commit --only` accepts its path. `--only` then
            // leaves out the file generate() had staged, which stays staged.
            return generator.write(path, {bundle}) && generator.git({QStringLiteral("add"), path})
                   && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"),
                                     QStringLiteral("-m"), QStringLiteral("Add the bundle"),
                                     QStringLiteral("--only"), path});
        });
}

namespace {

// Commits one README so that the branch has a HEAD, then writes `files` Python files that are not
// added. With the same seed for both sizes, the smaller tree's files are the first ones of the
// larger tree.
QString untrackedTree(const QString &name, int files)
{
    return generatedFolder(name, "untracked-files", [files](Generator &generator) {
        Random random(3000);
        bool ok = generator.git({QStringLiteral("init"), QStringLiteral("--quiet"),
                                 QStringLiteral("--initial-branch=main")})
                  && generator.write(QStringLiteral("README.md"), {QStringLiteral("# Untracked")})
                  && generator.git({QStringLiteral("add"), QStringLiteral("-A")})
                  && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                                    QStringLiteral("Initial import")});
        for (int i = 0; ok && i < files; ++i) {
            // The width of 4 is a minimum: 7 gives part7/file0007.py, and 12345 gives
            // part15/file12345.py.
            ok = generator.write(
                QStringLiteral("generated/part%1/file%2.py").arg(i % 30).arg(i, 4, 10, QLatin1Char('0')),
                generateLines(Language::python, random, random.between(20, 200)));
        }
        return ok;
    });
}

} // namespace

QString untrackedFolder()
{
    return untrackedTree(QStringLiteral("cendry-bench-untracked-v1"), untrackedFileCount);
}

QString largeUntrackedFolder()
{
    return untrackedTree(QStringLiteral("cendry-bench-untracked-large-v1"), largeUntrackedFileCount);
}

// Commits the same modules twice, the second time with the imported function renamed. The import
// line alone makes each file differ; the calls inside differ too where there are some.
QString refactorFolder()
{
    return generatedFolder(QStringLiteral("cendry-bench-refactor-v1"), "refactor", [](Generator &generator) {
        Random random(10000);
        // Captures `random` by reference, so resetting it below restarts this sequence too. The
        // draws and the number of lines must not depend on `call`, or the two versions would drift
        // apart and differ in more than the name.
        const auto module = [&random](int index, const QString &call) {
            QStringList lines{QStringLiteral("import { %1 } from '../core/users';").arg(call), QString()};
            const int count = random.between(20, 120);
            while (lines.size() < count) {
                const QString name = identifier(random);
                lines << QStringLiteral("export function %1_%2(id: number): string {").arg(name).arg(index);
                // About one function in four uses the imported call; the others are the same on
                // both sides and serve as context.
                if (random.below(4) == 0)
                    lines << QStringLiteral("    const user = %1(id);").arg(call)
                          << QStringLiteral("    return user.%1;").arg(word(random));
                else
                    lines << QStringLiteral("    return `%1-${id}-%2`;").arg(word(random), word(random));
                lines << QStringLiteral("}") << QString();
            }
            return lines;
        };
        const auto path = [](int index) {
            return QStringLiteral("packages/pkg%1/src/module%2.ts")
                .arg(index % 100, 2, 10, QLatin1Char('0'))
                .arg(index, 5, 10, QLatin1Char('0'));
        };
        bool ok =
            generator.git(
                {QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("--initial-branch=main")})
            && generator.git({QStringLiteral("config"), QStringLiteral("gc.auto"), QStringLiteral("0")});
        // The same random sequence twice: the branch's files are the base's with the call renamed.
        const quint64 seed = random.next();
        random = Random(seed);
        for (int i = 0; ok && i < refactorFileCount; ++i)
            ok = generator.write(path(i), module(i, QStringLiteral("fetchUser")));
        ok = ok && generator.git({QStringLiteral("add"), QStringLiteral("-A")})
             && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                               QStringLiteral("Initial import")})
             && generator.git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("-c"),
                               QStringLiteral("feature")});
        // Back to the state in which the first version began, so each module gets the same draws
        // again.
        random = Random(seed);
        for (int i = 0; ok && i < refactorFileCount; ++i)
            ok = generator.write(path(i), module(i, QStringLiteral("loadUser")));
        return ok && generator.git({QStringLiteral("add"), QStringLiteral("-A")})
               && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                                 QStringLiteral("Rename fetchUser to loadUser")});
    });
}

// A branch that modifies each of its files in one commit, with nothing left uncommitted.
QString wideFolder()
{
    return generatedFolder(QStringLiteral("cendry-bench-wide-v1"), "wide-branch", [](Generator &generator) {
        Random random(10'000);
        const Language languages[] = {Language::cpp, Language::header,     Language::python,
                                      Language::go,  Language::typescript, Language::markdown,
                                      Language::json};
        struct File {
            QString path;
            Language language;
            QStringList lines;
        };
        // Keeps the base text in memory, since the second pass edits these lines and writes them
        // over the files.
        QList<File> files;
        bool ok =
            generator.git(
                {QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("--initial-branch=main")})
            && generator.git({QStringLiteral("config"), QStringLiteral("gc.auto"), QStringLiteral("0")});
        for (int i = 0; ok && i < wideChangedFileCount; ++i) {
            const Language language = languages[random.below(int(std::size(languages)))];
            File file{QStringLiteral("src/part%1/file%2.%3")
                          .arg(i % 100)
                          .arg(i, 5, 10, QLatin1Char('0'))
                          .arg(QLatin1String(extension(language))),
                      language, generateLines(language, random, random.between(30, 160))};
            ok = generator.write(file.path, file.lines);
            files.append(std::move(file));
        }
        ok = ok && generator.git({QStringLiteral("add"), QStringLiteral("-A")})
             && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                               QStringLiteral("Initial import")})
             && generator.git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("-c"),
                               QStringLiteral("feature")});
        for (File &file : files) {
            if (!ok)
                break;
            // Base files have at least 30 lines, and three edits remove at most nine, so edit()'s
            // limit of ten is not reached here.
            edit(file.lines, file.language, random, random.between(1, 3));
            ok = generator.write(file.path, file.lines);
        }
        return ok && generator.git({QStringLiteral("add"), QStringLiteral("-A")})
               && generator.git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                                 QStringLiteral("Touch every file")});
    });
}

// Loaded on the first call and kept for the process. That call may also generate the repository,
// so it belongs before a timed loop. Without a repository the context is empty, and that result is
// kept as well.
const GitChangeContext &changeSet()
{
    static const GitChangeContext context =
        GitChangeSet::load(folder(), GitDiffScope::branch()).repository.value_or(GitChangeContext{});
    return context;
}

// Also loaded once, after changeSet(). The list is empty when there is no repository, which
// callers have to check before building a document from it.
const QList<ChangeSetDocument::Entry> &documentEntries()
{
    static const QList<ChangeSetDocument::Entry> entries =
        changeSet().repositoryRootURL.isEmpty() ? QList<ChangeSetDocument::Entry>()
                                                : GitChangeSet::loadDocumentEntries(changeSet());
    return entries;
}

// Returns 0 even when a benchmark was skipped with an error; that shows only in the report, not in
// the exit code.
int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchRepository
