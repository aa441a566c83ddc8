// Repositories built to be awkward: nothing in them may crash, block, leak a file or run a command.
#include "changesetfixtures.h"
#include "comments/reviewcommentstore.h"
#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"
#include "hostilefiles.h"
#include "navigation/filesystem.h"
#include "scratchrepository.h"
#include "settings/changesetviewstate.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using Entry = ChangeSetDocument::Entry;
using ChangeSetFixtures::loadContext;

namespace {

// Paths are compared exactly, and the first match is returned as a copy. Nothing found gives
// nullopt, so callers verify the result before they dereference it.
std::optional<Entry> entryAt(const QList<Entry> &entries, const QString &path)
{
    for (const Entry &entry : entries) {
        if (entry.file.path == path)
            return entry;
    }
    return std::nullopt;
}

// A script that leaves a marker file when something runs it.
QString markerScript(const ScratchRepository &repository, const QString &name)
{
    // Script and marker both live inside .git, where git does not list them as untracked files and
    // a commit does not pick them up. The marker takes its name from the script: "gpg" gives
    // gpg.sh and, once run, gpg.ran.
    const QString script = repository.filePath(".git/" + name + ".sh");
    // The path is quoted for the shell because a temporary folder may contain spaces. The closing
    // cat hands standard input on, so a caller that pipes data through the script gets it back.
    writeFile(script,
              "#!/bin/sh\ntouch \"" + repository.filePath(".git/" + name + ".ran").toUtf8() + "\"\ncat\n");
    // Git skips a hook that is not executable. Without these bits no marker could appear, and the
    // test would pass without proving anything.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                      | QFile::WriteUser | QFile::ExeUser);
    return script;
}

} // namespace

// Each test builds its own scratch repository, so no state passes from one slot to the next and
// their order does not matter. QtTest finds the rows of a test by name, from the slot with the
// same name plus "_data".
class TestHostileRepository : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, so it is in place before any slot runs git.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }
    void fileRewrittenWhileReadDoesNotCrash();
    void committedLinksAreTheirTargets_data();
    void committedLinksAreTheirTargets();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void untrackedFileNamedDash();
    void repositoryConfigurationRunsNothing();
    void namesThatAreNotUtf8StayApart();
    void namesKeepEveryByte_data();
    void namesKeepEveryByte();
    void stagedFilesBeforeTheFirstCommit();
    void repositoryOfAnotherUserIsNamed_data();
    void branchInTheMiddleOfAnOperation_data();
    void workTreeSetElsewhere_data();
    void workTreeSetElsewhere();
    void branchInTheMiddleOfAnOperation();
    void repositoryOfAnotherUserIsNamed();
};

// One thread keeps filling and emptying the file while this one reads it through both loaders. The
// content read is not compared, since a read may meet any length; getting through all the rounds
// is most of the proof.
void TestHostileRepository::fileRewrittenWhileReadDoesNotCrash()
{
    // A formatter rewriting a file while the review reads it: a mapped file that shrinks under its
    // reader ends the process with SIGBUS.
    ScratchRepository repository;
    repository.writeFile("busy.txt", "base\n");
    repository.commitAll("base");
    const QString path = repository.filePath("busy.txt");
    QByteArray large;
    // The line is 54 bytes with its newline, so the buffer holds 1,080,000 bytes: more than 260
    // pages of 4 KiB that can vanish under a reader.
    for (int i = 0; i < 20'000; ++i)
        large += "a line that keeps the file well over a few pages long\n";
    // Set by the test's thread and read by the writer, so it has to be atomic; with a plain bool
    // this would be a data race.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const QByteArray native = QFile::encodeName(path);
        while (!stop) {
            // Opened without O_TRUNC, so each round writes from offset 0 over the same file and
            // then cuts it to nothing. The file is never replaced by a new one, which is what lets
            // it shrink under a reader that already has it open.
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT, 0644);
            (void)::write(fd, large.constData(), size_t(large.size()));
            (void)::ftruncate(fd, 0);
            ::close(fd);
        }
    });
    // QVERIFY and QCOMPARE return from the function when they fail, and destroying a thread that
    // is still joinable terminates the process. Declared after the thread, the guard runs first on
    // every way out, while the flag, the buffer and the repository still exist.
    const auto join = qScopeGuard([&] {
        stop = true;
        writer.join();
    });
    const GitChangeContext context = loadContext(repository.path());
    QCOMPARE(context.files.size(), 1);
    for (int i = 0; i < 300; ++i) {
        const FileSystem::FileLoad load = FileSystem::loadForDisplay(path, FileSystem::maxFileSize);
        // An empty or half-written file is still a regular file that can be read, so whatever
        // length the load meets, it must not be reported as unreadable.
        QVERIFY(load.kind != FileSystem::FileLoad::Kind::unreadable);
        // The text is dropped on purpose: it depends on timing, and only surviving the read
        // matters.
        GitChangeSet::workTreeText(context.files.first(), context);
    }
}

// Each target is the text put into the link. "fifo" is relative and so leads to the FIFO beside
// the link; "SECRET" is replaced in the test, because the temporary path is not known until then.
void TestHostileRepository::committedLinksAreTheirTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    QTest::newRow("standard input") << QStringLiteral("/dev/stdin");
    QTest::newRow("FIFO in the repository") << QStringLiteral("fifo");
    QTest::newRow("file outside the repository") << QStringLiteral("SECRET");
}

// Following the link would read without end from /dev/zero, wait on standard input or the FIFO, or
// show a file from outside the repository. The link is committed on "feature", so it reaches the
// entries through the branch's changes.
void TestHostileRepository::committedLinksAreTheirTargets()
{
    QFETCH(QString, target);
    ScratchRepository repository;
    QTemporaryDir outside;
    const QString secret = outside.filePath("id_private");
    writeFile(secret, "PRIVATE KEY\n");
    const QString linkTarget = target == QLatin1String("SECRET") ? secret : target;
    repository.writeFile("base.txt", "base\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    // The first argument is the target and the second the link that is made. The target need not
    // exist: "fifo" dangles until the FIFO is created below.
    QVERIFY(QFile::link(linkTarget, repository.filePath("link")));
    repository.commitAll("link");
    // Nothing ever opens this FIFO for writing, so a plain open for reading would block the test
    // here.
    QVERIFY(::mkfifo(QFile::encodeName(repository.filePath("fifo")).constData(), 0644) == 0);

    const std::optional<Entry> entry =
        entryAt(GitChangeSet::loadDocumentEntries(loadContext(repository.path())), "link");
    QVERIFY(entry);
    QVERIFY(!entry->isPlaceholder);
    // The text of a link is its target path, as git stores it.
    QCOMPARE(entry->newText, linkTarget);
    // The comparison is case-sensitive, so the file name "id_private" in the expected target does
    // not trip it; only the content "PRIVATE KEY" would.
    QVERIFY(!entry->newText->contains("PRIVATE"));
}

// "FIFO" and "LINK" stand for files that the test creates in its temporary folder; the device is
// used by its real path.
void TestHostileRepository::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("FIFO") << QStringLiteral("FIFO");
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    QTest::newRow("link to a device") << QStringLiteral("LINK");
}

void TestHostileRepository::specialFilesAreRefused()
{
    // QFETCH declares a local variable, so the row's token can be overwritten with the real path
    // below.
    QFETCH(QString, path);
    QTemporaryDir folder;
    if (path == QLatin1String("FIFO")) {
        path = folder.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (path == QLatin1String("LINK")) {
        path = folder.filePath("link");
        QVERIFY(QFile::link("/dev/zero", path));
    }
    // The whole result is compared, message included. The link gets the same refusal as the
    // device, so a link is judged by what it leads to.
    QCOMPARE(FileSystem::loadForDisplay(path, FileSystem::maxFileSize),
             FileSystem::FileLoad::unreadable(QStringLiteral("This is not a regular file.")));
}

void TestHostileRepository::untrackedFileNamedDash()
{
    // To "git diff --no-index", "-" is standard input.
    ScratchRepository repository;
    // With the base committed, "-" is the only change left, which is why the first file of the
    // context can be taken for it below.
    repository.writeFile("base.txt", "base\n");
    repository.commitAll("base");
    repository.writeFile("-", "dash\n");
    const GitChangeContext context = loadContext(repository.path());
    const std::optional<Entry> entry = entryAt(GitChangeSet::loadDocumentEntries(context), "-");
    QVERIFY(entry);
    // An untracked file is shown as wholly added: "-0,0" means no old lines, and "+1" is one new
    // line, since git leaves out a count of 1.
    QVERIFY2(entry->body.contains("+++ b/-\n@@ -0,0 +1 @@\n+dash\n"), qPrintable(entry->body));
    // Loading the file by itself must give the same patch as loading it among all entries.
    QCOMPARE(GitChangeSet::loadDiff(context.files.first(), context).diff.patch, entry->body);
}

// Four scripts are planted where git would run them: as file system monitor, text converter,
// signature checker and hook. The history is built before any of them is set, so a marker found at
// the end comes from the loading calls and not from the preparation.
void TestHostileRepository::repositoryConfigurationRunsNothing()
{
    ScratchRepository repository;
    // This ties a.txt to the diff driver "conv", whose textconv command is set below; without it
    // git would have no reason to run that script.
    repository.writeFile(".gitattributes", "*.txt diff=conv\n");
    repository.writeFile("a.txt", "one\n");
    const QString base = repository.commitAll("base");
    repository.switchBranch("feature");
    repository.writeFile("a.txt", "two\n");
    repository.commitAll("two");
    // A signed-looking commit, so that showing signatures would verify it.
    const QString tree = repository.git({"rev-parse", "HEAD^{tree}"});
    // A raw commit object: further lines of the gpgsig header start with a space, the empty line
    // ends the headers, and "signed" is the message. It reuses the tree of HEAD, so it changes no
    // files.
    QByteArray commit = "tree " + tree.toUtf8() + "\nparent " + repository.revParse().toUtf8()
                        + "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> "
                          "1700000000 +0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n abc\n "
                          "-----END PGP SIGNATURE-----\n\nsigned\n";
    writeFile(repository.filePath(".git/commit.txt"), commit);
    // With -w the object is stored as well as hashed, and its id is printed, ready for update-ref.
    const QString signedCommit = repository.git({"hash-object", "-t", "commit", "-w", ".git/commit.txt"});
    // This moves the current branch to the new commit without touching the index or the files.
    // Both commits have the same tree, so nothing shows up as changed.
    repository.git({"update-ref", "HEAD", signedCommit});
    // Left uncommitted, so that the work tree has a text difference for the converter to be
    // tempted by.
    repository.writeFile("a.txt", "three\n");
    repository.git({"config", "core.fsmonitor", markerScript(repository, "fsmonitor")});
    repository.git({"config", "diff.conv.textconv", markerScript(repository, "textconv")});
    repository.git({"config", "gpg.program", markerScript(repository, "gpg")});
    repository.git({"config", "log.showSignature", "true"});
    QDir().mkpath(repository.filePath(".git/hooks"));
    // The copy keeps the permissions, so the hook is executable. Its text is copied too, so it
    // still leaves hook.ran, whatever its own file is called.
    QVERIFY(
        QFile::copy(markerScript(repository, "hook"), repository.filePath(".git/hooks/post-index-change")));
    // A changed timestamp makes a status that may write the index refresh it.
    ::utime(QFile::encodeName(repository.filePath(".gitattributes")).constData(), nullptr);

    const GitChangeContext context = loadContext(repository.path());
    // These checks of the results matter as much as the last one: if loading failed early, no
    // script would run and the missing markers would mean nothing.
    QVERIFY(!GitChangeSet::loadDocumentEntries(context).isEmpty());
    QVERIFY(!GitChangeSet::listCommits(repository.path()).isEmpty());
    QVERIFY(GitChangeSet::load(repository.path(), GitDiffScope::commit(signedCommit)).isRepository());
    QVERIFY(GitChangeSet::load(repository.path(), GitDiffScope::since(base)).isRepository());
    // The name of each marker tells which script ran, and the failure message lists them.
    const QStringList ran = QDir(repository.filePath(".git")).entryList({"*.ran"});
    QVERIFY2(ran.isEmpty(), qPrintable(ran.join(' ')));
}

// The names run from 0x80 to 0xff, 128 files in all. Each must keep its own bytes and its own
// path, through loading, the side-by-side document and the stored view state.
void TestHostileRepository::namesThatAreNotUtf8StayApart()
{
    ScratchRepository repository;
    repository.writeFile("base.txt", "base\n");
    repository.commitAll("base");
    // Every byte that is not UTF-8 on its own, as a one-byte name.
    const QByteArray root = QFile::encodeName(repository.path());
    QList<QByteArray> names;
    // The counter is an int because the last value is 0xff: an unsigned char would wrap to 0 and
    // the loop would not end.
    for (int byte = 0x80; byte <= 0xff; ++byte)
        names.append(QByteArray(1, char(byte)));
    // The files are removed by their raw bytes, and before the repository is destroyed, also when
    // a check below returns early.
    const auto remove = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink((root + '/' + name).constData());
    });
    for (const QByteArray &name : names) {
        const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        (void)::write(fd, "text\n", 5);
        ::close(fd);
    }
    const GitChangeContext context = loadContext(repository.path());
    QCOMPARE(context.files.size(), names.size());
    const QList<Entry> entries = GitChangeSet::loadDocumentEntries(context);
    QCOMPARE(entries.size(), names.size());
    // A set swallows duplicates, so if two names were decoded to the same path, the set would end
    // up with fewer than 128 members.
    QSet<QString> paths;
    QSet<QByteArray> bytes;
    for (const Entry &entry : entries) {
        paths.insert(entry.file.path);
        bytes.insert(entry.file.repositoryPathBytes());
        QVERIFY2(!entry.isPlaceholder && entry.body.contains("+text\n"), qPrintable(entry.body));
        QCOMPARE(entry.newText, QStringLiteral("text\n"));
    }
    QCOMPARE(bytes, QSet<QByteArray>(names.begin(), names.end()));
    // The paths are the keys of sections, collapsed files, reading places and comments.
    QCOMPARE(paths.size(), names.size());
    // Any entry would do. Only its section may be collapsed; a path shared with another file would
    // collapse that one too.
    const QString one = entries.at(5).file.path;
    const SideBySideDocument document = SideBySideDocument::build(entries, {one}, DiffLayoutMode::unified);
    for (const SideBySideDocument::Section &section : document.sections)
        QCOMPARE(section.isCollapsed, section.file.path == one);
    ChangeSetViewState state;
    state.collapsedPaths = QStringList(paths.begin(), paths.end());
    // The paths must survive the way through JSON. They are compared as sets because a QSet has no
    // fixed order.
    const std::optional<QByteArray> stored = state.toJson();
    QVERIFY(stored);
    const std::optional<ChangeSetViewState> restored = ChangeSetViewState::fromJson(*stored);
    QVERIFY(restored);
    QCOMPARE(QSet<QString>(restored->collapsedPaths.begin(), restored->collapsedPaths.end()), paths);
}

void TestHostileRepository::namesKeepEveryByte_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("committed"); // listed by the branch's diff, or untracked in the status
    QTest::addColumn<QString>("readable");
    // The literal is split because a hex escape takes every hex digit that follows: the "b" of
    // "bom" would become part of "\xbf".
    const QByteArray bom("\xef\xbb\xbf"
                         "bom.txt");
    QTest::newRow("byte-order mark, committed") << bom << true << QStringLiteral("\uFEFFbom.txt");
    QTest::newRow("byte-order mark, untracked") << bom << false << QStringLiteral("\uFEFFbom.txt");
    // The byte 0xe9 is 351 in octal (3 * 64 + 5 * 8 + 1 = 233), and that is how the readable name
    // spells a byte that is not UTF-8.
    QTest::newRow("Latin-1, committed")
        << QByteArray("caf\xe9.txt") << true << QStringLiteral("caf\\351.txt");
    QTest::newRow("Latin-1, untracked")
        << QByteArray("caf\xe9.txt") << false << QStringLiteral("caf\\351.txt");
    // These three bytes are valid UTF-8 for U+EF80, yet the readable name is expected to spell
    // them as octal bytes, unlike the byte-order mark, which stays a character.
    QTest::newRow("private use character, committed")
        << QByteArray("\xee\xbe\x80.txt") << true << QStringLiteral("\\356\\276\\200.txt");
}

// One oddly named file is followed from git's listing to the stored review. The bytes must come
// back exact, the readable form is only for showing, and the path must survive as a key.
void TestHostileRepository::namesKeepEveryByte()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, committed);
    QFETCH(QString, readable);
    ScratchRepository repository;
    repository.writeFile("base.txt", "base\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    // Built from bytes and used with POSIX calls, so that the name reaches the disk exactly as the
    // row gives it.
    const QByteArray path = QFile::encodeName(repository.path()) + '/' + name;
    const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "content\n", 8), 8);
    ::close(fd);
    // On "feature" a commit makes the file part of the branch's changes, with status added; left
    // alone, it is untracked.
    if (committed)
        repository.commitAll("named");

    const GitChangeContext context = loadContext(repository.path());
    QCOMPARE(context.files.size(), 1);
    const GitChangedFile &file = context.files.first();
    QCOMPARE(file.repositoryPathBytes(), name);
    QCOMPARE(Text::readableName(file.path), readable);
    QCOMPARE(file.status, committed ? GitFileStatus::added() : GitFileStatus::untracked());
    const QList<Entry> entries = GitChangeSet::loadDocumentEntries(context);
    QCOMPARE(entries.size(), 1);
    QVERIFY2(!entries.first().isPlaceholder && entries.first().body.contains("+content\n"),
             qPrintable(entries.first().body));
    QCOMPARE(entries.first().newText, QStringLiteral("content\n"));

    // The path keys what is stored of the review: it comes back as it went.
    ChangeSetViewState state;
    // The path is stored in three places, as a list item, as a plain value and as a map key, and
    // the comparison of the whole state covers them all.
    state.collapsedPaths = {file.path};
    state.anchorPath = file.path;
    state.reviewedFingerprints.insert(file.path, QStringLiteral("fingerprint"));
    const std::optional<QByteArray> storedState = state.toJson();
    QVERIFY(storedState);
    QCOMPARE(ChangeSetViewState::fromJson(*storedState), state);
    ReviewComment comment;
    comment.id = QUuid::createUuid();
    comment.filePath = file.path;
    comment.startLine = comment.endLine = 1;
    comment.codeText = QStringLiteral("content");
    comment.body = QStringLiteral("note");
    const std::optional<QByteArray> storedComments = ReviewCommentStore::encode({comment});
    QVERIFY(storedComments);
    QCOMPARE(ReviewCommentStore::decode(*storedComments), QList<ReviewComment>{comment});
}

// Before the first commit HEAD names no commit that could be compared with. The staged file must
// still appear as an added one, not as a placeholder.
void TestHostileRepository::stagedFilesBeforeTheFirstCommit()
{
    ScratchRepository repository;
    repository.writeFile("first.txt", "first\n");
    repository.git({"add", "first.txt"});
    const QList<Entry> entries = GitChangeSet::loadDocumentEntries(loadContext(repository.path()));
    QCOMPARE(entries.size(), 1);
    QVERIFY2(!entries.first().isPlaceholder, qPrintable(entries.first().body));
    QVERIFY(entries.first().body.contains("+first\n"));
    QCOMPARE(entries.first().newText, QStringLiteral("first\n"));
}

// "{root}" stands for the scratch folder. The row opened in a sub-folder expects the repository's
// root in the message, not the folder that was opened.
void TestHostileRepository::repositoryOfAnotherUserIsNamed_data()
{
    QTest::addColumn<QString>("repositoryFolder"); // below the scratch repository; empty: itself
    QTest::addColumn<QString>("openedFolder");     // below the repository
    QTest::addColumn<QString>("shellQuoted");      // the repository's folder as git quotes it for a shell

    QTest::newRow("opened at its root") << ""
                                        << ""
                                        << "{root}";
    QTest::newRow("opened in a sub-folder") << ""
                                            << "src/deep"
                                            << "{root}";
    // A single quote cannot stand inside a single-quoted shell word: the word is closed, an
    // escaped quote follows, and a new one is opened, so "it's" becomes 'it'\''s'.
    QTest::newRow("folder with a space and a quote") << "it's mine"
                                                     << ""
                                                     << "'{root}/it'\\''s mine'";
}

// Git will not read a repository that another user owns unless told to trust it; saying only
// that there is no repository sends the user looking for one that is there.
void TestHostileRepository::repositoryOfAnotherUserIsNamed()
{
    QFETCH(QString, repositoryFolder);
    QFETCH(QString, openedFolder);
    QFETCH(QString, shellQuoted);
    if (::geteuid() != 0)
        QSKIP("making a repository another user owns needs root");
    ScratchRepository scratch;
    QVERIFY(scratch.isValid());
    // git init creates the folder, so the repository sits below the scratch folder; the other rows
    // use the scratch repository itself.
    if (!repositoryFolder.isEmpty())
        QCOMPARE(scratch.run({"init", "-q", repositoryFolder}).exitCode, 0);
    const QString root = scratch.filePath(repositoryFolder);
    QVERIFY(writeFile(root + "/src/deep/file.txt", "text\n"));
    // Numeric ids need no account on the machine. The change covers .git and the files alike, so
    // the owner is no longer the user running the test.
    QCOMPARE(QProcess::execute("chown", {"-R", "12345:12345", root}), 0);

    const QString opened = openedFolder.isEmpty() ? root : root + "/" + openedFolder;
    const GitChangeLoadResult result = GitChangeSet::load(opened, GitDiffScope::branch());
    QVERIFY(!result.isRepository());
    // The text is compared in full because the user is meant to paste the command from it, so the
    // quoting has to be right as well.
    QCOMPARE(result.notRepositoryMessage,
             "Git refuses to read this repository: it belongs to another user. If you trust that user, "
             "run git config --global --add safe.directory "
                 + QString(shellQuoted).replace("{root}", scratch.path()) + " and open the folder again.");
}

void TestHostileRepository::branchInTheMiddleOfAnOperation_data()
{
    QTest::addColumn<bool>("conflicting");         // the branch and main change the same line
    QTest::addColumn<QList<QStringList>>("steps"); // git commands run on the branch "feature"
    QTest::addColumn<QString>("headName");         // what replaces the rebase's record of the branch
    QTest::addColumn<QString>("branch");           // "Detached": a detached label
    QTest::addColumn<QString>("operation");        // empty: none

    // Git runs this on the list of rebase steps in place of an editor. "pick" becomes "edit", so
    // the rebase stops after the commit without a conflict and without waiting for anyone.
    const QString sequenceEditor = QStringLiteral("sequence.editor=sed -i -e s/^pick/edit/");
    QTest::newRow("rebase stopped at a conflict") << true << QList<QStringList>{{"rebase", "main"}} << ""
                                                  << "feature"
                                                  << "rebasing";
    // This backend keeps its state in .git/rebase-apply instead of .git/rebase-merge, so the
    // branch has to be found there too.
    QTest::newRow("rebase with the apply backend")
        << true << QList<QStringList>{{"rebase", "--apply", "main"}} << ""
        << "feature"
        << "rebasing";
    QTest::newRow("interactive rebase stopped to edit")
        << false << QList<QStringList>{{"-c", sequenceEditor, "rebase", "-i", "main"}} << ""
        << "feature"
        << "rebasing";
    // A merge leaves HEAD on the branch, so only the operation differs from the ordinary case.
    QTest::newRow("merge stopped at a conflict") << true << QList<QStringList>{{"merge", "main"}} << ""
                                                 << "feature"
                                                 << "merging";
    QTest::newRow("detached HEAD") << false << QList<QStringList>{{"switch", "--detach"}} << ""
                                   << "Detached"
                                   << "";
    QTest::newRow("rebase of a detached HEAD")
        << true << QList<QStringList>{{"switch", "--detach"}, {"rebase", "main"}} << ""
        << "Detached"
        << "rebasing";
    // The link leads to a file that does name "feature", and still the label must be detached: the
    // record is not to be read through a link.
    QTest::newRow("record of the branch is a link")
        << true << QList<QStringList>{{"rebase", "main"}} << "link"
        << "Detached"
        << "rebasing";
    // Only a name below refs/heads/ is a branch; a tag in the record must not become the key for
    // comments.
    QTest::newRow("record of the branch names no branch")
        << true << QList<QStringList>{{"rebase", "main"}} << "refs/tags/v1"
        << "Detached"
        << "rebasing";
}

// While git rebases a branch it detaches HEAD; the branch's comments and view state are still
// the ones to show, and only the label says that the branch is being rebased.
void TestHostileRepository::branchInTheMiddleOfAnOperation()
{
    QFETCH(bool, conflicting);
    QFETCH(QList<QStringList>, steps);
    QFETCH(QString, headName);
    QFETCH(QString, branch);
    QFETCH(QString, operation);
    ScratchRepository repository;
    QVERIFY(repository.isValid());
    repository.writeFile("shared.txt", "first\n");
    repository.commitAll("first");
    repository.switchBranch("feature");
    repository.writeFile("feature.txt", "feature\n");
    // Both branches then change the single line of shared.txt, which stops the rebase or merge.
    // Otherwise "feature" only adds a file and nothing collides.
    if (conflicting)
        repository.writeFile("shared.txt", "feature\n");
    repository.commitAll("feature");
    repository.switchBranch("main", false);
    repository.writeFile("shared.txt", "main\n");
    repository.commitAll("main");
    repository.switchBranch("feature", false);
    const QTemporaryDir storage;
    QVERIFY(storage.isValid());
    const ReviewComment comment{
        QUuid::createUuid(),    "feature.txt",    ReviewComment::Origin::diff, 1, 1, "feature",
        "Kept while rebasing.", Timestamp(1000.0)};
    // Saved under the name "feature" before git starts the operation, so the load at the end shows
    // whether the same name is still found in the middle of it.
    QVERIFY(ReviewCommentStore(repository.path(), "feature", storage.path()).save({comment}));

    // Stopping at a conflict makes git exit with an error, so the result of a step is not checked
    // here; the operation is compared below instead.
    for (const QStringList &step : std::as_const(steps))
        repository.run(step);
    const QString rebaseRecord = repository.filePath(".git/rebase-merge/head-name");
    if (headName == "link") {
        QVERIFY(writeFile(repository.filePath("elsewhere"), "refs/heads/feature\n"));
        // A link cannot be created where a file already exists, so git's own record goes first.
        QVERIFY(QFile::remove(rebaseRecord));
        QVERIFY(HostileFiles::makeLink(repository.filePath("elsewhere"), rebaseRecord));
    } else if (!headName.isEmpty()) {
        QVERIFY(writeFile(rebaseRecord, headName.toUtf8() + "\n"));
    }

    const GitChangeContext context = loadContext(repository.path());
    // Only the start of a detached label is compared, because the rest varies from run to run.
    if (branch == "Detached")
        QVERIFY2(context.branchName.startsWith("Detached "), qPrintable(context.branchName));
    else
        QCOMPARE(context.branchName, branch);
    // No operation and an empty one count as the same here, since the rows write "none" as an
    // empty string.
    QCOMPARE(context.operation.value_or(QString()), operation);
    // For example "feature (rebasing)". The addition is only in the label; branchName stays
    // "feature", which is what the comments are stored under.
    QCOMPARE(GitChangeSet::branchLabel(context),
             operation.isEmpty() ? context.branchName : context.branchName + " (" + operation + ")");
    // Loaded by what the context reports, not by the names used for saving. A detached label has
    // nothing stored under it, so the comment of "feature" must not turn up there.
    const QList<ReviewComment> attached =
        ReviewCommentStore(context.openedRootURL, context.branchName, storage.path()).load();
    QCOMPARE(attached, branch == "Detached" ? QList<ReviewComment>() : QList<ReviewComment>{comment});
}

void TestHostileRepository::workTreeSetElsewhere_data()
{
    QTest::addColumn<QString>("workTree"); // core.worktree; "{other}" is a folder outside the repository
    QTest::addColumn<QString>("opened");   // below the repository
    QTest::addColumn<bool>("reviewed");    // false: the message names the work tree

    QTest::newRow("another folder") << "{other}"
                                    << "" << false;
    QTest::newRow("another folder, opened in a sub-folder") << "{other}"
                                                            << "src" << false;
    // Git takes a relative work tree from the .git folder: the first ".." is the repository and
    // the second its parent, so this works only if both temporary folders have the same parent.
    QTest::newRow("relative to the git folder, to another folder") << "../../{otherName}"
                                                                   << "" << false;
    QTest::newRow("the repository's own folder, relative to the git folder") << ".."
                                                                             << "" << true;
    QTest::newRow("the repository's own folder, spelt absolute") << "{root}"
                                                                 << "" << true;
}

// With core.worktree set, git works on the files of another folder; a review that silently
// showed nothing would say the branch has no changes.
void TestHostileRepository::workTreeSetElsewhere()
{
    QFETCH(QString, workTree);
    QFETCH(QString, opened);
    QFETCH(bool, reviewed);
    ScratchRepository repository;
    QVERIFY(repository.isValid());
    repository.writeFile("src/file.txt", "first\n");
    repository.commitAll("first");
    // This uncommitted change is the one file that the rows with "reviewed" expect to find.
    repository.writeFile("src/file.txt", "second\n");
    const QTemporaryDir other;
    QVERIFY(other.isValid());
    // Resolved, because the message is compared letter by letter and a temporary folder may be
    // reached through a link.
    const QString otherPath = Paths::standardizedResolved(other.path());
    // The other folder has a file at the same path with different text, so files wrongly taken
    // from there would have something to show.
    QVERIFY(writeFile(otherPath + "/src/file.txt", "elsewhere\n"));
    // replace() changes the string in place, so it works on a copy: the check below still needs
    // the tokens. The closing brace keeps "{other}" from matching inside "{otherName}".
    repository.git({"config", "core.worktree",
                    QString(workTree)
                        .replace("{otherName}", QFileInfo(otherPath).fileName())
                        .replace("{other}", otherPath)
                        .replace("{root}", repository.path())});
    if (workTree.contains("{otherName}")
        && QFileInfo(repository.path()).path() != QFileInfo(otherPath).path())
        QSKIP("the temporary folders are not siblings");

    const GitChangeLoadResult result = GitChangeSet::load(
        opened.isEmpty() ? repository.path() : repository.filePath(opened), GitDiffScope::branch());
    // A work tree that is the repository's own folder, however it is spelt, must be reviewed as if
    // the setting were absent.
    if (reviewed) {
        QVERIFY2(result.isRepository(), qPrintable(result.notRepositoryMessage));
        QCOMPARE(result.repository->files.size(), 1);
        QCOMPARE(result.repository->files.first().repositoryPath, QStringLiteral("src/file.txt"));
        return;
    }
    QVERIFY(!result.isRepository());
    QCOMPARE(result.notRepositoryMessage,
             "Git’s work tree for this repository is " + otherPath
                 + " (set by core.worktree), and Git can’t find the repository from there, so there is "
                   "nothing to review.");
}

// The main function made here starts an application object without a GUI, so the tests need no
// display. The moc output is included below because the class is declared in a source file.
QTEST_GUILESS_MAIN(TestHostileRepository)
#include "tst_hostilerepository.moc"
