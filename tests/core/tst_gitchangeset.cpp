/*
 * Checks how a set of changed files is derived from git. The first tests feed raw bytes to the
 * parsers for name-status, porcelain status and commit log output. The next ones build scratch
 * repositories and check the files, base, branch and commits that loading reports. The last one
 * loads twice, handing the first load's basis to the second, to see when reading the work tree
 * alone is enough. Most results are turned into short strings by the describe overloads, so one
 * comparison covers status, path, old path and order.
 */
#include "changesetfixtures.h"
#include "foundation/text.h"
#include "git/gitchangeset.h"
#include "git/gitchangesetbasis.h"
#include "scratchrepository.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace GitChangeSet;

namespace {

// Forms such as "renamed new ← old" or "unknown(X) p". A rename whose old path is not known has no
// arrow, so its absence can be tested too.
QString describe(const GitFileStatus &status, const QString &path, const std::optional<QString> &oldPath)
{
    QString text = status.name();
    // Only an unknown status shows its raw code; for the others the name says enough.
    if (status.kind == GitFileStatus::Kind::unknown)
        text += QLatin1Char('(') + status.code + QLatin1Char(')');
    // Names read as a reader sees them: bytes that are not UTF-8 as git writes them.
    text += QLatin1Char(' ') + Text::readableName(path);
    if (oldPath)
        text += QStringLiteral(" ← ") + Text::readableName(*oldPath);
    return text;
}

// For parser output, where paths are relative to the repository root.
QStringList describe(const QList<RawGitChange> &changes)
{
    QStringList lines;
    for (const RawGitChange &change : changes)
        lines << describe(change.status, change.repositoryPath, change.oldRepositoryPath);
    return lines;
}

// For loaded change sets, where paths are relative to the opened folder.
QStringList describe(const QList<GitChangedFile> &files)
{
    QStringList lines;
    for (const GitChangedFile &file : files)
        lines << describe(file.status, file.path, file.oldPath);
    return lines;
}

// "short | seconds since the epoch | author | subject", with "-" for an unreadable date.
QStringList describe(const QList<GitCommitSummary> &commits)
{
    QStringList lines;
    for (const GitCommitSummary &commit : commits) {
        // An invalid date has no meaningful number of seconds, so it gets a sign of its own.
        const QString date = commit.authored.isValid() ? QString::number(commit.authored.toSecsSinceEpoch())
                                                       : QStringLiteral("-");
        lines << QStringList{commit.shortSHA, date, commit.author, commit.subject}.join(
            QStringLiteral(" | "));
    }
    return lines;
}

using ChangeSetFixtures::loadContext;

// main: a, b, c, d, h; feature forks from it.
void commitBase(const ScratchRepository &repository)
{
    // The five contents are all different, so git can pair a file only with its own renamed
    // version. One row of the last test writes c.txt's text back and must repeat it exactly.
    repository.writeFile(QStringLiteral("a.txt"), "alpha\n");
    repository.writeFile(QStringLiteral("b.txt"), "bravo\n");
    repository.writeFile(QStringLiteral("c.txt"), "charlie\ncharlie\ncharlie\ncharlie\n");
    repository.writeFile(QStringLiteral("d.txt"), "delta\n");
    repository.writeFile(QStringLiteral("h.txt"), "hotel\n");
    repository.commitAll(QStringLiteral("base"));
}

using Step = std::function<void(const ScratchRepository &)>;

} // namespace

// Needed to keep these types in Qt Test's data columns and fetch them again.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(GitDiffScope)

class TestGitChangeSet : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so the lists and names expected below do not depend on the
    // settings of the machine.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }

    void parseNameStatus_data();
    void parseNameStatus();
    void parsePorcelainStatus_data();
    void parsePorcelainStatus();
    void parseCommitLog_data();
    void parseCommitLog();

    void branchScopeListsEveryKindOfChange();
    void subFolderListsOnlyItsChanges();
    void baseDiscovery_data();
    void baseDiscovery();
    void upstreamIsTriedOnlyOnce();
    void sinceScope();
    void commitScope_data();
    void commitScope();
    void notARepository();
    void unusualPathsComeThroughUnquoted();
    void detachedHead();
    void listCommits();
    void listCommitsReadsAnyMessage();
    void followingLoadReadsTheWorkTreeAloneWhileTheRefsStay_data();
    void followingLoadReadsTheWorkTreeAloneWhileTheRefsStay();
};

// The format is a status code, a zero byte, a path and another zero byte. Renames and copies have
// two paths, the old one first. Lengths are passed explicitly, because the zero bytes inside the
// literals would otherwise end them.
void TestGitChangeSet::parseNameStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every letter") << QByteArray("A\0a\0M\0m\0D\0d\0T\0t\0U\0u\0", 20)
                                  << QStringList{"added a", "modified m", "deleted d", "typeChanged t",
                                                 "conflicted u"};
    // The number after R or C is git's similarity score; it selects the two-path form but is not
    // kept in the status.
    QTest::newRow("rename with score 100") << QByteArray("R100\0old name.txt\0new name.txt\0", 31)
                                           << QStringList{"renamed new name.txt ← old name.txt"};
    QTest::newRow("copy") << QByteArray("C075\0from\0to\0M\0x\0", 18)
                          << QStringList{"copied to ← from", "modified x"};
    // An unknown letter is kept with its code, so the file still appears in the list.
    QTest::newRow("unexpected code") << QByteArray("X\0p\0", 4) << QStringList{"unknown(X) p"};
    // The rename has an old path but no new one, so it is dropped while the complete record before
    // it remains.
    QTest::newRow("truncated rename") << QByteArray("M\0a\0R100\0only\0", 15) << QStringList{"modified a"};
    QTest::newRow("truncated path") << QByteArray("M\0", 2) << QStringList{};
    // The bytes are expected back unchanged: names in zero-terminated output are not quoted, so
    // nothing may be unescaped.
    QTest::newRow("unusual paths") << QByteArray(
        "M\0tab\there\0A\0quote\"d 'x'.txt\0A\0\xc3\xbcn/\xe6\x97\xa5.txt\0",
        43) << QStringList{"modified tab\there", "added quote\"d 'x'.txt", "added ün/日.txt"};
    // Names are bytes: every byte is kept, also where it is not UTF-8 or is a byte-order mark.
    QTest::newRow("byte that is not UTF-8 kept") << QByteArray("M\0a\xff"
                                                               "b\0",
                                                               6)
                                                 << QStringList{"modified a\\377b"};
    // The literal is split before "bom" because b is a hexadecimal digit and would be read as part
    // of the escape before it. "old" needs no split, since o is not one.
    QTest::newRow("leading byte-order mark kept")
        << QByteArray("A\0\xef\xbb\xbf"
                      "bom.txt\0R100\0\xef\xbb\xbfold\0new\0",
                      29)
        << QStringList{"added \uFEFFbom.txt", "renamed new ← \uFEFFold"};
    // The sequence lacks its third byte. The readable form shows each stray byte in octal: 0xe6 is
    // 346 and 0x97 is 227.
    QTest::newRow("truncated sequence kept")
        << QByteArray("A\0\xe6\x97.txt\0", 9) << QStringList{"added \\346\\227.txt"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestGitChangeSet::parseNameStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    // The readable form is compared, so a wrong status, path or order shows up directly in the
    // failure text.
    QCOMPARE(describe(GitChangeSet::parseNameStatus(output)), expected);
}

// Each record is a pair of letters for index and work tree, a space and a name, ended by a zero
// byte. In a rename the new name comes first and the old one follows as a piece of its own, the
// reverse of the name-status order.
void TestGitChangeSet::parsePorcelainStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    const auto bytes = [](const char *text, int size) { return QByteArray(text, size); };
    QTest::newRow("untracked") << bytes("?? new file.txt\0", 16) << QStringList{"untracked new file.txt"};
    // Two letters become one status. A change on either side counts as modified, "added" outweighs
    // a later edit (AM), and a deletion in the work tree outweighs a staged edit (MD).
    QTest::newRow("work tree and index") << bytes(" M a\0M  b\0AM c\0MD d\0", 20)
                                         << QStringList{"modified a", "modified b", "added c", "deleted d"};
    // A U on either side means an unmerged file, so the A in "AU" does not make it an added one.
    QTest::newRow("conflicts") << bytes("UU u\0AU v\0", 10) << QStringList{"conflicted u", "conflicted v"};
    QTest::newRow("rename takes the next piece")
        << bytes("R  new\0old\0 M x\0", 17) << QStringList{"renamed new ← old", "modified x"};
    QTest::newRow("copy") << bytes("C  to\0from\0", 11) << QStringList{"copied to ← from"};
    // The old name is missing, yet the file itself is known, so the entry stays without one. A
    // truncated rename in name-status output is dropped instead, since there the new name is the
    // one missing.
    QTest::newRow("rename at the end") << bytes("RM new\0", 7) << QStringList{"renamed new"};
    QTest::newRow("type change") << bytes(" T link\0", 8) << QStringList{"typeChanged link"};
    // Both letters are kept for a pair that has no status of its own.
    QTest::newRow("unexpected pair") << bytes("!! ignored\0", 11) << QStringList{"unknown(!!) ignored"};
    // "ab" is too short for a record and " M " has no name. Neither may stop the reading of the
    // record after them.
    QTest::newRow("short pieces skipped") << bytes("ab\0 M \0?? x\0", 12) << QStringList{"untracked x"};
    QTest::newRow("names keep every byte") << bytes("?? \xef\xbb\xbf"
                                                    "bom\0R  \xfe\0\xef\xbb\xbf"
                                                    "old\0",
                                                    22)
                                           << QStringList{"untracked \uFEFFbom", "renamed \\376 ← \uFEFFold"};
    // Git writes an ASCII pair and a space; in output it did not write, a character there is never
    // cut in half between the pair and the name: the name keeps the bytes after the third.
    QTest::newRow("four-byte character where the space belongs")
        << bytes("AB\xf0\x9f\x98\x80x\0", 8) << QStringList{"added \\237\\230\\200x"};
    // The pair is the bytes A and 0xf0, and the third byte is skipped. The name starts at the
    // fourth byte, 0x98, shown as \230.
    QTest::newRow("four-byte character in the pair")
        << bytes("A\xf0\x9f\x98\x80 x\0", 8) << QStringList{"added \\230\\200 x"};
    QTest::newRow("two-byte character where the space belongs")
        << bytes("?\xc3\xa9name\0", 8) << QStringList{"unknown(?\uFFFD) name"};
    // The pair is M and 0xe6, the skipped byte is 0x97, and the name keeps 0xa5, which is 245 in
    // octal. The M alone still decides the status.
    QTest::newRow("three-byte character across the pair and the space")
        << bytes("M\xe6\x97\xa5x\0", 6) << QStringList{"modified \\245x"};
    // The ordinary case beside the ones above: with a proper pair and space, the cut falls exactly
    // before the first character.
    QTest::newRow("characters in the name stay whole")
        << bytes("?? \xf0\x9f\x98\x80\xe6\x97\xa5\0", 11) << QStringList{"untracked \U0001F600日"};
}

void TestGitChangeSet::parsePorcelainStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(GitChangeSet::parsePorcelainStatus(output)), expected);
}

// Mixes committed, staged, unstaged and untracked changes in one branch. Each file must appear
// once, with the status it has between the base and the work tree.
void TestGitChangeSet::branchScopeListsEveryKindOfChange()
{
    ScratchRepository repository;
    commitBase(repository);
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "alpha 2\n");
    repository.removeFile(QStringLiteral("b.txt"));
    // Committed without an edit, so git pairs it as an exact rename.
    repository.git({QStringLiteral("mv"), QStringLiteral("c.txt"), QStringLiteral("C-renamed.txt")});
    repository.writeFile(QStringLiteral("e.txt"), "echo\n");
    repository.commitAll(QStringLiteral("feature work"));
    // Added on the branch, then modified again: listed once, as the work tree sees it.
    repository.writeFile(QStringLiteral("e.txt"), "echo 2\n");
    repository.writeFile(QStringLiteral("f.txt"), "foxtrot\n");
    // Staged only, which makes it added; g.txt below is never staged and stays untracked.
    repository.git({QStringLiteral("add"), QStringLiteral("f.txt")});
    // The folder is new as well. The file inside it must be listed, not the folder.
    repository.writeFile(QStringLiteral("g dir/g.txt"), "golf\n");
    repository.writeFile(QStringLiteral("d.txt"), "delta 2\n");
    // The file is removed first so that a link can take its name, which makes it a type change
    // rather than a deletion.
    repository.removeFile(QStringLiteral("h.txt"));
    QVERIFY(QFile::link(QStringLiteral("a.txt"), repository.filePath(QStringLiteral("h.txt"))));

    const GitChangeContext context = loadContext(repository.path());
    // The order ignores case: C-renamed.txt stands between b.txt and d.txt, where a comparison of
    // bytes would put it before a.txt.
    QCOMPARE(
        describe(context.files),
        (QStringList{"modified a.txt", "deleted b.txt", "renamed C-renamed.txt ← c.txt", "modified d.txt",
                     "modified e.txt", "added f.txt", "untracked g dir/g.txt", "typeChanged h.txt"}));
    QCOMPARE(context.repositoryRootURL, repository.path());
    QCOMPARE(context.openedRootURL, repository.path());
    QCOMPARE(context.branchName, QStringLiteral("feature"));
    QCOMPARE(context.baseRef, QStringLiteral("main"));
    // The branch has no upstream configured, so the field is empty rather than repeating the base.
    QCOMPARE(context.upstreamRef, std::nullopt);
    QCOMPARE(context.scope, GitDiffScope::branch());
    QCOMPARE(context.commitSummary, std::nullopt);
    // Index 6 relies on the order checked above.
    const GitChangedFile &untracked = context.files.at(6);
    // The repository path is relative to the root, and the url is the full path of the same file.
    QCOMPARE(untracked.repositoryPath, QStringLiteral("g dir/g.txt"));
    QCOMPARE(untracked.url, repository.filePath(QStringLiteral("g dir/g.txt")));
}

// Moves one file into the opened folder, one within it and one out of it, then compares the view
// from the folder with the view from the root.
void TestGitChangeSet::subFolderListsOnlyItsChanges()
{
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("outside/x.txt"), "x x x x x x\n");
    repository.writeFile(QStringLiteral("outside/z.txt"), "z\n");
    repository.writeFile(QStringLiteral("sub/y.txt"), "y y y y y y\n");
    repository.writeFile(QStringLiteral("sub/w.txt"), "w w w w w w\n");
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    repository.git({QStringLiteral("mv"), QStringLiteral("outside/x.txt"), QStringLiteral("sub/x.txt")});
    repository.git({QStringLiteral("mv"), QStringLiteral("sub/y.txt"), QStringLiteral("sub/y2.txt")});
    // Moved out of the opened folder, so it is missing from that view and counted only in the view
    // of the whole repository.
    repository.git({QStringLiteral("mv"), QStringLiteral("sub/w.txt"), QStringLiteral("outside/w.txt")});
    repository.commitAll(QStringLiteral("moves"));
    repository.writeFile(QStringLiteral("outside/z.txt"), "z 2\n");
    repository.writeFile(QStringLiteral("sub/new.txt"), "new\n");

    // Paths are relative to sub here. x.txt is still a rename but shows no old path, because its
    // source lies outside the folder; y2.txt keeps its source, also relative to sub.
    const GitChangeContext context = loadContext(repository.filePath(QStringLiteral("sub")));
    QCOMPARE(describe(context.files),
             (QStringList{"untracked new.txt", "renamed x.txt", "renamed y2.txt ← y.txt"}));
    QCOMPARE(context.files.at(1).repositoryPath, QStringLiteral("sub/x.txt"));
    QCOMPARE(context.openedRootURL, repository.filePath(QStringLiteral("sub")));
    QCOMPARE(context.repositoryRootURL, repository.path());

    // At the root, paths are repository paths.
    const GitChangeContext whole = loadContext(repository.path());
    for (const GitChangedFile &file : whole.files)
        QCOMPARE(file.path, file.repositoryPath);
    // The three renames, the edited outside/z.txt and the untracked sub/new.txt.
    QCOMPARE(whole.files.size(), 5);
}

void TestGitChangeSet::baseDiscovery_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<std::optional<QString>>("expectedBase");
    QTest::newRow("main without a remote")
        << QStringLiteral("main") << std::optional<QString>(QStringLiteral("main"));
    // A main branch exists here too, so this row shows that origin/HEAD is preferred, and that it
    // is reported by the branch it points to.
    QTest::newRow("origin/HEAD first")
        << QStringLiteral("origin-head") << std::optional<QString>(QStringLiteral("origin/develop"));
    // main exists but shares no commit with the current branch, so there is no point to compare
    // from and the search goes on to develop.
    QTest::newRow("unrelated candidate skipped")
        << QStringLiteral("unrelated") << std::optional<QString>(QStringLiteral("develop"));
    // No usual base branch exists in this setup, which leaves the branch's own upstream.
    QTest::newRow("upstream last") << QStringLiteral("upstream")
                                   << std::optional<QString>(QStringLiteral("origin/work"));
    QTest::newRow("no base at all") << QStringLiteral("none") << std::optional<QString>();
}

// Each setup creates only the refs its row is about; the check on the resulting files is shared.
void TestGitChangeSet::baseDiscovery()
{
    QFETCH(QString, setup);
    QFETCH(std::optional<QString>, expectedBase);
    const bool onMain = setup == QLatin1String("main") || setup == QLatin1String("origin-head");
    // Outside the two setups with a main branch the repository starts on "work", so that no usual
    // base name exists by accident.
    ScratchRepository repository(onMain ? QStringLiteral("main") : QStringLiteral("work"));
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    const QString first = repository.commitAll(QStringLiteral("first"));
    if (setup == QLatin1String("origin-head")) {
        // The remote branch is made by writing its ref directly, so no remote repository is
        // needed.
        repository.git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/develop"), first});
        repository.git({QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD"),
                        QStringLiteral("refs/remotes/origin/develop")});
    } else if (setup == QLatin1String("unrelated")) {
        repository.git({QStringLiteral("branch"), QStringLiteral("develop")});
        // An orphan branch starts without a parent, which gives main a history separate from
        // develop and work.
        repository.git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("--orphan"),
                        QStringLiteral("main")});
        repository.commitAll(QStringLiteral("unrelated history"));
        repository.switchBranch(QStringLiteral("work"), false);
    } else if (setup == QLatin1String("upstream")) {
        // Git accepts origin/work as an upstream only if a configured remote covers that ref. The
        // address is never contacted, as nothing here fetches.
        repository.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                        QStringLiteral("/nonexistent")});
        repository.git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/work"), first});
        repository.git({QStringLiteral("branch"), QStringLiteral("--quiet"),
                        QStringLiteral("--set-upstream-to=origin/work")});
    }
    // In the other setups the second commit goes onto "work" itself, one commit ahead of the refs
    // made above.
    if (onMain)
        repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("b.txt"), "b\n");
    // Whether b.txt is listed depends on the base: with one it is part of the difference, without
    // one it is already in HEAD and has no change to show.
    repository.commitAll(QStringLiteral("second"));
    repository.writeFile(QStringLiteral("untracked.txt"), "u\n");

    const GitChangeContext context = loadContext(repository.path());
    QCOMPARE(context.baseRef, expectedBase);
    // Checked only for the setup that configures an upstream.
    if (setup == QLatin1String("upstream"))
        QCOMPARE(context.upstreamRef, QStringLiteral("origin/work"));
    // Without a base only the work tree's changes are listed.
    const QStringList expectedFiles = expectedBase ? QStringList{"added b.txt", "untracked untracked.txt"}
                                                   : QStringList{"untracked untracked.txt"};
    QCOMPARE(describe(context.files), expectedFiles);
}

// Counts processes to show that an upstream which is already a candidate is not tried again.
void TestGitChangeSet::upstreamIsTriedOnlyOnce()
{
    ScratchRepository repository(QStringLiteral("work"));
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    repository.commitAll(QStringLiteral("first"));
    // No candidate resolves, so each one costs exactly one process.
    quint64 before = startedProcessCount();
    QCOMPARE(discoverBase(repository.path(), std::nullopt), std::nullopt);
    // The cost of trying every fixed candidate, used as the measure for the two calls below.
    const quint64 withoutUpstream = startedProcessCount() - before;
    before = startedProcessCount();
    // origin/main is among the candidates already, so naming it as upstream must cost nothing
    // extra.
    QCOMPARE(discoverBase(repository.path(), QStringLiteral("origin/main")), std::nullopt);
    QCOMPARE(startedProcessCount() - before, withoutUpstream);
    before = startedProcessCount();
    QCOMPARE(discoverBase(repository.path(), QStringLiteral("origin/other")), std::nullopt);
    // origin/other is no fixed candidate, so it takes one more process, also without a result.
    QCOMPARE(startedProcessCount() - before, withoutUpstream + 1);
}

// Three commits and one uncommitted edit, seen from the first commit. Everything after it belongs
// to the scope, committed or not.
void TestGitChangeSet::sinceScope()
{
    ScratchRepository repository;
    commitBase(repository);
    repository.writeFile(QStringLiteral("a.txt"), "alpha 2\n");
    repository.commitAll(QStringLiteral("second"));
    repository.writeFile(QStringLiteral("b.txt"), "bravo 2\n");
    repository.writeFile(QStringLiteral("new.txt"), "new\n");
    // A file named like the revision must not make git refuse it.
    repository.writeFile(QStringLiteral("HEAD~1"), "confusing\n");
    repository.git({QStringLiteral("add"), QStringLiteral("HEAD~1")});
    repository.commitAll(QStringLiteral("third"));
    // b.txt is changed in the third commit and again in the work tree, and must still be listed
    // once.
    repository.writeFile(QStringLiteral("b.txt"), "bravo 3\n");

    const GitChangeContext context =
        loadContext(repository.path(), GitDiffScope::since(QStringLiteral("HEAD~2")));
    QCOMPARE(describe(context.files),
             (QStringList{"modified a.txt", "modified b.txt", "added HEAD~1", "added new.txt"}));
    // The revision is kept as it was given, not replaced by the hash it stands for.
    QCOMPARE(context.baseRef, QStringLiteral("HEAD~2"));
    QCOMPARE(context.scope, GitDiffScope::since(QStringLiteral("HEAD~2")));

    QCOMPARE(GitChangeSet::load(repository.path(), GitDiffScope::since(QStringLiteral("nope"))),
             GitChangeLoadResult::notRepository(QStringLiteral("Unknown base ref: nope")));
    // A text that looks like an option has to be handled as a revision. Taken as an option of git
    // diff, it would redirect the output into a file named x.
    QCOMPARE(GitChangeSet::load(repository.path(), GitDiffScope::since(QStringLiteral("--output=x"))),
             GitChangeLoadResult::notRepository(QStringLiteral("Unknown base ref: --output=x")));
    // The error text alone would not reveal a file written on the way, so its absence is checked
    // as well.
    QVERIFY(!QFile::exists(repository.filePath(QStringLiteral("x"))));
}

// One row for each kind of parent: none, one, and two.
void TestGitChangeSet::commitScope_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::newRow("root commit") << QStringLiteral("root") << QStringList{"added a.txt", "added b.txt"};
    QTest::newRow("ordinary commit") << QStringLiteral("second")
                                     << QStringList{"modified a.txt", "added c.txt"};
    // d.txt came from main, the first parent, so it is no change here. Only what the merge brought
    // in from side is listed.
    QTest::newRow("merge commit against its first parent")
        << QStringLiteral("merge") << QStringList{"added side.txt"};
}

// Builds a small history with a merge, then loads the commit the row names.
void TestGitChangeSet::commitScope()
{
    QFETCH(QString, which);
    QFETCH(QStringList, expectedFiles);
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    repository.writeFile(QStringLiteral("b.txt"), "b\n");
    const QString root = repository.commitAll(QStringLiteral("root"));
    repository.writeFile(QStringLiteral("a.txt"), "a 2\n");
    repository.writeFile(QStringLiteral("c.txt"), "c\n");
    const QString second = repository.commitAll(QStringLiteral("second"));
    repository.switchBranch(QStringLiteral("side"));
    repository.writeFile(QStringLiteral("side.txt"), "side\n");
    repository.commitAll(QStringLiteral("on side"));
    // The second argument is false because main exists already and must not be created.
    repository.switchBranch(QStringLiteral("main"), false);
    // Gives main a commit of its own, so that the two parents of the merge really differ.
    repository.writeFile(QStringLiteral("d.txt"), "d\n");
    const QString mainTip = repository.commitAll(QStringLiteral("on main"));
    // --no-ff asks for a merge commit in every case, and -m keeps git from opening an editor for
    // the message.
    repository.git({QStringLiteral("merge"), QStringLiteral("--quiet"), QStringLiteral("--no-ff"),
                    QStringLiteral("-m"), QStringLiteral("merge side"), QStringLiteral("side")});
    const QString merge = repository.revParse();
    // Present during every row, so each expected list also shows that the work tree stays out of a
    // commit scope.
    repository.writeFile(QStringLiteral("uncommitted.txt"), "not part of any commit\n");

    const QString full = which == QLatin1String("root")     ? root
                         : which == QLatin1String("second") ? second
                                                            : merge;
    // A root commit is compared with git's empty tree, which makes all its files additions. For
    // the merge the base is the tip of main before merging.
    const QString expectedParent = which == QLatin1String("root")     ? emptyTreeHash
                                   : which == QLatin1String("second") ? root
                                                                      : mainTip;
    // Given abbreviated, recorded in full.
    const GitChangeContext context = loadContext(repository.path(), GitDiffScope::commit(full.left(9)));
    QCOMPARE(describe(context.files), expectedFiles);
    QCOMPARE(context.scope, GitDiffScope::commit(full));
    QCOMPARE(context.baseRef, expectedParent);
    const QString shortSha = repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), full});
    // The subjects of the first two commits equal the row's key, so only the merge needs its own
    // text.
    const QString subject = which == QLatin1String("merge") ? QStringLiteral("merge side") : which;
    // Two spaces separate the abbreviated hash from the subject.
    QCOMPARE(context.commitSummary, shortSha + QStringLiteral("  ") + subject);

    QCOMPARE(GitChangeSet::load(repository.path(), GitDiffScope::commit(QStringLiteral("nope"))),
             GitChangeLoadResult::notRepository(QStringLiteral("Unknown commit: nope")));
}

void TestGitChangeSet::notARepository()
{
    QTemporaryDir outside;
    QCOMPARE(GitChangeSet::load(outside.path(), GitDiffScope::branch()),
             GitChangeLoadResult::notRepository(QStringLiteral("No Git repository found.")));
    // Listing commits has no error value: outside a repository the list is simply empty.
    QCOMPARE(GitChangeSet::listCommits(outside.path()), QList<GitCommitSummary>());
}

// Git quotes such names in its ordinary output. The loaded paths must equal the names the files
// were created with, committed or untracked.
void TestGitChangeSet::unusualPathsComeThroughUnquoted()
{
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("seed.txt"), "seed\n");
    repository.commitAll(QStringLiteral("seed"));
    repository.switchBranch(QStringLiteral("feature"));
    const QStringList committed{QStringLiteral("with space.txt"), QStringLiteral("tab\there.txt"),
                                QStringLiteral("quote\"d 'x'.txt"), QStringLiteral("ünï/日本.txt"),
                                QStringLiteral("Readme.md")};
    for (const QString &path : committed)
        repository.writeFile(path, path.toUtf8() + '\n');
    repository.commitAll(QStringLiteral("odd names"));
    // Differs from the committed Readme.md in case alone, so the test needs a file system that
    // keeps the two apart.
    repository.writeFile(QStringLiteral("README.md"), "differs only in case\n");
    repository.writeFile(QStringLiteral("back\\slash.txt"), "untracked\n");

    const GitChangeContext context = loadContext(repository.path());
    QStringList paths;
    for (const GitChangedFile &file : context.files)
        paths << file.path;
    // Both spellings are listed; their relative order is not defined.
    QCOMPARE(paths.size(), 7);
    QVERIFY(paths.indexOf(QStringLiteral("Readme.md")) >= 0);
    QVERIFY(paths.indexOf(QStringLiteral("README.md")) >= 0);
    // The comparison is case-sensitive, so each call removes one spelling. Going from seven paths
    // to five shows that each was listed exactly once.
    paths.removeAll(QStringLiteral("Readme.md"));
    paths.removeAll(QStringLiteral("README.md"));
    QCOMPARE(paths.size(), 5);
    // The first four names; the fifth, Readme.md, has been checked and removed above.
    for (const QString &path : committed.mid(0, 4))
        QVERIFY2(paths.contains(path), qPrintable(path));
    QVERIFY(paths.contains(QStringLiteral("back\\slash.txt")));
}

void TestGitChangeSet::detachedHead()
{
    ScratchRepository repository;
    commitBase(repository);
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "alpha 2\n");
    const QString tip = repository.commitAll(QStringLiteral("change"));
    // --detach keeps the same commit checked out, so only the branch name is lost.
    repository.git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("--detach")});

    const GitChangeContext context = loadContext(repository.path());
    // With no branch to name, the label is built from the abbreviated hash of the commit.
    QCOMPARE(context.branchName,
             QStringLiteral("Detached ")
                 + repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), tip}));
    // The base is still found, since it depends on the commit's history and not on being on a
    // branch.
    QCOMPARE(context.baseRef, QStringLiteral("main"));
    QCOMPARE(describe(context.files), QStringList{"modified a.txt"});
}

// A record has six fields in a fixed order: full hash, short hash, seconds since the epoch,
// author, address and subject.
void TestGitChangeSet::parseCommitLog_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    // One record as `log -z` writes it: every field, the last one too, ends in NUL.
    const auto record = [](const QList<QByteArray> &fields) {
        // The zero byte is added after each field, so a record ends like any other field and
        // records can simply be joined.
        QByteArray bytes;
        for (const QByteArray &field : fields)
            bytes += field + '\0';
        return bytes;
    };
    // Forty digits are the length of a SHA-1 hash; the row with 64 covers SHA-256.
    const QByteArray a(40, 'a');
    const QByteArray b(40, 'b');
    const QByteArray date = "1700000000";
    QTest::newRow("two commits") << record({a, "aaaaaaa", date, "Ann", "ann@x", "First"})
                                        + record({b, "bbbbbbb", "1700000060", "Bo", "bo@x", "Second"})
                                 << QStringList{"aaaaaaa | 1700000000 | Ann | First",
                                                "bbbbbbb | 1700000060 | Bo | Second"};
    // The zero byte alone separates fields. Control characters that might serve as separators
    // elsewhere, such as 0x1f and 0x1e, are ordinary content here.
    QTest::newRow("tabs, separators and line ends stay in the subject")
        << record({a, "aaaaaaa", date, "Ann", "ann@x", "tab\there\x1fsep\x1e\r\nrs"})
        << QStringList{"aaaaaaa | 1700000000 | Ann | tab\there\x1fsep\x1e\r\nrs"};
    // Only the single stray bytes are replaced: 0xe9 before the space becomes U+FFFD, while the
    // valid pair 0xc3 0xa9 is still read as é.
    QTest::newRow("bytes that are not UTF-8 are replaced, the rest kept")
        << record({a, "aaaaaaa", date, "J\xf6rg", "j@x", "caf\xe9 \xc3\xa9t\xc3\xa9"})
        << QStringList{QStringLiteral("aaaaaaa | 1700000000 | J\uFFFDrg | caf\uFFFD \u00E9t\u00E9")};
    QTest::newRow("empty author name: the address")
        << record({a, "aaaaaaa", date, "", "nobody@example.com", "Anonymous"})
        << QStringList{"aaaaaaa | 1700000000 | nobody@example.com | Anonymous"};
    // With no address either, the author stays empty and the commit is still listed.
    QTest::newRow("empty author and address")
        << record({a, "aaaaaaa", date, "", "", "Nobody"}) << QStringList{"aaaaaaa | 1700000000 |  | Nobody"};
    QTest::newRow("empty subject") << record({a, "aaaaaaa", date, "Ann", "ann@x", ""})
                                   << QStringList{"aaaaaaa | 1700000000 | Ann | "};
    // The commit is kept although its date cannot be read; the invalid date shows as "-".
    QTest::newRow("unreadable date") << record({a, "aaaaaaa", "", "Ann", "ann@x", "Undated"})
                                     << QStringList{"aaaaaaa | - | Ann | Undated"};
    QTest::newRow("SHA-256 hash") << record({QByteArray(64, 'c'), "ccccccc", date, "C", "c@x", "Long"})
                                  << QStringList{"ccccccc | 1700000000 | C | Long"};
    // The second record stops after three of its six fields. The complete one before it must not
    // be lost.
    QTest::newRow("unfinished last record is skipped")
        << record({a, "aaaaaaa", date, "Ann", "ann@x", "Whole"}) + record({b, "bbbbbbb", date})
        << QStringList{"aaaaaaa | 1700000000 | Ann | Whole"};
    // The first field decides whether a record counts. The bad one is skipped as a whole, so the
    // next is read from its own beginning.
    QTest::newRow("record without a full hash is skipped")
        << record({"not-a-hash", "x", date, "X", "x@x", "Skipped"})
               + record({b, "bbbbbbb", "1700000060", "Bo", "bo@x", "Kept"})
        << QStringList{"bbbbbbb | 1700000060 | Bo | Kept"};
    // All forty characters are hexadecimal digits, yet git writes hashes in lower case, so this is
    // not accepted as one.
    QTest::newRow("upper-case hash is not git's")
        << record({a.toUpper(), "AAAAAAA", date, "A", "a@x", "Upper"}) << QStringList();
    // chopped(1) removes the final zero byte alone. All six fields are there, so the commit
    // counts, unlike the unfinished record above.
    QTest::newRow("last record without its end")
        << record({a, "aaaaaaa", date, "Ann", "ann@x", "End"}).chopped(1)
        << QStringList{"aaaaaaa | 1700000000 | Ann | End"};
    QTest::newRow("empty output") << QByteArray() << QStringList();
}

void TestGitChangeSet::parseCommitLog()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    // The parser gets bytes and never runs git, so rows can hold output that git itself would
    // hardly write.
    const QList<GitCommitSummary> commits = GitChangeSet::parseCommitLog(output);
    QCOMPARE(describe(commits), expected);
}

// Lists the commits a branch has beyond its base, newest first, and then those of a history
// without any base.
void TestGitChangeSet::listCommits()
{
    ScratchRepository repository;
    commitBase(repository);
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "1\n");
    const QString first = repository.commitAll(QStringLiteral("first on feature"));
    repository.writeFile(QStringLiteral("a.txt"), "2\n");
    // The subject holds control characters that a parser splitting on 0x1f would cut apart.
    const QString second = repository.commitAll(QStringLiteral("sub\x1fject\x1fwith separators"));

    const QList<GitCommitSummary> commits = GitChangeSet::listCommits(repository.filePath(QString()));
    // The commit made by commitBase is on main too, so it is not part of the branch's list.
    QCOMPARE(commits.size(), 2);
    QCOMPARE(commits.at(0).sha, second);
    QCOMPARE(commits.at(0).subject, QStringLiteral("sub\x1fject\x1fwith separators"));
    QCOMPARE(commits.at(1).sha, first);
    QCOMPARE(commits.at(1).shortSHA,
             repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), first}));
    QCOMPARE(commits.at(1).subject, QStringLiteral("first on feature"));

    // Without a base, the whole history of HEAD.
    repository.git({QStringLiteral("branch"), QStringLiteral("--quiet"), QStringLiteral("-m"),
                    QStringLiteral("main"), QStringLiteral("old-main")});
    // After the renaming no base is found, so the shared first commit is listed with the other
    // two.
    QCOMPARE(GitChangeSet::listCommits(repository.path()).size(), 3);
}

void TestGitChangeSet::listCommitsReadsAnyMessage()
{
    ScratchRepository repository;
    commitBase(repository);
    repository.switchBranch(QStringLiteral("feature"));
    // Git's subject is the whole first paragraph with its line ends turned into spaces; the body
    // after the blank line is left out.
    repository.commitAll(QStringLiteral("Two lines\nof subject\n\nThe body\nis not read."));
    repository.commitAll(QStringLiteral("A\ttab"));
    // git itself refuses an empty author name and bytes that are not UTF-8 in a message it
    // writes; other tools write them, so the commit is made by hand.
    const QByteArray object =
        "tree " + repository.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}).toUtf8()
        + "\nparent " + repository.revParse().toUtf8()
        + "\nauthor  <nobody@example.com> 1700000000 +0000"
          "\ncommitter  <nobody@example.com> 1700000000 +0000"
          "\n\nCaf\xe9 \x1f in Latin-1\n\nBody\n";
    // The file is placed inside .git so that it never appears as a change in the work tree.
    QVERIFY(repository.writeFile(QStringLiteral(".git/handmade"), object));
    // -w stores the object and prints its hash. --literally skips git's check of the format, which
    // might refuse this commit.
    const QString handmade = repository.git(
        {QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("commit"), QStringLiteral("-w"),
         QStringLiteral("--literally"), repository.filePath(QStringLiteral(".git/handmade"))});
    // Moves the current branch to the handmade commit, whose tree equals its parent's, so index
    // and work tree still match.
    repository.git({QStringLiteral("update-ref"), QStringLiteral("HEAD"), handmade});

    const QList<GitCommitSummary> commits = GitChangeSet::listCommits(repository.path());
    QCOMPARE(commits.size(), 3);
    QCOMPARE(commits.at(0).sha, handmade);
    // The byte 0xe9 is not UTF-8 here and becomes U+FFFD, while the control character 0x1f stays
    // in the subject.
    QCOMPARE(commits.at(0).subject, QStringLiteral("Caf\uFFFD \x1f in Latin-1"));
    // The author's name is empty, so the address stands in for it.
    QCOMPARE(commits.at(0).author, QStringLiteral("nobody@example.com"));
    QCOMPARE(commits.at(0).authored, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    QCOMPARE(commits.at(1).subject, QStringLiteral("A\ttab"));
    QCOMPARE(commits.at(2).subject, QStringLiteral("Two lines of subject"));
    QCOMPARE(commits.at(2).author, QStringLiteral("Scratch Author"));
    QCOMPARE(commits.at(2).authored, QDateTime(QDate(2024, 1, 1), QTime(12, 2), Qt::UTC)); // its second
}

void TestGitChangeSet::followingLoadReadsTheWorkTreeAloneWhileTheRefsStay_data()
{
    // prepare runs before the first load and step between the two, so the difference between the
    // loads is exactly what step does.
    QTest::addColumn<Step>("prepare");
    QTest::addColumn<Step>("step");
    QTest::addColumn<GitDiffScope>("scope");
    QTest::addColumn<QString>("opened");
    // True when the second load is expected to reuse the first one's basis and read only the work
    // tree.
    QTest::addColumn<bool>("workTreeOnly");
    QTest::addColumn<QString>("gone"); // a path the step takes out of the change set

    const Step nothing = [](const ScratchRepository &) {};
    // The lambdas capture their arguments by copy, because the steps run later, when the data
    // function has returned.
    const auto write = [](const QString &path, const QByteArray &text) {
        return Step([path, text](const ScratchRepository &r) { r.writeFile(path, text); });
    };
    const auto git = [](const QStringList &arguments) {
        return Step([arguments](const ScratchRepository &r) { r.git(arguments); });
    };
    const GitDiffScope branch = GitDiffScope::branch();
    QTest::newRow("nothing changed") << nothing << nothing << branch << "" << true << "";
    QTest::newRow("an edit") << nothing << write("b.txt", "bravo edited\n") << branch << "" << true << "";
    // The text equals the one written by commitBase, so the second load finds no difference and
    // has to drop the file.
    QTest::newRow("a file changed back to its committed content")
        << write("c.txt", "changed\n") << write("c.txt", "charlie\ncharlie\ncharlie\ncharlie\n") << branch
        << "" << true << "c.txt";
    QTest::newRow("a new untracked file in a new folder")
        << nothing << write("new/folder/n.txt", "new\n") << branch << "" << true << "";
    // Staging changes the index but no ref, so the work tree alone is still enough.
    QTest::newRow("a staged change") << write("b.txt", "bravo staged\n") << git({"add", "b.txt"}) << branch
                                     << "" << true << "";
    // Taking h.txt out of the index lists it as changed although its content is the same; the
    // reset ends that without moving a branch.
    QTest::newRow("a staged change undone")
        << git({"rm", "--cached", "-q", "h.txt"}) << git({"reset", "-q", "--", "h.txt"}) << branch << ""
        << true << "h.txt";
    QTest::newRow("a deleted file") << nothing
                                    << Step([](const ScratchRepository &r) { r.removeFile("d.txt"); })
                                    << branch << "" << true << "";
    // The commit moves the branch, so a list based on the earlier state is no longer enough, even
    // though no file content changes.
    QTest::newRow("a commit") << write("b.txt", "bravo committed\n")
                              << Step([](const ScratchRepository &r) { r.commitAll("commit"); }) << branch
                              << "" << false << "";
    // HEAD now names main, where a.txt has its base content, so the branch's change disappears.
    QTest::newRow("a branch switch") << nothing << Step([](const ScratchRepository &r) {
        r.switchBranch("main", false);
    }) << branch << "" << false << "a.txt";
    // main is moved up to the branch's own commit. The comparison now starts there, and the
    // committed change to a.txt is no longer part of it.
    QTest::newRow("the base moved") << nothing << git({"update-ref", "refs/heads/main", "HEAD"}) << branch
                                    << "" << false << "a.txt";
    // Only the configuration changes and no ref moves, but the upstream is part of the loaded
    // context, so everything is read again.
    QTest::newRow("an upstream configured")
        << nothing << git({"branch", "--set-upstream-to=main"}) << branch << "" << false << "";
    // Packing moves the refs into one file without changing what they point to. A full load is
    // expected all the same: when in doubt, the basis is not reused.
    QTest::newRow("refs packed") << nothing << git({"pack-refs", "--all"}) << branch << "" << false << "";
    QTest::newRow("an edit in a sub-folder opened")
        << write("sub/s.txt", "sub\n") << write("sub/s.txt", "sub edited\n") << branch << "sub" << true << "";
    // The opened folder now belongs to a different repository, so nothing known about the outer
    // one applies to it.
    QTest::newRow("a repository made in the opened sub-folder")
        << write("sub/s.txt", "sub\n") << Step([](const ScratchRepository &r) {
               r.run({"init", "-q"}, "sub");
           })
        << branch << "sub" << false << "";
    // Git keeps a linked work tree's HEAD and index in the main repository's .git folder, away
    // from the opened folder. The next two rows check that refs are followed there as well.
    const Step linkedWorkTree = git({"worktree", "add", "-q", "-b", "linked", "linked"});
    QTest::newRow("an edit in a linked work tree")
        << linkedWorkTree << write("linked/b.txt", "bravo edited\n") << branch << "linked" << true << "";
    // -a commits the edit of the tracked b.txt directly. The commit moves the branch "linked" and
    // leaves "feature" where it is.
    QTest::newRow("a commit in a linked work tree") << linkedWorkTree << Step([](const ScratchRepository &r) {
        r.writeFile("linked/b.txt", "bravo committed\n");
        r.run({"commit", "-q", "-a", "-m", "linked work"}, "linked");
    }) << branch << "linked" << false << "";
    QTest::newRow("an edit, since a revision")
        << nothing << write("b.txt", "bravo edited\n") << GitDiffScope::since("main") << "" << true << "";
    // The edit is not part of the commit's changes, so the result stays the same and the commit
    // need not be read again.
    QTest::newRow("an edit, one commit")
        << nothing << write("a.txt", "edited\n") << GitDiffScope::commit("HEAD") << "" << true << "";
    // The scope is given as HEAD, which names a different commit after the step. The new one
    // changes b.txt, so the a.txt of the earlier commit is gone.
    QTest::newRow("a commit, one commit") << nothing << Step([](const ScratchRepository &r) {
        r.writeFile("b.txt", "bravo committed\n");
        r.commitAll("commit");
    }) << GitDiffScope::commit("HEAD") << ""
                                          << false << "a.txt";
}

// Loads, applies the step, and loads again with the basis of the first load. The second result
// must equal a full load in every row, so reading less may never change what is reported.
void TestGitChangeSet::followingLoadReadsTheWorkTreeAloneWhileTheRefsStay()
{
    QFETCH(Step, prepare);
    QFETCH(Step, step);
    QFETCH(GitDiffScope, scope);
    QFETCH(QString, opened);
    QFETCH(bool, workTreeOnly);
    QFETCH(QString, gone);
    ScratchRepository repository;
    // Every row starts on the feature branch with a.txt changed in one commit; prepare adds what
    // the row needs on top.
    commitBase(repository);
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "alpha on the branch\n");
    repository.commitAll(QStringLiteral("branch work"));
    prepare(repository);
    const QString folder = opened.isEmpty() ? repository.path() : repository.filePath(opened);

    // Without a basis the first load has to be a full one, and it must provide the basis for the
    // next.
    const FollowingLoad first = loadFollowing(folder, scope, std::nullopt);
    QVERIFY(first.basis);
    QVERIFY(!first.workTreeOnly);
    QCOMPARE(first.result, GitChangeSet::load(folder, scope));
    // A failed load has no repository and therefore lists no path.
    const auto lists = [](const GitChangeLoadResult &result, const QString &path) {
        return result.repository
               && std::any_of(result.repository->files.cbegin(), result.repository->files.cend(),
                              [&path](const GitChangedFile &file) { return file.path == path; });
    };
    // The path must be there before the step, or its absence afterwards would prove nothing.
    if (!gone.isEmpty())
        QVERIFY(lists(first.result, gone));

    step(repository);
    const FollowingLoad next = loadFollowing(folder, scope, first.basis);
    // Checked in both directions: a full load where the work tree would do is as much a failure as
    // the reverse.
    QCOMPARE(next.workTreeOnly, workTreeOnly);
    // Either way the change set is the one a full load finds.
    QCOMPARE(next.result, GitChangeSet::load(folder, scope));
    // The following load provides a basis again, so loads can be chained.
    QVERIFY(next.basis);
    if (!gone.isEmpty())
        QVERIFY(!lists(next.result, gone));
    // Without a basis, or for another scope, the whole change set is loaded.
    QVERIFY(!loadFollowing(folder, scope, std::nullopt).workTreeOnly);
    // The basis is fresh here, so the different scope alone forces the full load.
    QVERIFY(!loadFollowing(folder, GitDiffScope::since(QStringLiteral("HEAD")), next.basis).workTreeOnly);
}

// The tests need an event loop at most and no windows, so main() is generated with a core
// application.
QTEST_GUILESS_MAIN(TestGitChangeSet)
#include "tst_gitchangeset.moc"
