// The batched loading of a review's entries gives exactly what each file's own commands give.
#include "changesetfixtures.h"
#include "documents/documententries.h"
#include "git/gitbatchedentryloader.h"
#include "git/gitchangeset.h"
#include "git/gitconcurrententryloader.h"
#include "scratchrepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using Entry = ChangeSetDocument::Entry;

namespace {

// Files whose names Qt cannot spell, so that the test removes them before the temporary folder goes.
QList<QByteArray> rawFiles;

// Writes a file whose name may be any bytes.
bool writeRaw(const ScratchRepository &repository, const QByteArray &name, const QByteArray &content)
{
    // Only the repository folder goes through Qt's name encoding. The name is appended as raw
    // bytes, because a QString could not carry bytes such as 0xff unchanged.
    const QByteArray path = QFile::encodeName(repository.path()) + '/' + name;
    // The path is recorded before the file is opened, so cleanup also covers a file whose write
    // fails. A name written twice is listed twice; the second unlink finds nothing and its result
    // is ignored.
    rawFiles.append(path);
    // O_TRUNC lets a fixture write the same name again with new content, as whitespaceEdits does.
    // Missing folders are not created.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure too, and the descriptor is closed either way.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

// Builds numbered lines starting at 0: lines(2, "a ") gives "a 0\na 1\n", and a count of 0 gives
// an empty text. As every line within one text differs, git's similarity score follows the edit:
// raising the count from 30 to 31 only appends one line, so the file can still be paired as a
// rename.
QByteArray lines(int count, const QByteArray &prefix)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += prefix + QByteArray::number(i) + '\n';
    return text;
}

// One row of the comparison: how to fill a repository and how to look at it. The data rows
// initialise it by position and leave out trailing fields, so the order of the fields matters and
// new ones belong at the end with a default.
struct Fixture {
    std::function<void(ScratchRepository &)> build;
    GitDiffScope scope = GitDiffScope::branch();
    QString openedFolder{}; // relative to the root
    // Copied into the context only after the changed files are listed, so it affects the loading
    // of patches and not the list of files.
    bool ignoresWhitespace = false;
};

// A branch with every kind of change the loading treats differently.
void everyStatus(ScratchRepository &repository)
{
    repository.writeFile("modified.txt", lines(40, "line "));
    repository.writeFile("deleted.txt", "gone\n");
    // Thirty distinct lines leave room for a small edit after the move while the two files stay
    // similar enough for git to pair them.
    repository.writeFile("renamed-old.txt", lines(30, "moved "));
    repository.writeFile("staged-rename-old.txt", lines(30, "staged "));
    repository.writeFile("worktree-rename-old.txt", lines(30, "worktree "));
    repository.writeFile("type.txt", "becomes a link\n");
    repository.writeFile("mode.sh", "echo\n");
    // The length is given because the content holds zero bytes, which would end a plain C string
    // early.
    repository.writeFile("image.bin", QByteArray("\x89PNG\0\0\x01", 7));
    repository.writeFile("latin1.txt", "caf\xe9\n");
    // As a pathspec, pages/[id].tsx is a pattern that also matches pages/i.tsx. Both files exist
    // and both change, so a path that is not taken literally would bring in the wrong patch.
    repository.writeFile("pages/[id].tsx", "id\n");
    repository.writeFile("pages/i.tsx", "i\n");
    repository.writeFile("sp ace \"quoted\".txt", "q\n");
    repository.writeFile("reverted.txt", "same\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    repository.writeFile("modified.txt", lines(40, "line ").replace("line 7\n", "line seven\n"));
    repository.removeFile("deleted.txt");
    repository.git({"mv", "renamed-old.txt", "renamed-new.txt"});
    repository.writeFile("renamed-new.txt", lines(30, "moved ").replace("moved 3\n", "moved three\n"));
    repository.writeFile("added.txt", "added\n");
    // Changed in the commit and put back in the work tree below, so it differs from HEAD but no
    // longer from the base.
    repository.writeFile("reverted.txt", "changed\n");
    repository.commitAll("feature");
    repository.writeFile("reverted.txt", "same\n");
    repository.writeFile("renamed-new.txt", lines(30, "moved ").replace("moved 4\n", "moved four\n"));
    repository.git({"mv", "staged-rename-old.txt", "staged-rename-new.txt"});
    repository.git({"mv", "worktree-rename-old.txt", "worktree-rename-new.txt"});
    // The rename is staged but the extra thirty-first line is not, so index and work tree hold
    // different contents under the new name.
    repository.writeFile("worktree-rename-new.txt", lines(31, "worktree "));
    // The regular file has to go first, because a link cannot be created over an existing name.
    // Git then sees the same path change its type.
    repository.removeFile("type.txt");
    QFile::link("modified.txt", repository.filePath("type.txt"));
    // Only the permissions change, so the patch has mode lines and no hunks.
    QFile(repository.filePath("mode.sh"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                        | QFile::WriteUser | QFile::ExeUser);
    repository.writeFile("image.bin", QByteArray("\x89PNG\0\0\x02", 7));
    repository.writeFile("latin1.txt", "caf\xe9 cr\xe8me\n");
    repository.writeFile("pages/[id].tsx", "id 2\n");
    repository.writeFile("pages/i.tsx", "i 2\n");
    repository.writeFile("sp ace \"quoted\".txt", "q 2\n");
    repository.writeFile("staged-new.txt", "staged\n");
    // Staged but never committed, so git reports it as added rather than untracked.
    repository.git({"add", "staged-new.txt"});
    repository.writeFile("untracked.txt", "untracked\n");
    // Many commands read "-" as standard input, so this file shows whether the name reaches git as
    // a path.
    repository.writeFile("-", "dash\n");
    // Without a final newline git adds its "No newline at end of file" marker to the patch.
    repository.writeFile("no-newline.txt", "end");
    repository.writeFile("empty.txt", "");
    repository.writeFile("untracked.bin", QByteArray("\0\1\2", 3));
    // Git stores a link's target path as its content. The file it points to lies outside the
    // repository, is not read by git and need not exist.
    QFile::link("/etc/hostname", repository.filePath("link-outside"));
    // A newline inside a name would split any list of paths that is separated by line ends.
    writeRaw(repository, "name\nwith newline.txt", "newline\n");
    // Neither 0xff nor 0xfe can occur in UTF-8. Decoded with a replacement character, the two
    // names would become one and their contents could be mixed up.
    writeRaw(repository, "\xff-a.txt", "first\n");
    writeRaw(repository, "\xfe-a.txt", "second\n");
}

// Files whose changes are whitespace only, partly whitespace, and a rename with whitespace edits,
// committed and then in the work tree.
void whitespaceEdits(ScratchRepository &repository)
{
    repository.writeFile("indent.txt", lines(30, "line "));
    repository.writeFile("mixed.txt", lines(30, "mixed "));
    repository.writeFile("moved-old.txt", lines(30, "moved "));
    // Whitespace-only files beside changed ones whose names end the same or need quoting, so that
    // a section could be taken for the file without one.
    const QList<QByteArray> names{"b.txt", "sub/b.txt", "q \"x\".txt", "r \"x\".txt"};
    for (const QByteArray &name : names)
        repository.writeFile(QString::fromUtf8(name), "same\n");
    writeRaw(repository, "\xe9-a.txt", "same\n");
    writeRaw(repository, "\xe9-b.txt", "same\n");
    repository.commitAll("base");
    // Even positions get a trailing space only and odd ones new text: b.txt and q "x".txt vanish
    // when whitespace is ignored, while sub/b.txt and r "x".txt keep their patches.
    for (qsizetype i = 0; i < names.size(); ++i)
        repository.writeFile(QString::fromUtf8(names.at(i)), i % 2 == 0 ? "same \n" : "other\n");
    // The same pairing for names that are not UTF-8: the first file changes in whitespace only,
    // the second in its text.
    writeRaw(repository, "\xe9-a.txt", "\tsame\n");
    writeRaw(repository, "\xe9-b.txt", "other\n");
    // The edits above are still uncommitted here. The switch to the new branch carries them along,
    // and the commit below records them there.
    repository.switchBranch("feature");
    repository.writeFile("indent.txt", lines(30, "  line "));
    // Thirty lines again: ten unchanged, one replaced, and nineteen with a tab. The numbers of the
    // last part restart at 0, so those lines differ from the base by more than whitespace.
    repository.writeFile("mixed.txt", lines(10, "mixed ") + "changed\n" + lines(19, "\tmixed "));
    repository.removeFile("moved-old.txt");
    repository.writeFile("moved-new.txt", lines(30, "moved  "));
    repository.commitAll("whitespace");
    repository.writeFile("indent.txt", lines(30, "    line "));
    // Back to the base text, so this file is changed in the commit but has no difference between
    // the base and the work tree.
    repository.writeFile("mixed.txt", lines(30, "mixed "));
}

// Clones a second repository into sub and records it as a submodule entry. The inner scratch
// repository is gone when this returns; the clone keeps its own objects and goes on working.
void submodule(ScratchRepository &repository)
{
    repository.writeFile("top.txt", "top\n");
    ScratchRepository inner;
    inner.writeFile("inner.txt", "inner\n");
    inner.commitAll("inner");
    repository.git({"clone", "--quiet", inner.path(), "sub"});
    repository.git({"add", "sub"});
    repository.commitAll("base");
    repository.switchBranch("feature");
    repository.writeFile("sub/inner.txt", "inner 2\n");
    // The commit moves the submodule's HEAD. The outer repository stages nothing, so its index
    // still names the old commit and the difference shows up as a work tree change.
    repository.run({"-C", "sub", "commit", "--quiet", "-am", "inner 2"});
    repository.writeFile("top.txt", "top 2\n");
}

// Makes files of very different sizes, so that some run into the loader's limits and others stay
// below them.
void limits(ScratchRepository &repository)
{
    repository.writeFile("small.txt", "small\n");
    repository.writeFile("huge.txt", "x\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    // Over the patch limit, tracked and untracked; then enough to spend the document budget.
    repository.writeFile("huge.txt", lines(400'000, "a long line of the huge file "));
    // About 13 MB: 400,000 lines of 26 characters plus number and newline.
    repository.writeFile("huge-untracked.txt", lines(400'000, "another long line of text "));
    // Each of the four holds 120,000 lines and 2,408,890 bytes, about 9.6 MB together.
    for (int i = 0; i < 4; ++i)
        repository.writeFile(QStringLiteral("big%1.txt").arg(i), lines(120'000, "big file line "));
    // An ordinary small edit, which has to come out right beside files that exceed a limit.
    repository.writeFile("small.txt", "small 2\n");
    // A text over the limit for highlighting, with a small patch.
    repository.writeFile("zz-long.txt", QByteArray(1'600'000, 'y') + "\n");
}

void renameLimit(ScratchRepository &repository)
{
    for (int i = 0; i < 6; ++i)
        repository.writeFile(QStringLiteral("old%1.txt").arg(i),
                             lines(20, QByteArray::number(i) + " renamed "));
    repository.commitAll("base");
    repository.switchBranch("feature");
    // Git gives up its search for similar files when sources times targets exceed the square of
    // this limit: six by six is 36 against 1.
    repository.run({"config", "diff.renameLimit", "1"});
    for (int i = 0; i < 6; ++i) {
        repository.git({"mv", QStringLiteral("old%1.txt").arg(i), QStringLiteral("new%1.txt").arg(i)});
        // The appended line makes the rename inexact. Identical files are paired by their object
        // id before the limit applies, so an unedited move would never reach it.
        repository.writeFile(QStringLiteral("new%1.txt").arg(i),
                             lines(21, QByteArray::number(i) + " renamed "));
    }
    repository.commitAll("renames");
}

// Files with two paths whose diff shows more than their own patch: a staged copy beside an edit
// of its source, and a staged rename that git cannot pair against the work tree.
void movedFiles(ScratchRepository &repository)
{
    // Makes git status look for copies as well as renames. It considers only sources that change
    // at the same time, which is why src.txt is edited beside its copy.
    repository.run({"config", "status.renames", "copies"});
    repository.writeFile("src.txt", lines(20, "source "));
    repository.writeFile("old.txt", lines(20, "old "));
    repository.writeFile("kept.txt", lines(20, "kept "));
    repository.commitAll("base");
    repository.switchBranch("feature");
    repository.writeFile("copy.txt", lines(20, "source ").replace("source 3\n", "copied 3\n"));
    repository.writeFile("src.txt", lines(21, "source "));
    repository.git({"mv", "old.txt", "new.txt"});
    repository.git({"mv", "kept.txt", "paired.txt"});
    // Everything is staged at this point, and the two writes below stay unstaged. The index
    // therefore holds clean renames while the work tree holds later contents.
    repository.git({"add", "-A"});
    // Five unrelated lines replace the text, so the work tree's new.txt no longer resembles
    // old.txt. paired.txt only gains a line and can still be matched.
    repository.writeFile("new.txt", lines(5, "rewritten "));
    repository.writeFile("paired.txt", lines(21, "kept "));
}

void commits(ScratchRepository &repository)
{
    repository.writeFile("a.txt", lines(20, "a "));
    repository.writeFile("b.txt", "b\n");
    repository.commitAll("root");
    // git mv does not create the target's folder.
    QDir().mkpath(repository.filePath("moved"));
    repository.git({"mv", "a.txt", "moved/a.txt"});
    repository.writeFile("moved/a.txt", lines(21, "a "));
    repository.removeFile("b.txt");
    repository.writeFile("c.txt", "c\n");
    repository.commitAll("second");
    // Left uncommitted: it belongs to a "since" scope, which ends at the work tree, and must not
    // leak into a commit scope.
    repository.writeFile("c.txt", "work tree\n");
}

void subfolder(ScratchRepository &repository)
{
    repository.writeFile("outside.txt", lines(20, "moving in "));
    repository.writeFile("inside/kept.txt", "kept\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    // The source lies outside the opened folder and the target inside, so one side of the rename
    // is beyond what is shown.
    repository.git({"mv", "outside.txt", "inside/moved-in.txt"});
    repository.writeFile("inside/moved-in.txt", lines(21, "moving in "));
    repository.writeFile("inside/kept.txt", "kept 2\n");
    repository.writeFile("other.txt", "not shown\n");
    repository.writeFile("inside/new.txt", "new\n");
}

// HEAD names a branch that has no commit yet, so nothing in this repository can be diffed against
// HEAD.
void unborn(ScratchRepository &repository)
{
    repository.writeFile("staged.txt", "staged\n");
    repository.git({"add", "staged.txt"});
    repository.writeFile("untracked.txt", "untracked\n");
}

// Untracked files whose patches git prints in ways of its own: names it quotes, line ends and
// attributes it converts or that change the patch, modes, links, binaries, sizes.
void untrackedKinds(ScratchRepository &repository)
{
    // "text" and "text=auto" convert line ends, "-diff" makes git treat a file as binary, and
    // "export-ignore" concerns archives only and must leave the patch alone.
    repository.writeFile(".gitattributes", "*.crlf text\n*.nodiff -diff\n*.driver diff=custom\n"
                                           "*.auto text=auto eol=crlf\n*.ignored export-ignore\n");
    // Marks every file of the custom driver as binary, whatever its content.
    repository.run({"config", "diff.custom.binary", "true"});
    repository.writeFile("tracked.txt", "tracked\n");
    repository.commitAll("base");
    // Git calls a file binary when a zero byte is among its first 8000. "zero at limit.txt" has
    // one at offset 7999, the last position examined, and is binary; "zero late.txt" has it at
    // offset 8000 and stays text. Contents with zero bytes carry an explicit length. The large
    // text is 3,488,890 bytes.
    const QList<std::pair<QString, QByteArray>> files{
        {"plain.txt", lines(5, "plain ")},
        {"one line.txt", "one\n"},
        {"no final newline.txt", "first\nlast"},
        {"newline only.txt", "\n"},
        {"empty", ""},
        {"dos.txt", "one\r\ntwo\r\n"},
        {"lone cr.txt", "one\rtwo\n"},
        {"dos.crlf", "one\r\ntwo\r\n"},
        {"unix.crlf", "one\ntwo\n"},
        {"unix.auto", "one\ntwo\n"},
        {"dos.auto", "one\r\ntwo\r\n"},
        {"text.nodiff", "not shown\n"},
        {"text.driver", "driver\n"},
        {"text.ignored", "exported never\n"},
        {"zero early.bin", QByteArray("ab\0cd\n", 6)},
        {"zero late.txt", QByteArray(8000, 'z') + QByteArray("\0late\n", 6)},
        {"zero at limit.txt", QByteArray(7999, 'z') + QByteArray("\0\n", 2)},
        {"over text limit.txt", lines(120'000, "a line of a large file ")},
        {"deep/er/file.py", "print()\n"},
    };
    for (const auto &[name, content] : files)
        repository.writeFile(name, content);
    repository.writeFile("script.sh", "echo\n");
    // Git records only whether the owner may execute the file, so the patch shows mode 100755
    // whatever the group and others may do.
    QFile(repository.filePath("script.sh"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    // A link's patch shows its target path as one line without a final newline, whether or not the
    // target exists.
    QFile::link("plain.txt", repository.filePath("link"));
    QFile::link("no/such/target", repository.filePath("dangling link"));
    QFile::link("../outside with space", repository.filePath("link to space"));
    // Quotes, backslashes, tabs and control characters are escaped in patch headers, and bytes
    // above ASCII too unless core.quotePath is off.
    repository.writeFile("quote\"d.txt", "quoted\n");
    repository.writeFile("back\\slash.txt", "backslash\n");
    repository.writeFile("caf\xc3\xa9.txt", "utf-8 name\n");
    repository.writeFile("tab\tname.txt", "tab\n");
    writeRaw(repository, "del\x7f.txt", "delete character\n");
}

// The same files in a repository with one setting of its own.
std::function<void(ScratchRepository &)> untrackedKindsWith(const QString &key, const QString &value)
{
    // Key and value are captured by copy because the function outlives this call. The setting
    // comes after the base commit, so it affects how the files are read and not what was
    // committed.
    return [key, value](ScratchRepository &repository) {
        untrackedKinds(repository);
        repository.run({"config", key, value});
    };
}

// Abbreviations longer than the shortest: a repository with enough packed objects for git to
// choose eight characters, and a short fixed length that an existing object's prefix lengthens.
void manyObjects(ScratchRepository &repository)
{
    QByteArray stream;
    for (int i = 0; i < 17'000; ++i) {
        const QByteArray data = "object " + QByteArray::number(i) + '\n';
        // One blob in fast-import's format: for i = 0 the data is "object 0\n", written as "data
        // 9", the nine bytes and a line end.
        stream += "blob\ndata " + QByteArray::number(data.size()) + '\n' + data + '\n';
    }
    // Git's default abbreviation grows with the number of packed objects: 7 characters below
    // 16,384 and 8 from there on. The 17,000 distinct blobs pass that step, and creating them
    // through one process is quick.
    QProcess importer;
    importer.start("git", {"-C", repository.path(), "fast-import", "--quiet"});
    importer.write(stream);
    // fast-import reads until its input ends, so without this the wait below would run into its
    // timeout.
    importer.closeWriteChannel();
    QVERIFY(importer.waitForFinished(60'000) && importer.exitCode() == 0);
    repository.writeFile("tracked.txt", "tracked\n");
    repository.commitAll("base");
    for (int i = 0; i < 20; ++i)
        repository.writeFile(QStringLiteral("new%1.txt").arg(i), "new " + QByteArray::number(i) + '\n');
}

void sharedPrefix(ScratchRepository &repository)
{
    repository.writeFile("tracked.txt", "tracked\n");
    repository.commitAll("base");
    // Four is the shortest abbreviation git accepts.
    repository.run({"config", "core.abbrev", "4"});
    const QString existing = repository.git({"rev-parse", "HEAD:tracked.txt"});
    // New content whose object id begins as the tracked file's does.
    for (int i = 0;; ++i) {
        // The loop has no upper bound. Four hexadecimal digits have 65,536 values, so a match
        // takes about that many attempts on average.
        const QByteArray content = "attempt " + QByteArray::number(i) + '\n';
        // A blob's id is the SHA-1 of a header and its content. For i = 0 that is "blob 10", a
        // zero byte and "attempt 0\n".
        const QByteArray id =
            QCryptographicHash::hash("blob " + QByteArray::number(content.size()) + '\0' + content,
                                     QCryptographicHash::Sha1)
                .toHex();
        // With both objects known, four characters are ambiguous and git prints a longer id for
        // this file.
        if (id.startsWith(existing.left(4).toLatin1())) {
            repository.writeFile("shares a prefix.txt", content);
            break;
        }
    }
    repository.writeFile("other.txt", "other\n");
}

} // namespace

Q_DECLARE_METATYPE(Fixture)

class TestGitBatchedEntries : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The expected results rest on git's defaults
    // plus what each fixture configures.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }
    void batchedEqualsOwnCommands_data();
    void batchedEqualsOwnCommands();
    void manyUntrackedFilesInFewProcesses();
    void storedTextsAreReadWhileTheDiffRuns_data();
    void storedTextsAreReadWhileTheDiffRuns();
};

void TestGitBatchedEntries::batchedEqualsOwnCommands_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("maxOwnCommands"); // patches and texts that may need their own command
    // Texts are asked for every file here, also for the one without a diff, whose old text only
    // its own command can tell.
    QTest::newRow("every status") << Fixture{everyStatus} << 1;
    QTest::newRow("every status, whitespace ignored")
        << Fixture{everyStatus, GitDiffScope::branch(), {}, true} << 1;
    // The reverted file's old text has no record in the work tree's diff, with or without -w.
    QTest::newRow("whitespace edits, ignored")
        << Fixture{whitespaceEdits, GitDiffScope::branch(), {}, true} << 1;
    // HEAD is compared with its parent, so the later work tree edits to indent.txt and mixed.txt
    // stay out.
    QTest::newRow("whitespace edits, commit scope")
        << Fixture{whitespaceEdits, GitDiffScope::commit("HEAD"), {}, true} << 0;
    // The submodule prints differently with the batch's options; only it falls back.
    QTest::newRow("submodule") << Fixture{submodule} << 3;
    QTest::newRow("patch limit and document budget") << Fixture{limits} << 0;
    QTest::newRow("rename limit reached") << Fixture{renameLimit} << 12;
    QTest::newRow("commit scope") << Fixture{commits, GitDiffScope::commit("HEAD")} << 0;
    // HEAD~1 is the first commit of that fixture and has no parent to compare with.
    QTest::newRow("root commit") << Fixture{commits, GitDiffScope::commit("HEAD~1")} << 0;
    QTest::newRow("since scope") << Fixture{commits, GitDiffScope::since("HEAD~1")} << 0;
    QTest::newRow("opened subfolder") << Fixture{subfolder, GitDiffScope::branch(), "inside"} << 0;
    QTest::newRow("no commits yet") << Fixture{unborn} << 0;
    QTest::newRow("untracked kinds") << Fixture{untrackedKinds} << 0;
    QTest::newRow("untracked, line ends converted")
        << Fixture{untrackedKindsWith("core.autocrlf", "true")} << 0;
    // diff.noprefix drops the a/ and b/ in front of the paths in patch headers.
    QTest::newRow("untracked, prefix setting") << Fixture{untrackedKindsWith("diff.noprefix", "true")} << 0;
    QTest::newRow("many objects") << Fixture{manyObjects} << 0;
    QTest::newRow("shared prefix") << Fixture{sharedPrefix} << 0;
    // The copy is diffed as a copy, which only its own command does (patch and both texts).
    QTest::newRow("copies and renames git does not pair") << Fixture{movedFiles} << 3;
}

// Loads the same context once with a loader of single commands and once with the batched one, and
// requires equal patches, texts and finished entries.
void TestGitBatchedEntries::batchedEqualsOwnCommands()
{
    QFETCH(Fixture, fixture);
    QFETCH(int, maxOwnCommands);
    ScratchRepository repository;
    // Declared after the repository, so it is destroyed first and unlinks the files while their
    // folder still exists. It also runs when a failed check returns early.
    const auto removeRawFiles = qScopeGuard([] {
        for (const QByteArray &path : std::as_const(rawFiles))
            ::unlink(path.constData());
        // The list outlives the row, so it is emptied for the next one.
        rawFiles.clear();
    });
    fixture.build(repository);
    GitChangeContext context =
        ChangeSetFixtures::loadContext(repository.filePath(fixture.openedFolder), fixture.scope);
    context.ignoresWhitespace = fixture.ignoresWhitespace;
    // With no files the loops below would pass without comparing anything.
    QVERIFY(!context.files.isEmpty());
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);

    GitConcurrentEntryLoader own(context, base, 2);
    GitBatchedEntryLoader batched(context, base);
    // Every file, placeholders included, then the document as the application builds it.
    const QList<GitDiffLoadResult> ownPatches = own.loadPatches(context.files);
    const QList<GitDiffLoadResult> batchedPatches = batched.loadPatches(context.files);
    for (qsizetype i = 0; i < context.files.size(); ++i) {
        // value() yields a default result when the batched list is too short, which shows up as a
        // mismatch instead of an access out of range.
        QVERIFY2(batchedPatches.value(i) == ownPatches.at(i),
                 qPrintable(context.files.at(i).path + QStringLiteral(":\n") + ownPatches.at(i).diff.patch
                            + QStringLiteral("\n---- batched:\n") + batchedPatches.value(i).diff.patch));
    }
    const QList<GitEntryLoader::Texts> ownTexts = own.loadTexts(context.files);
    const QList<GitEntryLoader::Texts> batchedTexts = batched.loadTexts(context.files);
    for (qsizetype i = 0; i < context.files.size(); ++i)
        QVERIFY2(batchedTexts.value(i) == ownTexts.at(i), qPrintable(context.files.at(i).path));
    // Equal results alone would also come from a loader that fell back for every file. This bound
    // is what shows that the batching took place.
    QVERIFY2(batched.ownCommandCount() <= maxOwnCommands,
             qPrintable(QString::number(batched.ownCommandCount())));

    // A new reference loader, so that nothing kept from the calls above can influence the entries.
    GitConcurrentEntryLoader ownAgain(context, base, 2);
    const QList<Entry> expected = GitChangeSet::loadDocumentEntries(context, ownAgain);
    QCOMPARE(GitChangeSet::loadDocumentEntries(context), expected);
}

void TestGitBatchedEntries::manyUntrackedFilesInFewProcesses()
{
    ScratchRepository repository;
    repository.writeFile("tracked.txt", "tracked\n");
    repository.commitAll("base");
    // The files have 0 to 6 lines; the 29 whose number is divisible by 7 are empty.
    for (int i = 0; i < 200; ++i)
        repository.writeFile(QStringLiteral("new/file%1.txt").arg(i), lines(i % 7, "text "));
    const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    // tracked.txt is unchanged and so not counted.
    QCOMPARE(context.files.size(), 200);

    const auto objectFiles = [&] {
        QStringList names;
        QDirIterator it(repository.filePath(".git/objects"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    };
    // Taken before the loading, so that any object file it added would show in the comparison at
    // the end.
    const QStringList objectsBefore = objectFiles();
    const quint64 before = GitChangeSet::startedProcessCount();
    const QList<Entry> entries = GitChangeSet::loadDocumentEntries(context);
    // The count for 200 files is checked before the reference loader starts its own processes,
    // which would raise it.
    QVERIFY2(GitChangeSet::startedProcessCount() - before <= 4,
             qPrintable(QString::number(GitChangeSet::startedProcessCount() - before)));
    GitConcurrentEntryLoader own(context, GitChangeSet::resolvedDiffBase(context), 2);
    QCOMPARE(entries, GitChangeSet::loadDocumentEntries(context, own));
    // Reading writes nothing into the repository.
    QCOMPARE(objectFiles(), objectsBefore);
}

void TestGitBatchedEntries::storedTextsAreReadWhileTheDiffRuns_data()
{
    QTest::addColumn<int>("readAheadFiles"); // -1: the default budget
    QTest::addColumn<int>("readAhead");
    QTest::addColumn<int>("processesForTexts");
    // The old texts come with the diff; the new ones are read from the work tree.
    QTest::newRow("all within the budget") << -1 << 5 << 0;
    // What the budget leaves out is read after the diff, as without any reading ahead.
    QTest::newRow("two within the budget") << 2 << 2 << 1;
    // With a budget of 0 no text is read ahead, and one process fetches them after the diff.
    QTest::newRow("none") << 0 << 0 << 1;
}

void TestGitBatchedEntries::storedTextsAreReadWhileTheDiffRuns()
{
    QFETCH(int, readAheadFiles);
    QFETCH(int, readAhead);
    QFETCH(int, processesForTexts);
    ScratchRepository repository;
    qint64 budget = 0;
    for (int i = 0; i < 5; ++i) {
        const QByteArray text = lines(10 * (i + 1), "line ");
        repository.writeFile(QStringLiteral("file%1.txt").arg(i), text);
        // The budget is the exact size of the first files' old texts. For two files that is 70 +
        // 150 = 220 bytes, and the third alone needs 230. For -1 and 0 nothing is added.
        if (i < readAheadFiles)
            budget += text.size();
    }
    repository.commitAll("base");
    repository.switchBranch("feature");
    for (int i = 0; i < 5; ++i)
        repository.writeFile(QStringLiteral("file%1.txt").arg(i), lines(10 * (i + 1), "changed "));
    repository.commitAll("change");
    const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    QCOMPARE(context.files.size(), 5);
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);

    // A negative count selects the constructor's default budget; otherwise the computed one is
    // passed, also when it is 0.
    GitBatchedEntryLoader batched = readAheadFiles < 0 ? GitBatchedEntryLoader(context, base)
                                                       : GitBatchedEntryLoader(context, base, 0, budget);
    GitConcurrentEntryLoader own(context, base, 2);
    // The patches have to be loaded first, since reading ahead happens during that call and is
    // counted right after it.
    QCOMPARE(batched.loadPatches(context.files), own.loadPatches(context.files));
    QCOMPARE(batched.readAheadCount(), readAhead);
    const quint64 before = GitChangeSet::startedProcessCount();
    const QList<GitEntryLoader::Texts> texts = batched.loadTexts(context.files);
    // Checked before own.loadTexts, whose processes go into the same counter.
    QCOMPARE(GitChangeSet::startedProcessCount() - before, quint64(processesForTexts));
    QCOMPARE(texts, own.loadTexts(context.files));
    // Equal lists could both lack the text, so one old text is required to be there.
    QVERIFY(texts.first().oldText.has_value());
}

// Supplies main() with a core application, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestGitBatchedEntries)
#include "tst_gitbatchedentries.moc"
