/*
 * Checks the helpers that run git, and those that interpret its answers, against real repositories
 * built for the purpose. Most tests take a new ScratchRepository as a local, bring it into a known
 * state, call one GitChangeSet function with its path and compare the answer, so rows do not see
 * each other's files. Where the output or exit status has to be controlled, a shell script is
 * handed to git as a one-off alias. Tables come from the slot ending in _data, which Qt Test runs
 * before the test of the same name; QFETCH then reads each column by the name and type it was
 * added with.
 */
#include "git/gitchangeset.h"
#include "scratchrepository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace GitChangeSet;

// Qt Test finds the private slots through the meta-object, so a new test needs no registration
// beyond its slot here.
class TestGitRunner : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so it comes ahead of every git process
    // the tests start.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }

    void runGitReadsBothStreamsCompletely_data();
    void runGitReadsBothStreamsCompletely();
    void runGitReportsExitStatus();
    void optionalOutput_data();
    void optionalOutput();
    void repositoryRoot();
    void repositoryRelativePath_data();
    void repositoryRelativePath();
    void currentBranch();
    void refExists_data();
    void refExists();
    void resolvedDiffBase_data();
    void resolvedDiffBase();
};

// Each row pairs a shell script with the exact number of bytes it writes to standard output and
// standard error.
void TestGitRunner::runGitReadsBothStreamsCompletely_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("outBytes");
    QTest::addColumn<int>("errBytes");
    // Far more than a pipe holds, so a runner that reads one stream to the end
    // before touching the other would block forever.
    const QString fill = QStringLiteral("head -c %1 /dev/zero | tr '\\0' %2");
    // head cuts the endless zero bytes at 3000000 and tr turns each into an "e". The first arg()
    // call fills %1 and the second %2, as arg() replaces the lowest-numbered marker left.
    QTest::newRow("error stream first")
        << fill.arg(3000000).arg('e') + " >&2; " + fill.arg(2000000).arg('o') << 2000000 << 3000000;
    // The mirror image of the row above: a runner that drains standard error first would be the
    // one to stall here.
    QTest::newRow("output stream first")
        << fill.arg(2000000).arg('o') + "; " + fill.arg(3000000).arg('e') + " >&2" << 2000000 << 3000000;
    // Eight rounds of 200000 and 300000 bytes make 1600000 and 2400000, with both streams filling
    // by turns.
    QTest::newRow("interleaved") << QStringLiteral("for i in 1 2 3 4 5 6 7 8; do ")
                                        + fill.arg(200000).arg('o') + "; " + fill.arg(300000).arg('e')
                                        + " >&2; done"
                                 << 1600000 << 2400000;
    // A command that prints nothing must still give a result, with two empty streams and exit
    // status 0.
    QTest::newRow("nothing") << QStringLiteral("true") << 0 << 0;
}

// The -c option defines the alias for this one call, and the leading "!" makes git pass the text
// to a shell, so the script runs as a child of git with its streams.
void TestGitRunner::runGitReadsBothStreamsCompletely()
{
    QFETCH(QString, script);
    QFETCH(int, outBytes);
    QFETCH(int, errBytes);
    ScratchRepository repository;
    const auto result =
        runGit({QStringLiteral("-c"), QStringLiteral("alias.flood=!") + script, QStringLiteral("flood")},
               repository.path());
    // QVERIFY leaves the test on failure, so the result is dereferenced below only when there is
    // one.
    QVERIFY(result);
    QCOMPARE(result->exitCode, 0);
    QCOMPARE(result->stdout_.size(), outBytes);
    QCOMPARE(result->stderr_.size(), errBytes);
    // Sizes alone would also match if bytes had changed streams. As many "o" as bytes here, and as
    // many "e" below, prove that neither stream holds anything of the other.
    QCOMPARE(result->stdout_.count('o'), outBytes);
    QCOMPARE(result->stderr_.count('e'), errBytes);
}

// A command that fails still yields a result: status 3 and both outputs arrive, rather than an
// empty optional.
void TestGitRunner::runGitReportsExitStatus()
{
    ScratchRepository repository;
    const auto result =
        runGit({QStringLiteral("-c"), QStringLiteral("alias.fail=!echo out; echo err >&2; exit 3"),
                QStringLiteral("fail")},
               repository.path());
    QVERIFY(result);
    QCOMPARE(result->exitCode, 3);
    QCOMPARE(result->stdout_, QByteArray("out\n"));
    QCOMPARE(result->stderr_, QByteArray("err\n"));
    // The counter is compared with an earlier reading, since previous tests in this process have
    // already started git. One runGit call must raise it by exactly one.
    const quint64 before = startedProcessCount();
    QVERIFY(runGit({QStringLiteral("--version")}, repository.path()));
    QCOMPARE(startedProcessCount(), before + 1);
}

// The rows keep two outcomes apart: an empty string means that git succeeded and printed nothing,
// an empty optional that there is no usable output.
void TestGitRunner::optionalOutput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<std::optional<QString>>("expected");
    // The script prints a leading space and two line feeds at the end. The expected value has none
    // of them, so white space goes at both ends.
    QTest::newRow("trailing newline trimmed")
        << QStringLiteral("printf ' value\\n\\n'") << std::optional<QString>(QStringLiteral("value"));
    QTest::newRow("empty output") << QStringLiteral("true") << std::optional<QString>(QString());
    // The doubled backslashes leave the octal escapes to the shell's printf, which writes the two
    // UTF-8 bytes of "é".
    QTest::newRow("non-ASCII") << QStringLiteral("printf 'caf\\303\\251\\n'")
                               << std::optional<QString>(QStringLiteral("café"));
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8. The whole output is then given up
    // instead of being returned with replacement characters.
    QTest::newRow("invalid UTF-8") << QStringLiteral("printf 'a\\377b'") << std::optional<QString>();
    // Text printed before a nonzero exit is dropped, so a caller cannot take partial output for an
    // answer.
    QTest::newRow("failure") << QStringLiteral("echo partial; exit 1") << std::optional<QString>();
}

void TestGitRunner::optionalOutput()
{
    QFETCH(QString, script);
    QFETCH(std::optional<QString>, expected);
    ScratchRepository repository;
    // The qualifier is needed: inside the class the plain name finds the test slot, which hides
    // the function brought in by the using directive.
    QCOMPARE(GitChangeSet::optionalOutput(
                 {QStringLiteral("-c"), QStringLiteral("alias.out=!") + script, QStringLiteral("out")},
                 repository.path()),
             expected);
}

void TestGitRunner::repositoryRoot()
{
    ScratchRepository repository;
    QVERIFY(repository.writeFile(QStringLiteral("sub/deeper/file.txt"), "x\n"));
    QCOMPARE(GitChangeSet::repositoryRoot(repository.path()), repository.path());
    QCOMPARE(GitChangeSet::repositoryRoot(repository.filePath(QStringLiteral("sub/deeper"))),
             repository.path());

    // This expectation needs a temporary folder that does not itself lie within a repository,
    // because git searches the parent folders too.
    QTemporaryDir outside;
    QCOMPARE(GitChangeSet::repositoryRoot(outside.path()), std::nullopt);

    // Reached through a symbolic link: the root comes back with the link resolved.
    const QString link = outside.path() + QStringLiteral("/link");
    QVERIFY(QFile::link(repository.filePath(QStringLiteral("sub")), link));
    QCOMPARE(GitChangeSet::repositoryRoot(link), repository.path());
}

void TestGitRunner::repositoryRelativePath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("root itself") << QStringLiteral("/work/repo") << std::optional<QString>(QString());
    QTest::newRow("child") << QStringLiteral("/work/repo/src")
                           << std::optional<QString>(QStringLiteral("src"));
    QTest::newRow("grandchild") << QStringLiteral("/work/repo/src/a b")
                                << std::optional<QString>(QStringLiteral("src/a b"));
    // The text starts with "/work/repo", but the match ends in the middle of a folder name. Only a
    // match that ends at a slash or at the end of the path counts.
    QTest::newRow("sibling sharing the prefix")
        << QStringLiteral("/work/repo-old/src") << std::optional<QString>();
    QTest::newRow("parent") << QStringLiteral("/work") << std::optional<QString>();
}

// No folder is created here, so the answers must hold without /work/repo being on disk.
void TestGitRunner::repositoryRelativePath()
{
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(GitChangeSet::repositoryRelativePath(url, QStringLiteral("/work/repo")), expected);
}

void TestGitRunner::currentBranch()
{
    ScratchRepository repository;
    // An unborn branch still has its name.
    QCOMPARE(GitChangeSet::currentBranch(repository.path()), QStringLiteral("main"));
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    repository.commitAll(QStringLiteral("first"));
    repository.switchBranch(QStringLiteral("feature/x"));
    QCOMPARE(GitChangeSet::currentBranch(repository.path()), QStringLiteral("feature/x"));

    // Detaching makes HEAD name a commit instead of a branch, which leaves no branch name to
    // report.
    repository.git({QStringLiteral("switch"), QStringLiteral("--quiet"), QStringLiteral("--detach"),
                    QStringLiteral("HEAD")});
    const QString shortSha =
        repository.git({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")});
    QCOMPARE(GitChangeSet::currentBranch(repository.path()), QStringLiteral("Detached ") + shortSha);

    // Neither a branch nor a HEAD commit can be read.
    QTemporaryDir outside;
    QCOMPARE(GitChangeSet::currentBranch(outside.path()), QStringLiteral("Unborn branch"));
}

void TestGitRunner::refExists_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<bool>("expected");
    QTest::newRow("HEAD") << QStringLiteral("HEAD") << true;
    QTest::newRow("branch") << QStringLiteral("main") << true;
    QTest::newRow("tag") << QStringLiteral("v1") << true;
    QTest::newRow("relative") << QStringLiteral("HEAD~1") << true;
    // This is a valid revision, but it names a tree, so the function must ask for a commit and not
    // for just any object.
    QTest::newRow("tree object") << QStringLiteral("HEAD^{tree}") << false;
    QTest::newRow("missing") << QStringLiteral("nope") << false;
    QTest::newRow("option-like") << QStringLiteral("--output=written") << false;
}

// Two commits are needed for HEAD~1 to exist; the tag sits on the first of them.
void TestGitRunner::refExists()
{
    QFETCH(QString, ref);
    QFETCH(bool, expected);
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    repository.commitAll(QStringLiteral("first"));
    repository.git({QStringLiteral("tag"), QStringLiteral("v1")});
    repository.writeFile(QStringLiteral("a.txt"), "b\n");
    repository.commitAll(QStringLiteral("second"));
    QCOMPARE(GitChangeSet::refExists(ref, repository.path()), expected);
    // Had git taken "--output=written" as an option, it could have left this file behind.
    QVERIFY(!QFile::exists(repository.filePath(QStringLiteral("written"))));
}

void TestGitRunner::resolvedDiffBase_data()
{
    QTest::addColumn<int>("scopeKind");
    QTest::addColumn<std::optional<QString>>("baseRef");
    // "main-tip" is a marker as well, replaced by the hash of the last commit on main.
    QTest::addColumn<QString>("expected"); // "merge-base" stands for the computed hash; "" for absent
    QTest::newRow("branch with base")
        << int(GitDiffScope::Kind::branch) << std::optional<QString>(QStringLiteral("main"))
        << QStringLiteral("merge-base");
    QTest::newRow("branch without base")
        << int(GitDiffScope::Kind::branch) << std::optional<QString>() << QString();
    // No ref is called "gone", so there is no merge base to compute and the name itself comes
    // back.
    QTest::newRow("branch, merge-base fails")
        << int(GitDiffScope::Kind::branch) << std::optional<QString>(QStringLiteral("gone"))
        << QStringLiteral("gone");
    // Git is given the commit the user's revision names, never the revision itself.
    QTest::newRow("since resolves the ref")
        << int(GitDiffScope::Kind::since) << std::optional<QString>(QStringLiteral("main"))
        << QStringLiteral("main-tip");
    QTest::newRow("since, ref named like an option")
        << int(GitDiffScope::Kind::since) << std::optional<QString>(QStringLiteral("--output=x"))
        << QStringLiteral("--output=x");
    QTest::newRow("commit keeps the parent")
        << int(GitDiffScope::Kind::commit) << std::optional<QString>(QStringLiteral("abc123"))
        << QStringLiteral("abc123");
}

// The branches diverge: main and feature each get a commit after the fork. Fork point, tip of main
// and HEAD are thus three different hashes, and a wrong choice among them shows.
void TestGitRunner::resolvedDiffBase()
{
    QFETCH(int, scopeKind);
    QFETCH(std::optional<QString>, baseRef);
    QFETCH(QString, expected);
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    const QString forkPoint = repository.commitAll(QStringLiteral("first"));
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "b\n");
    repository.commitAll(QStringLiteral("on feature"));
    repository.switchBranch(QStringLiteral("main"), false);
    repository.writeFile(QStringLiteral("c.txt"), "c\n");
    const QString mainTip = repository.commitAll(QStringLiteral("on main"));
    // HEAD has to be on feature for the call. On main, the merge base with main would be its own
    // tip and not the fork point.
    repository.switchBranch(QStringLiteral("feature"), false);

    GitChangeContext context;
    context.repositoryRootURL = repository.path();
    context.openedRootURL = repository.path();
    context.baseRef = baseRef;
    context.scope = GitDiffScope{GitDiffScope::Kind(scopeKind), QStringLiteral("abc123")};
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    if (expected.isEmpty())
        QCOMPARE(base, std::nullopt);
    else
        QCOMPARE(base, expected == QLatin1String("merge-base") ? forkPoint
                       : expected == QLatin1String("main-tip") ? mainTip
                                                               : expected);
    QVERIFY(!QFile::exists(repository.filePath(QStringLiteral("x"))));
}

// The guiless main needs no display. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGitRunner)
#include "tst_gitrunner.moc"
