/*
 * Checks how changed files are classified for a diff view: which ones can be skimmed, which are
 * binary or images, where their changes lie, and how those facts shape the rows shown. The early
 * tests feed paths, patch texts or hand-filled entries straight to the functions under test. The
 * later ones build a scratch git repository, commit a base, change files on a branch and load the
 * result, so the order of writes, stages and commits decides what is expected. Qt Test calls each
 * function ending in _data first to fill a table, then runs the function of the same name once per
 * row. Each test builds its own entries or repository, so none relies on what another left behind.
 */
#include "changesetfixtures.h"
#include "documents/documententries.h"
#include "documents/filefacts.h"
#include "documents/sidebysidedocument.h"
#include "foundation/sizelimits.h"
#include "git/gitchangeset.h"
#include "git/gitchangesetbasis.h"
#include "review/foldedfiles.h"
#include "scratchrepository.h"

#include <QFile>
#include <QLocale>
#include <QtTest>
#include <sys/stat.h>

namespace {

using Reason = FileFacts::SkimReason;

// A patch of one hunk whose added lines are the given ones.
QString patchAdding(const QStringList &lines)
{
    // The hunk header states as many added lines as the list holds, so two lines give "+1,2" and
    // the patch stays well formed. An empty list gives "+1,0" and no body.
    QString patch =
        QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -0,0 +1,%1 @@\n").arg(lines.size());
    for (const QString &line : lines)
        patch += QLatin1Char('+') + line + QLatin1Char('\n');
    return patch;
}

// Formats with the system locale, one decimal and units of 1000, so expected texts follow the
// machine the tests run on. With an English locale 12300 becomes "12.3 kB"; a spelled-out literal
// would fail where the decimal sign is a comma.
QString size(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Returns the first entry with exactly this path, or null when there is none. The pointer leads
// into the caller's list, so it holds only while that list lives and is not changed.
const ChangeSetDocument::Entry *entryOf(const QList<ChangeSetDocument::Entry> &entries, const QString &path)
{
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (entry.file.path == path)
            return &entry;
    }
    return nullptr;
}

} // namespace

class TestFileFacts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before all test functions, so it takes effect before the first
    // scratch repository is made.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }

    void lockFiles_data()
    {
        // Column names and types must match the QFETCH lines of the test function, as Qt Test
        // looks them up by name while running.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isLockFile");
        // The row's name is also the path under test, so a failure names the file directly.
        for (const char *name : {"package-lock.json", "yarn.lock", "pnpm-lock.yaml", "Cargo.lock",
                                 "poetry.lock", "Gemfile.lock", "go.sum", "composer.lock"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        // Only the last part of the path decides: the folder in front changes nothing here, and a
        // folder called yarn.lock further down does not make its readme a lock file.
        QTest::newRow("in a folder") << "web/app/yarn.lock" << true;
        QTest::newRow("another json") << "package.json" << false;
        // The whole file name has to match, so an ending of "yarn.lock" is not enough.
        QTest::newRow("name inside a longer one") << "my-yarn.lock" << false;
        QTest::newRow("folder named like one") << "yarn.lock/readme.md" << false;
        // Matching is case-sensitive: Cargo.lock counts and cargo.lock does not.
        QTest::newRow("case differs") << "cargo.lock" << false;
    }
    void lockFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, isLockFile);
        QCOMPARE(FileFacts::isLockFile(path), isLockFile);
    }

    // Two separate rules make a patch minified: one line longer than 5,000 characters, or an
    // average line length above 300. The rows sit on both sides of each limit, and both limits are
    // exclusive.
    void minifiedPatches_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<bool>("isMinified");
        QTest::newRow("ordinary code") << patchAdding({"int a = 1;", "int b = 2;"}) << false;
        // The 19 short lines keep the average down to 5,020 / 20 = 251, below 300, so only the
        // rule on a single long line can give true here.
        QTest::newRow("one line of 5,001 characters") << patchAdding({"a", QString(5001, u'x'),
                                                                      "b", "c",
                                                                      "d", "e",
                                                                      "f", "g",
                                                                      "h", "i",
                                                                      "j", "k",
                                                                      "l", "m",
                                                                      "n", "o",
                                                                      "p", "q",
                                                                      "r", "s"})
                                                      << true;
        // Exactly 5,000 is still allowed, and the average is 5,019 / 20, about 251. With fewer
        // short lines the average rule would answer true and hide what this row tests.
        QTest::newRow("one line of 5,000 characters among short ones") << patchAdding({QString(5000, u'x'),
                                                                                       "a",
                                                                                       "b",
                                                                                       "c",
                                                                                       "d",
                                                                                       "e",
                                                                                       "f",
                                                                                       "g",
                                                                                       "h",
                                                                                       "i",
                                                                                       "j",
                                                                                       "k",
                                                                                       "l",
                                                                                       "m",
                                                                                       "n",
                                                                                       "o",
                                                                                       "p",
                                                                                       "q",
                                                                                       "r",
                                                                                       "s"})
                                                                       << false;
        // Neither line comes near 5,000 characters, so the average alone decides. One character
        // less per line, as in the next row, reaches the limit without passing it.
        QTest::newRow("an average of 301") << patchAdding({QString(301, u'x'), QString(301, u'y')}) << true;
        QTest::newRow("an average of 300") << patchAdding({QString(300, u'x'), QString(300, u'y')}) << false;
        // The name appears twice in the first line, making it over 12,000 characters long, yet the
        // answer is false: lines before the first hunk are not measured.
        QTest::newRow("a long name in the header only")
            << QStringLiteral("diff --git a/%1 b/%1\n@@ -1 +1 @@\n-a\n+b\n").arg(QString(6000, u'n'))
            << false;
        // With no hunk there are no lines to average, and the answer must still be a plain false.
        QTest::newRow("no hunks") << QStringLiteral("Binary files a/x and b/x differ\n") << false;
    }
    void minifiedPatches()
    {
        QFETCH(QString, patch);
        QFETCH(bool, isMinified);
        QCOMPARE(FileFacts::isMinifiedPatch(patch), isMinified);
    }

    // Binary patches are recognised by what git writes in place of hunks, in either of its two
    // forms: the "Binary files … differ" line or a "GIT binary patch" block.
    void binaryPatches_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<bool>("isBinary");
        QTest::newRow("binary files differ")
            << "diff --git a/i.png b/i.png\nindex 1..2 100644\nBinary files a/i.png and b/i.png differ\n"
            << true;
        QTest::newRow("added binary")
            << "diff --git a/i.png b/i.png\nnew file mode 100644\nindex 0..2\nBinary files /dev/null and "
               "b/i.png differ\n"
            << true;
        QTest::newRow("binary patch") << "diff --git a/x b/x\nindex 1..2\nGIT binary patch\nliteral 3\n"
                                      << true;
        // Inside a hunk the sentence is file content and starts with a plus sign. A search through
        // the whole patch text would wrongly call this text file binary.
        QTest::newRow("text that says so in a line")
            << "diff --git a/t b/t\n--- a/t\n+++ b/t\n@@ -1 +1 @@\n-a\n+Binary files a and b differ\n"
            << false;
        // This patch has no hunks either, so a lack of hunks is not enough to call a file binary.
        QTest::newRow("mode change only") << "diff --git a/s b/s\nold mode 100644\nnew mode 100755\n"
                                          << false;
    }
    void binaryPatches()
    {
        QFETCH(QString, patch);
        QFETCH(bool, isBinary);
        QCOMPARE(FileFacts::isBinaryPatch(patch), isBinary);
    }

    // An absent size means that side does not exist or is not known, which is different from a
    // size of zero. The arrow appears only when both sizes are there; a single size stands alone,
    // whether it is the old or the new one.
    void binaryDescriptions_data()
    {
        QTest::addColumn<std::optional<qint64>>("oldSize");
        QTest::addColumn<std::optional<qint64>>("newSize");
        QTest::addColumn<QString>("description");
        QTest::newRow("changed") << std::optional<qint64>(12'300) << std::optional<qint64>(14'100)
                                 << QStringLiteral("Binary file · %1 → %2").arg(size(12'300), size(14'100));
        QTest::newRow("added") << std::optional<qint64>() << std::optional<qint64>(14'100)
                               << QStringLiteral("Binary file · %1").arg(size(14'100));
        QTest::newRow("deleted") << std::optional<qint64>(12'300) << std::optional<qint64>()
                                 << QStringLiteral("Binary file · %1").arg(size(12'300));
        // Without any size the separator dot is dropped too, leaving just the two words.
        QTest::newRow("unknown") << std::optional<qint64>() << std::optional<qint64>() << "Binary file";
    }
    void binaryDescriptions()
    {
        QFETCH(std::optional<qint64>, oldSize);
        QFETCH(std::optional<qint64>, newSize);
        QFETCH(QString, description);
        FileFacts facts;
        // The description is read from a facts object filled by hand, so no repository is needed.
        // Sizes left empty by the row stay empty optionals.
        facts.isBinary = true;
        facts.oldSize = oldSize;
        facts.newSize = newSize;
        QCOMPARE(facts.binaryDescription(), description);
    }

    // The old path decides whether there is a text at all: with one it reads "old → new", without
    // one it is empty. The new path is src/a.c in every row.
    void renameTexts_data()
    {
        QTest::addColumn<GitFileStatus>("status");
        QTest::addColumn<std::optional<QString>>("oldPath");
        QTest::addColumn<QString>("text");
        QTest::newRow("renamed") << GitFileStatus::renamed() << std::optional<QString>("old/dir/a.c")
                                 << "old/dir/a.c → src/a.c";
        QTest::newRow("copied") << GitFileStatus::copied() << std::optional<QString>("lib/a.c")
                                << "lib/a.c → src/a.c";
        // The status says renamed but no old path is known, so the text is empty instead of an
        // arrow with nothing before it.
        QTest::newRow("renamed from outside the folder")
            << GitFileStatus::renamed() << std::optional<QString>() << QString();
        QTest::newRow("modified") << GitFileStatus::modified() << std::optional<QString>() << QString();
        // The byte 0xff cannot occur in UTF-8, so the decoded name shows it as a backslash and
        // three octal digits: 0xff is 255, which is 377 in octal. The hex escape in the literal
        // ends at the dot, as that is no hex digit.
        QTest::newRow("name not UTF-8")
            << GitFileStatus::renamed() << std::optional<QString>(Text::decodeName("b\xff.c"))
            << "b\\377.c → src/a.c";
    }
    void renameTexts()
    {
        QFETCH(GitFileStatus, status);
        QFETCH(std::optional<QString>, oldPath);
        QFETCH(QString, text);
        QCOMPARE(
            FileFacts::renameText(ChangeSetFixtures::changedFile(QStringLiteral("src/a.c"), status, oldPath)),
            text);
    }

    // A binary file's section tells what changed in a row of its own, which collapsing hides.
    void binarySectionsSayWhatChanged()
    {
        ChangeSetDocument::Entry entry = ChangeSetFixtures::entry(
            QStringLiteral("i.png"),
            QStringLiteral("diff --git a/i.png b/i.png\nBinary files a/i.png and b/i.png differ\n"));
        // The facts are set by hand because the entry does not come from loading a repository
        // here; building the document then has to work from them alone.
        entry.facts.isBinary = true;
        entry.facts.oldSize = 1000;
        entry.facts.newSize = 2000;
        // Both layouts must give the same row counts, since a binary file has no lines to pair up
        // or stack.
        for (const DiffLayoutMode layout : {DiffLayoutMode::split, DiffLayoutMode::unified}) {
            const SideBySideDocument document = SideBySideDocument::build({entry}, {}, layout);
            QCOMPARE(document.rowCount(), 3);
            // Index 2 is the third row, the one after the two that stay visible when the section
            // is collapsed. The column's text and its list of row kinds run in step, so the same
            // index is used in both.
            QCOMPARE(document.column(Side::right).text.split(u'\n').at(2), entry.facts.binaryDescription());
            QCOMPARE(document.column(Side::right).kinds.at(2), SideBySideDocument::RowKind::placeholder);
            QCOMPARE(document.sections.first().facts, entry.facts);
            const SideBySideDocument collapsed =
                SideBySideDocument::build({entry}, {QStringLiteral("i.png")}, layout);
            // Collapsing takes the 3 rows down to 2, and the hidden count accounts for the missing
            // one.
            QCOMPARE(collapsed.rowCount(), 2);
            QCOMPARE(collapsed.sections.first().hiddenLineCount, 1);
        }
    }

    // A file is folded when it has a reason to be skimmed and is neither reviewed nor opened. The
    // files shown collapsed are the folded ones plus all the reviewed ones.
    void foldedFiles_data()
    {
        QTest::addColumn<QStringList>("reviewed");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("folded");
        QTest::addColumn<QStringList>("shownCollapsed");
        // Files: yarn.lock (a lock file), a.js (minified), b.c (read).
        QTest::newRow("at first") << QStringList() << QStringList() << QStringList{"a.js", "yarn.lock"}
                                  << QStringList{"a.js", "yarn.lock"};
        QTest::newRow("one opened") << QStringList() << QStringList{"yarn.lock"} << QStringList{"a.js"}
                                    << QStringList{"a.js"};
        // Reviewing a.js takes it out of the folded set but keeps it collapsed. b.c has no reason
        // to be skimmed, so it is never folded, yet being reviewed collapses it as well.
        QTest::newRow("one reviewed, one read file reviewed")
            << QStringList{"a.js", "b.c"} << QStringList() << QStringList{"yarn.lock"}
            << QStringList{"a.js", "b.c", "yarn.lock"};
        // Opening a.js alone would leave it expanded; a review outweighs that, so it is collapsed
        // again without returning to the folded set.
        QTest::newRow("opened and then reviewed")
            << QStringList{"a.js"} << QStringList{"a.js"} << QStringList{"yarn.lock"}
            << QStringList{"a.js", "yarn.lock"};
    }
    void foldedFiles()
    {
        QFETCH(QStringList, reviewed);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, folded);
        QFETCH(QStringList, shownCollapsed);
        QList<ChangeSetDocument::Entry> entries{
            ChangeSetFixtures::entry(QStringLiteral("yarn.lock"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n")),
            ChangeSetFixtures::entry(QStringLiteral("a.js"), patchAdding({QString(6000, u'x')})),
            ChangeSetFixtures::entry(QStringLiteral("b.c"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"))};
        // Folding goes by this field, which loading would otherwise fill in. The third entry keeps
        // none, which makes it the ordinary file of the three.
        entries[0].facts.skimReason = Reason::lockFile;
        entries[1].facts.skimReason = Reason::minified;
        // Converting to sets makes the comparison independent of the order in which the rows list
        // their paths.
        const auto set = [](const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); };
        QCOMPARE(FoldedFiles::folded(entries, set(reviewed), set(opened)), set(folded));
        QCOMPARE(FoldedFiles::shownCollapsed(entries, set(reviewed), set(opened)), set(shownCollapsed));
        // The reasons depend on the entries alone, not on what was reviewed or opened, and b.c has
        // no key instead of an empty text.
        QCOMPARE(FoldedFiles::reasons(entries),
                 (QHash<QString, QString>{{"yarn.lock", "Lock file"}, {"a.js", "Minified"}}));
    }

    // What loading finds out about each file: attributes for tracked and untracked files alike,
    // lock files by name, minified bundles by their lines, binary files with their sizes.
    void loadedEntriesKnowTheirFacts()
    {
        ScratchRepository repository;
        repository.writeFile(".gitattributes",
                             "gen/** linguist-generated\n*.dat -diff\nvendor.js linguist-generated=false\n");
        repository.writeFile("gen/api.c", "int a;\n");
        repository.writeFile("blob.dat", "plain text\n");
        repository.writeFile("package-lock.json", "{}\n");
        // The length is passed because the literal holds zero bytes, at which a plain conversion
        // would stop. 7 + 1000 gives the old size of 1007 expected below, and 7 + 2500 the new one
        // of 2507. The zero bytes are also what makes git see the file as binary.
        repository.writeFile("image.bin", QByteArray("\x89PNG\0\0\0", 7) + QByteArray(1000, 'a'));
        repository.writeFile("gone.bin", QByteArray("\0\1\2", 3) + QByteArray(300, 'b'));
        repository.writeFile("vendor.js", "var a;\n");
        repository.writeFile("plain.c", "int a;\n");
        repository.commitAll("base");
        // Everything after this stays uncommitted, so the first load has to find it in the work
        // tree.
        repository.switchBranch("feature");
        repository.writeFile("gen/api.c", "int b;\n");
        repository.writeFile("gen/new.c", "int c;\n"); // untracked
        repository.writeFile("blob.dat", "other text\n");
        repository.writeFile("package-lock.json", "{\"a\": 1}\n");
        repository.writeFile("image.bin", QByteArray("\x89PNG\0\0\0", 7) + QByteArray(2500, 'c'));
        QVERIFY(repository.removeFile("gone.bin"));
        // One line of 6,000 characters passes the 5,000 limit. The attribute set to false rules
        // out the generated reason but does not stop this one from applying.
        repository.writeFile("vendor.js", QByteArray(6000, 'v') + '\n');
        repository.writeFile("plain.c", "int b;\n");
        repository.writeFile("added.bin", QByteArray("\0\0", 2) + QByteArray(40, 'd')); // untracked

        const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
        // Nine files differ from the base: seven edited or deleted ones and two untracked. The
        // attributes file did not change, so it is not among them.
        QCOMPARE(entries.size(), 9);
        // For a path that was not loaded this returns a mix that no expectation below uses,
        // generated and binary without sizes, so a missing entry fails the comparison instead of
        // crashing on a null pointer.
        const auto facts = [&](const char *path) {
            const ChangeSetDocument::Entry *entry = entryOf(entries, QString::fromLatin1(path));
            return entry ? entry->facts : FileFacts{.skimReason = Reason::generated, .isBinary = true};
        };
        QCOMPARE(facts("gen/api.c"), FileFacts{.skimReason = Reason::generated});
        QCOMPARE(facts("gen/new.c"), FileFacts{.skimReason = Reason::generated});
        // The -diff attribute alone yields both the generated reason and the binary flag. Both
        // texts happen to be 11 bytes long, line break included.
        QCOMPARE(
            facts("blob.dat"),
            (FileFacts{.skimReason = Reason::generated, .isBinary = true, .oldSize = 11, .newSize = 11}));
        QCOMPARE(facts("package-lock.json"), FileFacts{.skimReason = Reason::lockFile});
        // The content starts like a PNG, but the expected facts leave isImage at its default: the
        // extension decides, and .bin is not an image's.
        QCOMPARE(facts("image.bin"), (FileFacts{.isBinary = true, .oldSize = 1007, .newSize = 2507}));
        // A deleted file has only an old size, 3 + 300, and an added one only a new size, 2 + 40.
        // The other side stays empty, not zero.
        QCOMPARE(facts("gone.bin"), (FileFacts{.isBinary = true, .oldSize = 303}));
        QCOMPARE(facts("added.bin"), (FileFacts{.isBinary = true, .newSize = 42}));
        QCOMPARE(facts("vendor.js"), FileFacts{.skimReason = Reason::minified});
        QCOMPARE(facts("plain.c"), FileFacts{});

        // In a commit's review the new version's size is the commit's.
        repository.commitAll("feature");
        const GitChangeContext commit =
            ChangeSetFixtures::loadContext(repository.path(), GitDiffScope::commit(repository.revParse()));
        const QList<ChangeSetDocument::Entry> committed = GitChangeSet::loadDocumentEntries(commit);
        // The commit took in the very bytes the work tree held, and its parent is the base, so
        // both sizes equal those of the first load.
        const ChangeSetDocument::Entry *image = entryOf(committed, QStringLiteral("image.bin"));
        QVERIFY(image);
        QCOMPARE(image->facts, (FileFacts{.isBinary = true, .oldSize = 1007, .newSize = 2507}));
    }

    // In git's short status the first character stands for the index and the second for the work
    // tree. A letter in a place gives that place's mark, whichever letter it is, and staged comes
    // before unstaged in the names.
    void marksOfPorcelainPairs_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("staged") << "M " << QStringList{"staged"};
        QTest::newRow("unstaged") << " M" << QStringList{"unstaged"};
        QTest::newRow("both") << "MM" << QStringList{"staged", "unstaged"};
        QTest::newRow("added, then deleted in the work tree") << "AD" << QStringList{"staged", "unstaged"};
        QTest::newRow("renamed in the index") << "R " << QStringList{"staged"};
        // The double question mark is a case of its own: read place by place, it would give staged
        // and unstaged.
        QTest::newRow("untracked") << "??" << QStringList{"untracked"};
        QTest::newRow("conflicted") << "UU" << QStringList{"staged", "unstaged"};
    }
    void marksOfPorcelainPairs()
    {
        QFETCH(QString, pair);
        QFETCH(QStringList, marks);
        QCOMPARE(GitChangeMarks::fromPorcelainPair(pair).names(), marks);
    }

    // Each file's marks say where its changes lie, from the change set's own records.
    void changeSetsMarkWhereChangesLie()
    {
        ScratchRepository repository;
        // same.txt is never touched after the base commit, so it must be absent from the marks
        // below, not present with an empty list.
        for (const char *name :
             {"committed.txt", "committed-then-edited.txt", "staged.txt", "both.txt", "same.txt"})
            repository.writeFile(QString::fromLatin1(name), "base\n");
        repository.commitAll("base");
        repository.switchBranch("feature");
        repository.writeFile("committed.txt", "branch\n");
        repository.writeFile("committed-then-edited.txt", "branch\n");
        repository.commitAll("branch");
        // This edit comes after the branch's commit and is not staged, so the file differs in two
        // places at once and needs two marks.
        repository.writeFile("committed-then-edited.txt", "edited\n");
        repository.writeFile("staged.txt", "staged\n");
        repository.writeFile("both.txt", "staged\n");
        // Staging has to come before the second write to both.txt. The index then holds "staged"
        // and the work tree "and more", which gives the file both marks.
        repository.git({"add", "staged.txt", "both.txt"});
        repository.writeFile("both.txt", "and more\n");
        repository.writeFile("new.txt", "new\n");

        const auto marksOf = [](const GitChangeContext &context) {
            QHash<QString, QStringList> marks;
            for (const GitChangedFile &file : context.files)
                marks.insert(file.path, file.marks.names());
            return marks;
        };
        const QHash<QString, QStringList> branch = marksOf(ChangeSetFixtures::loadContext(repository.path()));
        QCOMPARE(branch,
                 (QHash<QString, QStringList>{{"committed.txt", {"committed"}},
                                              {"committed-then-edited.txt", {"committed", "unstaged"}},
                                              {"staged.txt", {"staged"}},
                                              {"both.txt", {"staged", "unstaged"}},
                                              {"new.txt", {"untracked"}}}));
        // A refresh that reads only the work tree's status again keeps the commits' marks.
        std::optional<GitChangeSet::LoadBasis> basis =
            GitChangeSet::loadFollowing(repository.path(), GitDiffScope::branch(), std::nullopt).basis;
        // Staging moves the later edit from the work tree to the index without making a commit.
        // The file's second mark should turn from unstaged to staged while its first one stays.
        repository.git({"add", "committed-then-edited.txt"});
        // The basis of the first load is handed back in, which lets this load reuse what it knows
        // about the commits. The first call had no basis to pass.
        const GitChangeSet::FollowingLoad again =
            GitChangeSet::loadFollowing(repository.path(), GitDiffScope::branch(), basis);
        QVERIFY(again.workTreeOnly);
        QCOMPARE(marksOf(*again.result.repository).value("committed-then-edited.txt"),
                 (QStringList{"committed", "staged"}));
        // A commit's review is all committed: no marks tell its files apart.
        const GitChangeContext commit =
            ChangeSetFixtures::loadContext(repository.path(), GitDiffScope::commit(repository.revParse()));
        // The last commit touched just these two files. The staged, unstaged and untracked ones
        // are no part of it, so they do not appear.
        QCOMPARE(marksOf(commit),
                 (QHash<QString, QStringList>{{"committed.txt", {}}, {"committed-then-edited.txt", {}}}));
    }

    // The extension counts in either case, as b.JPG shows, and it has to follow a name in the last
    // part of the path. SVG counts as an image although it is text.
    void imagePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isImage");
        for (const char *name :
             {"a.png", "b.JPG", "c.jpeg", "d.gif", "e.webp", "f.bmp", "g.ico", "art/h.svg"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        QTest::newRow("no name before the extension") << ".png" << false;
        QTest::newRow("another binary") << "a.pdf" << false;
        QTest::newRow("folder named like one") << "x.png/readme" << false;
    }
    void imagePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, isImage);
        QCOMPARE(FileFacts::isImagePath(path), isImage);
    }

    // A band of pictures takes 12 rows. Split puts both versions side by side in one band; unified
    // stacks them, so two versions take 24 and one takes 12. With no bytes for either side there
    // is no band.
    void imageRows_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<bool>("hasOld");
        QTest::addColumn<bool>("hasNew");
        QTest::addColumn<int>("rows");
        QTest::newRow("split, changed") << DiffLayoutMode::split << true << true << 12;
        QTest::newRow("unified, changed: one above the other")
            << DiffLayoutMode::unified << true << true << 24;
        QTest::newRow("unified, added") << DiffLayoutMode::unified << false << true << 12;
        QTest::newRow("split, deleted") << DiffLayoutMode::split << true << false << 12;
        QTest::newRow("unreadable both") << DiffLayoutMode::unified << false << false << 0;
    }
    void imageRows()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(bool, hasOld);
        QFETCH(bool, hasNew);
        QFETCH(int, rows);
        ChangeSetDocument::Entry entry = ChangeSetFixtures::entry(
            QStringLiteral("i.png"),
            QStringLiteral("diff --git a/i.png b/i.png\nBinary files a/i.png and b/i.png differ\n"));
        entry.facts.isBinary = true;
        entry.facts.isImage = true;
        // A few arbitrary bytes will do, as the row count depends on whether bytes are present,
        // not on whether they decode to a picture.
        if (hasOld)
            entry.oldImage = QByteArray("old");
        if (hasNew)
            entry.newImage = QByteArray("new");
        const SideBySideDocument document = SideBySideDocument::build({entry}, {}, layout);
        const SideBySideDocument::Section &section = document.sections.first();
        // Header, the pictures' rows, then the binary file's sizes.
        QCOMPARE(document.rowCount(), 2 + rows + 1);
        // The range counts from 1 and includes both ends. For 12 rows it is 3 to 14, followed by
        // the sizes in row 15, the last of 2 + 12 + 1. Without pictures there is no range at all,
        // not an empty one.
        QCOMPARE(section.imageRows, rows ? std::optional(RowRange{3, 2 + rows}) : std::nullopt);
        // The count covers what collapsing would hide and is the same whether the section is open
        // or collapsed: 13 for one band, 25 for two and 1 for none.
        QCOMPARE(section.hiddenLineCount, rows + 1);
        const SideBySideDocument collapsed =
            SideBySideDocument::build({entry}, {QStringLiteral("i.png")}, layout);
        QCOMPARE(collapsed.sections.first().imageRows, std::nullopt);
        QCOMPARE(collapsed.sections.first().hiddenLineCount, rows + 1);
    }

    // Both versions' bytes come the way texts do: the old from git's objects, the new from the
    // work tree without following a link or reading a special file, and within the size limit.
    void imagesBringTheirBytes()
    {
        ScratchRepository repository;
        const QByteArray oldPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'o');
        const QByteArray newPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'n');
        repository.writeFile("logo.png", oldPicture);
        repository.writeFile("gone.gif", "GIF89a old");
        repository.writeFile("big.jpg", "small");
        repository.writeFile("linked.png", "a picture");
        repository.writeFile("outside.txt", "a secret");
        repository.commitAll("base");
        repository.switchBranch("feature");
        repository.writeFile("logo.png", newPicture);
        repository.writeFile("art/icon.svg",
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n");
        QVERIFY(repository.removeFile("gone.gif"));
        // One byte over the limit drops the new version only; the old one, five bytes long, still
        // has to come through.
        repository.writeFile("big.jpg", QByteArray(SizeLimits::image + 1, '\0')); // binary: no patch to omit
        // The file must go first, because a link cannot be made under a name that is taken. If the
        // link were followed, the text of outside.txt would show up as the new picture.
        QVERIFY(repository.removeFile("linked.png"));
        QVERIFY(QFile::link(repository.filePath("outside.txt"), repository.filePath("linked.png")));
        // Opening a pipe to read waits until something writes to it, so a loader that tried would
        // hang here. No comparison names pipe.png; that the load returns at all is the check.
        QVERIFY(::mkfifo(QFile::encodeName(repository.filePath("pipe.png")).constData(), 0600) == 0);

        const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
        // A path that was not loaded gives an old image of "not loaded", which matches no
        // expectation, so it cannot pass for a file without bytes.
        const auto images = [&](const char *path) {
            const ChangeSetDocument::Entry *entry = entryOf(entries, QString::fromLatin1(path));
            return entry ? std::pair(entry->oldImage, entry->newImage)
                         : std::pair(std::optional<QByteArray>("not loaded"), std::optional<QByteArray>());
        };
        using Pair = std::pair<std::optional<QByteArray>, std::optional<QByteArray>>;
        QCOMPARE(images("logo.png"), Pair(oldPicture, newPicture));
        QCOMPARE(images("art/icon.svg"),
                 Pair(std::nullopt,
                      QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>\n")));
        QCOMPARE(images("gone.gif"), Pair(QByteArray("GIF89a old"), std::nullopt));
        QCOMPARE(images("big.jpg"), Pair(QByteArray("small"), std::nullopt));
        QCOMPARE(images("linked.png"), Pair(QByteArray("a picture"), std::nullopt));
        // The entry is used without a null check because the comparison of its images above would
        // already have ended the test if it were missing.
        QVERIFY(entryOf(entries, QStringLiteral("art/icon.svg"))->facts.isImage);

        // A commit's review takes the new version from the commit.
        QVERIFY(QFile::remove(repository.filePath("pipe.png")));
        repository.commitAll("feature");
        // Changed after the commit so that the two sources differ. Otherwise bytes wrongly read
        // from the work tree would look the same as the commit's.
        repository.writeFile("logo.png", "changed again in the work tree");
        const QList<ChangeSetDocument::Entry> committed = GitChangeSet::loadDocumentEntries(
            ChangeSetFixtures::loadContext(repository.path(), GitDiffScope::commit(repository.revParse())));
        const ChangeSetDocument::Entry *logo = entryOf(committed, QStringLiteral("logo.png"));
        QVERIFY(logo);
        QCOMPARE(logo->oldImage, std::optional(oldPicture));
        QCOMPARE(logo->newImage, std::optional(newPicture));
    }

    // Each blob is held to maxSize, and those kept are added up in the order of the names against
    // maxTotal. One that is left out gives an empty optional and does not stop the ones after it.
    void storedBlobsWithinTheirLimits_data()
    {
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<qint64>("maxTotal");
        QTest::addColumn<QList<bool>>("kept");
        // Names: a.txt (5 bytes), missing, b.txt (3 bytes), a.txt again, a name with a line break.
        QTest::newRow("room for all")
            << qint64(10) << qint64(100) << QList<bool>{true, false, true, true, false};
        QTest::newRow("each at most 4 bytes")
            << qint64(4) << qint64(100) << QList<bool>{false, false, true, false, false};
        // The first two found take 5 + 3 = 8 bytes. The second a.txt would make 13, over 12, so it
        // is left out: a repeated name is counted again.
        QTest::newRow("12 bytes together, in order")
            << qint64(10) << qint64(12) << QList<bool>{true, false, true, false, false};
    }
    void storedBlobsWithinTheirLimits()
    {
        QFETCH(qint64, maxSize);
        QFETCH(qint64, maxTotal);
        QFETCH(QList<bool>, kept);
        ScratchRepository repository;
        repository.writeFile("a.txt", "12345");
        repository.writeFile("b.txt", "abc");
        repository.commitAll("base");
        const QList<QByteArray> names{"HEAD:a.txt", "HEAD:missing", "HEAD:b.txt", "HEAD:a.txt",
                                      "HEAD:a\n.txt"};
        const QList<std::optional<QByteArray>> blobs =
            GitChangeSet::storedBlobs(names, repository.path(), maxSize, maxTotal);
        // There is one result per name in the same order, also for names that are missing or
        // cannot be read, so callers can match them by index.
        QCOMPARE(blobs.size(), names.size());
        // The empty entries only keep the positions in line; they are not compared, since no row
        // expects those two names to be kept.
        const QList<QByteArray> contents{"12345", {}, "abc", "12345", {}};
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Whether a value is there is checked first, and a failed comparison leaves the
            // function, so the value is only read where it exists.
            QCOMPARE(blobs.at(i).has_value(), kept.at(i));
            if (kept.at(i))
                QCOMPARE(*blobs.at(i), contents.at(i));
        }
    }

    void storedSizesOfNamesGitCannotRead()
    {
        ScratchRepository repository;
        repository.writeFile("a.txt", "12345");
        repository.commitAll("base");
        // "HEAD:" names the commit's top folder, not a file, so it has no size, just like the
        // missing, broken and empty names. The readable name is repeated at the end to show that
        // the four before it do not shift later answers.
        const QList<std::optional<qint64>> sizes = GitChangeSet::storedSizes(
            {"HEAD:a.txt", "HEAD:missing", "HEAD:a\n.txt", "", "HEAD:", "HEAD:a.txt"}, repository.path());
        QCOMPARE(sizes, (QList<std::optional<qint64>>{5, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, 5}));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
