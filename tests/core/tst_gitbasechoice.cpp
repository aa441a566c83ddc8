// What a branch review is compared with: the base found or chosen, how it was found, the refs a
// base may be chosen from, and the line that says what is compared.
#include "foundation/text.h"
#include "git/gitchangeset.h"
#include "scratchrepository.h"
#include "settings/basechoicestore.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace GitChangeSet;

namespace {

// The branch "review" with two commits of its own on top of `first`; what else the repository
// holds depends on the setup:
// "main"            main at first
// "head only"       origin/HEAD → origin/review, at the branch (a clone of the branch alone)
// "head and main"   the same, and origin/main at first
// "head, main here" the same, but origin/main at the branch too
// "none"            nothing else
struct Review {
    // The commit the branch grows from: the expected merge base wherever the base lies behind the
    // branch.
    QString first;
    // The tip of the branch, and the expected merge base where the base already contains the
    // branch.
    QString head;
};

// The two commits after `first` add b.txt and c.txt, hence the file count of 2 in tests that
// compare with `first`. The working tree ends up committed, so no uncommitted changes add to it.
Review makeReview(const ScratchRepository &repository, const QString &setup)
{
    Review review;
    repository.writeFile(QStringLiteral("a.txt"), "a\n");
    review.first = repository.commitAll(QStringLiteral("first"));
    // Has to happen before the second commit: git branch points at the current HEAD, and main must
    // stay at `first`.
    if (setup == QLatin1String("main"))
        repository.git({QStringLiteral("branch"), QStringLiteral("main")});
    repository.writeFile(QStringLiteral("b.txt"), "b\n");
    repository.commitAll(QStringLiteral("second"));
    repository.writeFile(QStringLiteral("c.txt"), "c\n");
    review.head = repository.commitAll(QStringLiteral("third"));
    // Three setups begin with "head" and share these refs. They are written directly with
    // update-ref, so no remote has to exist or be fetched from.
    if (setup.startsWith(QLatin1String("head"))) {
        repository.git(
            {QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/review"), review.head});
        // origin/HEAD is made a symbolic ref, as a clone would have it, so that the base search
        // can follow it to origin/review.
        repository.git({QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD"),
                        QStringLiteral("refs/remotes/origin/review")});
    }
    if (setup == QLatin1String("head and main"))
        repository.git(
            {QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/main"), review.first});
    if (setup == QLatin1String("head, main here"))
        repository.git(
            {QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/main"), review.head});
    return review;
}

// If loading fails, the message goes to the test log and an empty context is returned. The
// caller's comparisons then fail with their values, instead of an empty optional being read.
GitChangeContext loaded(const QString &folder, const GitDiffScope &scope)
{
    const GitChangeLoadResult result = load(folder, scope);
    if (!result.repository)
        qWarning("no change set: %s", qPrintable(result.notRepositoryMessage));
    return result.repository.value_or(GitChangeContext{});
}

} // namespace

// Makes the type known to Qt's meta-type system, for the context column of comparisonText. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(GitChangeContext)

class TestGitBaseChoice : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the isolation is in place before the first
    // repository is made.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }

    // An empty `chosen` means that the base is to be discovered. The columns after it are the
    // expected finding, and the last is the number of files in the change set.
    void baseFinding_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<std::optional<QString>>("baseRef");
        QTest::addColumn<std::optional<QString>>("originHead");
        QTest::addColumn<bool>("mergesAtFirst"); // else at HEAD, or nowhere without a base
        QTest::addColumn<bool>("containsHead");
        QTest::addColumn<std::optional<QString>>("alternative");
        QTest::addColumn<bool>("otherCandidateKnown");
        QTest::addColumn<int>("fileCount");

        // Named and typed because a value streamed into a row must have exactly the column's type;
        // a bare std::nullopt would not be an optional string.
        const std::optional<QString> none;
        const std::optional<QString> originReview(QStringLiteral("origin/review"));
        // main stays at the first commit, so the merge base is there and b.txt and c.txt are the
        // two files.
        QTest::newRow("discovered main") << "main" << QString() << std::optional<QString>("main") << none
                                         << true << false << none << false << 2;
        // Without a base just uncommitted changes would count, and the tree has none, hence 0
        // files.
        QTest::newRow("no base") << "none" << QString() << none << none << false << false << none << false
                                 << 0;
        // The base found is the branch's own tip on the remote. The merge base is therefore HEAD
        // itself and the review is empty, which containsHead reports.
        QTest::newRow("origin/HEAD at the branch, nothing else")
            << "head only" << QString() << originReview << originReview << false << true << none << false
            << 0;
        // The base stays origin/review, but origin/main lies behind the branch and would give
        // something to compare, so it is named as the alternative.
        QTest::newRow("origin/HEAD at the branch, main behind it")
            << "head and main" << QString() << originReview << originReview << false << true
            << std::optional<QString>("origin/main") << true << 0;
        // origin/main is known as another candidate, but it contains HEAD too and would show
        // nothing either. So otherCandidateKnown is true while no alternative is named.
        QTest::newRow("origin/HEAD at the branch, main there too")
            << "head, main here" << QString() << originReview << originReview << false << true << none << true
            << 0;
        // The same repository as in the row with main behind the branch. An explicit choice
        // settles the base, so originHead and the alternative stay empty although those refs
        // exist.
        QTest::newRow("chosen over the discovered one")
            << "head and main"
            << "origin/main" << std::optional<QString>("origin/main") << none << true << false << none
            << false << 2;
        // FIRST stands for the hash of the first commit. This table is filled before the
        // repository exists, so the test puts the hash in later.
        QTest::newRow("chosen by hash")
            << "none"
            << "FIRST" << std::optional<QString>("FIRST") << none << true << false << none << false << 2;
        // A chosen base may contain HEAD as well: the branch compared with itself has its tip as
        // merge base and no files. No alternative is offered, although main lies behind.
        QTest::newRow("chosen: the branch itself")
            << "main"
            << "review" << std::optional<QString>("review") << none << false << true << none << false << 0;
    }

    void baseFinding()
    {
        QFETCH(QString, setup);
        QFETCH(QString, chosen);
        QFETCH(std::optional<QString>, baseRef);
        QFETCH(std::optional<QString>, originHead);
        QFETCH(bool, mergesAtFirst);
        QFETCH(bool, containsHead);
        QFETCH(std::optional<QString>, alternative);
        QFETCH(bool, otherCandidateKnown);
        QFETCH(int, fileCount);

        ScratchRepository repository(QStringLiteral("review"));
        const Review review = makeReview(repository, setup);
        // Changes just the row chosen by hash; the other rows do not contain the word. The
        // expected baseRef gets the same hash, since a base is reported as it was chosen.
        chosen.replace(QStringLiteral("FIRST"), review.first);
        if (baseRef)
            baseRef->replace(QStringLiteral("FIRST"), review.first);
        const GitChangeContext context = loaded(repository.path(), GitDiffScope::branch(chosen));
        QCOMPARE(context.scope, GitDiffScope::branch(chosen));
        QCOMPARE(context.baseRef, baseRef);
        const GitBaseFinding &finding = context.baseFinding;
        QCOMPARE(finding.chosen, !chosen.isEmpty());
        QCOMPARE(finding.originHead, originHead);
        // Three cases: no base gives no merge base; otherwise it is the first commit or the tip of
        // the branch, as mergesAtFirst says.
        const std::optional<QString> mergeBase =
            !baseRef ? std::nullopt : std::optional<QString>(mergesAtFirst ? review.first : review.head);
        QCOMPARE(finding.mergeBase, mergeBase);
        // The short form is asked of git, because how many digits it needs depends on the objects
        // in the repository. trimmed() removes the line end of the output.
        QCOMPARE(finding.mergeBaseShortSHA,
                 mergeBase ? repository.git({"rev-parse", "--short", *mergeBase}).trimmed() : QString());
        QCOMPARE(finding.containsHead, containsHead);
        QCOMPARE(finding.alternative, alternative);
        QCOMPARE(finding.otherCandidateKnown, otherCandidateKnown);
        QCOMPARE(context.files.size(), fileCount);
        // The entries are diffed against the same commit, without asking git again.
        QCOMPARE(resolvedDiffBase(context), baseRef ? mergeBase : std::nullopt);
    }

    void aChosenBaseThatNamesNoCommit_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("unknown") << QStringLiteral("nope");
        // Given to git diff as it stands, this would be an option naming a file to write. OUT
        // becomes a path in a temporary folder, so the test can see whether a file appeared.
        QTest::newRow("like an option") << QStringLiteral("--output=OUT");
        // The name resolves to an object, but to a tree, which has no history to find a merge base
        // in.
        QTest::newRow("a tree") << QStringLiteral("HEAD^{tree}");
        // A range names two ends rather than one commit, so it cannot serve as a base.
        QTest::newRow("a range") << QStringLiteral("HEAD~1..HEAD");
    }

    void aChosenBaseThatNamesNoCommit()
    {
        QFETCH(QString, base);
        ScratchRepository repository(QStringLiteral("review"));
        makeReview(repository, QStringLiteral("main"));
        QTemporaryDir scratch;
        const QString output = scratch.filePath(QStringLiteral("written"));
        base.replace(QStringLiteral("OUT"), output);
        const GitChangeLoadResult result = load(repository.path(), GitDiffScope::branch(base));
        // The message quotes the base as it was passed, so for the option row it includes the
        // temporary path put in above.
        QCOMPARE(result,
                 GitChangeLoadResult::notRepository(QStringLiteral("Unknown base ref: %1").arg(base)));
        QVERIFY(!QFile::exists(output));
        // The list of commits takes the base on its own path to git, so it is tested separately:
        // it gives an empty list, and the file check is repeated after it.
        QCOMPARE(listCommits(repository.path(), base), QList<GitCommitSummary>());
        QVERIFY(!QFile::exists(output));
    }

    void aBaseNamedInBytesThatAreNotUtf8()
    {
        ScratchRepository repository(QStringLiteral("review"));
        const Review review = makeReview(repository, QStringLiteral("none"));
        QProcess tag;
        tag.setWorkingDirectory(repository.path());
        // The shell's printf produces the single byte E9, octal 351, which is not valid UTF-8. The
        // hash replaces %1 and is where the tag points.
        tag.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("git tag \"$(printf 'caf\\351')\" %1").arg(review.first)});
        QVERIFY(tag.waitForFinished());
        QCOMPARE(tag.exitCode(), 0);
        const QList<GitRefSummary> refs = listBaseRefs(repository.path());
        // The setup makes no tag of its own, so the first ref of this kind is the one just made.
        // Searching by kind avoids relying on how its name was decoded.
        const auto found = std::find_if(refs.begin(), refs.end(), [](const GitRefSummary &ref) {
            return ref.kind == GitRefSummary::Kind::tag;
        });
        QVERIFY(found != refs.end());
        // Encoding the decoded name must give back the exact bytes. Git looks a ref up by its
        // bytes, so the calls below find the tag only if nothing is lost on the way.
        QCOMPARE(Text::encodeName(found->name), QByteArray("caf\xe9"));
        const GitChangeContext context = loaded(repository.path(), GitDiffScope::branch(found->name));
        QCOMPARE(context.baseFinding.mergeBase, review.first);
        QCOMPARE(context.files.size(), 2);
        // The tag is at the first commit, so the second and third are listed since then, matching
        // the two files they add.
        QCOMPARE(listCommits(repository.path(), found->name).size(), 2);
    }

    void commitsSinceTheChosenBase()
    {
        ScratchRepository repository(QStringLiteral("review"));
        const Review review = makeReview(repository, QStringLiteral("main"));
        QStringList discovered;
        for (const GitCommitSummary &commit : listCommits(repository.path()))
            discovered << commit.subject;
        // Without a base argument the commits are counted from the discovered one, main at the
        // first commit, and the newest comes first.
        QCOMPARE(discovered, (QStringList{"third", "second"}));
        QStringList chosen;
        for (const GitCommitSummary &commit : listCommits(repository.path(), QStringLiteral("HEAD~1")))
            chosen << commit.subject;
        // HEAD~1 is the second commit, which itself is not listed, so one remains. An explicit
        // base replaces main here.
        QCOMPARE(chosen, QStringList{"third"});
    }

    void refsNewestFirst()
    {
        // Each commit of the fixture is a minute after the one before.
        ScratchRepository repository(QStringLiteral("review"));
        repository.writeFile(QStringLiteral("a.txt"), "a\n");
        const QString old = repository.commitAll(QStringLiteral("old"));
        // ancient, light and origin/review are all set on the first commit and so share one date,
        // the oldest.
        repository.git({"branch", "ancient"});
        repository.git({"tag", "light"});
        repository.git({"update-ref", "refs/remotes/origin/review", old});
        repository.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/review"});
        // A tag may point at a tree, which cannot be compared with as a commit; this one must be
        // left out of the list.
        repository.git({"tag", "tree-tag", repository.revParse(QStringLiteral("HEAD^{tree}"))});
        repository.writeFile(QStringLiteral("b.txt"), "b\n");
        repository.commitAll(QStringLiteral("newer"));
        // The next commit goes to later, so review stays at "newer" and the two branches have
        // different dates.
        repository.switchBranch(QStringLiteral("later"));
        repository.writeFile(QStringLiteral("c.txt"), "c\n");
        repository.commitAll(QStringLiteral("latest"));

        QStringList rows;
        for (const GitRefSummary &ref : listBaseRefs(repository.path()))
            rows << QStringLiteral("%1 %2").arg(int(ref.kind)).arg(ref.name);
        // The number is the kind: 0 a branch, 1 a remote branch, 2 a tag. A failed comparison
        // leaves the test here, so begin() + 2 below is not reached with fewer than two rows.
        QCOMPARE(rows.mid(0, 2), (QStringList{"0 later", "0 review"}));
        // The refs of the old commit come last, in an order of git's own; origin/HEAD, a link,
        // and the tag of a tree are none of them.
        QCOMPARE(QSet<QString>(rows.begin() + 2, rows.end()),
                 (QSet<QString>{"0 ancient", "2 light", "1 origin/review"}));
        // The set above would hide a ref listed twice, so the number of rows is checked too: 2 + 3
        // = 5.
        QCOMPARE(rows.size(), 5);
        // A folder that does not exist gives an empty list, the same as one without refs.
        QCOMPARE(listBaseRefs(QDir::tempPath() + QStringLiteral("/no such folder")), QList<GitRefSummary>());
    }

    void parseRefList_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("refs");
        // One line of output: the full ref name, short name, date in seconds, object type, type of
        // the object a tag points at, and target of a link. The fields are separated by zero
        // bytes, which cannot occur in a ref name.
        const auto line = [](const QList<QByteArray> &fields) { return fields.join('\0') + '\n'; };
        // v1 is an object of type tag that points at a commit, so it is kept. Its kind comes from
        // refs/tags in the full name, not from the object type.
        QTest::newRow("kinds") << line({"refs/heads/main", "main", "100", "commit", "", ""})
                                      + line({"refs/remotes/origin/x", "origin/x", "90", "commit", "", ""})
                                      + line({"refs/tags/v1", "v1", "80", "tag", "commit", ""})
                               << QStringList{"0 main 100", "1 origin/x 90", "2 v1 80"};
        // Each line fails for its own reason: a link target in the last field, a tag of a tree, a
        // tag directly on a blob, and a ref outside heads, remotes and tags.
        QTest::newRow("links and other objects left out")
            << line(
                   {"refs/remotes/origin/HEAD", "origin/HEAD", "1", "commit", "", "refs/remotes/origin/main"})
                   + line({"refs/tags/t", "t", "1", "tag", "tree", ""})
                   + line({"refs/tags/b", "b", "1", "blob", "", ""})
                   + line({"refs/notes/n", "notes/n", "1", "commit", "", ""})
            << QStringList{};
        // The first line has two fields of six and is dropped. In the second the date "soon" is no
        // number, which costs the ref its date but not its place in the list.
        QTest::newRow("short lines and an unreadable date")
            << line({"refs/heads/a", "a"}) + line({"refs/heads/b", "b", "soon", "commit", "", ""})
            << QStringList{"0 b -"};
    }

    void parseRefList()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, refs);
        QStringList rows;
        // A ref without a valid date is written as "-", so that it differs from one dated 0
        // seconds.
        for (const GitRefSummary &ref : GitChangeSet::parseRefList(output))
            rows << QStringLiteral("%1 %2 %3")
                        .arg(int(ref.kind))
                        .arg(ref.name, ref.date.isValid() ? QString::number(ref.date.toSecsSinceEpoch())
                                                          : QStringLiteral("-"));
        QCOMPARE(rows, refs);
    }

    // One context is changed step by step, and each row stores a copy of it as it is at that
    // moment. The order of the statements is thus part of the data: moving one changes the rows
    // after it.
    void comparisonText_data()
    {
        QTest::addColumn<GitChangeContext>("context");
        QTest::addColumn<QString>("text");
        GitChangeContext branch;
        branch.branchName = QStringLiteral("review-minor");
        branch.scope = GitDiffScope::branch();
        QTest::newRow("no base") << branch
                                 << QStringLiteral("review-minor · no base found, uncommitted changes only");
        branch.baseRef = QStringLiteral("main");
        // The base is known but no short hash is set yet, so the part about the merge base is left
        // out along with its separator.
        QTest::newRow("base without merge base") << branch << QStringLiteral("review-minor ← main");
        branch.baseFinding.mergeBaseShortSHA = QStringLiteral("1a2b3c4");
        QTest::newRow("base") << branch << QStringLiteral("review-minor ← main · merge base 1a2b3c4");
        // An operation under way goes in brackets after the branch name. It is reset for the
        // contexts copied below, or their texts would carry it too.
        branch.operation = QStringLiteral("rebasing");
        QTest::newRow("rebasing") << branch
                                  << QStringLiteral("review-minor (rebasing) ← main · merge base 1a2b3c4");
        // The copy still holds the short hash 1a2b3c4, yet the text for this scope does not
        // mention a merge base.
        GitChangeContext since = branch;
        since.operation.reset();
        since.scope = GitDiffScope::since(QStringLiteral("HEAD~2"));
        since.baseRef = QStringLiteral("HEAD~2");
        QTest::newRow("since") << since << QStringLiteral("review-minor ← HEAD~2");
        // The base HEAD~2 is still set in this copy, but for a single commit the text names the
        // commit and shows no arrow.
        GitChangeContext commit = since;
        commit.scope = GitDiffScope::commit(QStringLiteral("abcdef0123456789"));
        commit.commitSummary = QStringLiteral("abcdef0  Fix the parser");
        QTest::newRow("commit") << commit << QStringLiteral("review-minor · abcdef0  Fix the parser");
        // Without a summary the hash from the scope is cut to seven characters: abcdef0123456789
        // becomes abcdef0.
        commit.commitSummary.reset();
        QTest::newRow("commit without summary") << commit << QStringLiteral("review-minor · abcdef0");
    }

    void comparisonText()
    {
        QFETCH(GitChangeContext, context);
        QFETCH(QString, text);
        QCOMPARE(GitChangeSet::comparisonText(context), text);
    }

    void choicesAreKeptPerFolderAndBranch()
    {
        QTemporaryDir folder;
        QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Both stores write to the same settings object, so the folder given here is what keeps
        // their choices apart.
        const BaseChoiceStore here(settings, QStringLiteral("/work/a"));
        const BaseChoiceStore there(settings, QStringLiteral("/work/b"));
        // Names hold any character, separators of settings keys included.
        const QString branch = QStringLiteral("feature/x\\y=z ü");
        // QSettings reads a slash in a key as a group separator, so the name feature/x\y=z ü must
        // come back unchanged as a branch, not split into groups.
        here.setChoice(branch, QStringLiteral("origin/main"));
        here.setChoice(QStringLiteral("other"), QStringLiteral("v1.0"));
        QCOMPARE(here.choice(branch), QStringLiteral("origin/main"));
        // The same branch name in another folder has no choice, which is reported as an empty
        // string.
        QCOMPARE(there.choice(branch), QString());
        // Writes pending changes to the file before a second settings object opens it, so that the
        // comparison covers the stored form.
        settings.sync();
        QSettings reread(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        QCOMPARE(BaseChoiceStore(reread, QStringLiteral("/work/a")).all(),
                 (QHash<QString, QString>{{branch, "origin/main"}, {"other", "v1.0"}}));
        // An empty base removes the choice rather than storing an empty one, and the branch then
        // falls out of all().
        here.setChoice(branch, QString());
        here.setChoice(QStringLiteral("other"), QString());
        QCOMPARE(here.all(), (QHash<QString, QString>{}));
        // When the last choice goes, the folder's key goes with it, so no empty entries gather in
        // the settings.
        QVERIFY(!settings.contains(here.key()));
    }
};

// No window or display is needed here; git runs as a process under a core application.
QTEST_GUILESS_MAIN(TestGitBaseChoice)
#include "tst_gitbasechoice.moc"
