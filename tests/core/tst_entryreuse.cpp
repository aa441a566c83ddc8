// Which entries a refresh keeps: the content identities of a change set's files and of work-tree
// items, the plan and the merge of kept and loaded entries, the old texts a reload keeps and the
// files a refresh reports as changed.
#include "changesetfixtures.h"
#include "review/entryreuse.h"
#include "review/reviewrefresh.h"
#include "review/worktreeidentities.h"
#include "scratchrepository.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using ChangeSetFixtures::entry;
using ChangeSetFixtures::hashOf;
using ChangeSetFixtures::withNewText;
using Entry = ChangeSetDocument::Entry;

} // namespace

class TestEntryReuse : public QObject {
    Q_OBJECT

private slots:
    void planKeepsEntriesWhoseInputsAreTheSame()
    {
        GitChangeContext context;
        for (const char *path : {"kept", "edited", "placeholder", "restaged", "new"})
            context.files.append(ChangeSetFixtures::changedFile(path));
        // Index 3 is restaged, so the order of the paths above matters. Its identity is the same
        // before and after; only the status differs from the previous entry, and that is enough to
        // load it again.
        context.files[3].status = GitFileStatus::added();
        // placeholder, marked by the flag true, keeps its identity as well but is not reused. gone
        // has no file in the context and must drop out.
        const QList<Entry> previous{
            entry("kept", "@@ -1 +1 @@\n-a\n+b\n"), entry("edited", "@@ -1 +1 @@\n-a\n+c\n"),
            entry("placeholder", "No diff for this file.", true), entry("restaged", "@@ -1 +1 @@\n-a\n+d\n"),
            entry("gone", "@@ -1 +1 @@\n-a\n+e\n")};
        const EntryReuse::ContentIdentities before =
            hashOf("kept=1,edited=1,placeholder=1,restaged=1,gone=1");
        const EntryReuse::ContentIdentities after = hashOf("kept=1,edited=2,placeholder=1,restaged=1,new=1");

        const EntryReuse::Plan plan = EntryReuse::plan(previous, before, context, after);
        // An entry is kept if its file is still in the context with the same status and identity
        // and it is no placeholder. edited fails on 1 against 2, and new has no previous entry.
        QCOMPARE(plan.reused.keys(), QStringList{"kept"});
        QStringList toLoad;
        for (const GitChangedFile &file : plan.toLoad)
            toLoad.append(file.path);
        QCOMPARE(toLoad, (QStringList{"edited", "placeholder", "restaged", "new"}));
        // Without identities (the commits could not be resolved) everything loads again.
        QVERIFY(EntryReuse::plan(previous, before, context, {}).reused.isEmpty());

        QList<Entry> loaded;
        for (const GitChangedFile &file : plan.toLoad)
            loaded.append(
                Entry{file, QStringLiteral("loaded ") + file.path, false, std::nullopt, std::nullopt});
        const std::optional<QList<Entry>> merged = EntryReuse::merge(context, plan, loaded);
        QVERIFY(merged);
        QCOMPARE(merged->size(), 5);
        // One kept and four loaded entries make up the context's five files: the previous entry
        // unchanged at 0 and the freshly loaded new at 4.
        QCOMPARE(merged->at(0), previous.at(0));
        QCOMPARE(merged->at(4).body, QStringLiteral("loaded new"));
        QVERIFY(!EntryReuse::merge(context, plan, loaded.mid(1))); // a file missing

        // Beyond the document's limit only a full load knows which patches to omit.
        loaded[0].body = QString(ChangeSetDocument::maxDocumentSize, QLatin1Char('x'));
        // That one body takes up the whole limit, so the other entries push the total past it and
        // merge() returns no list, as it does for a missing file.
        QVERIFY(!EntryReuse::merge(context, plan, loaded));
    }

    void contentIdentitiesFollowTheFilesInputs()
    {
        ScratchRepository::isolateGitConfiguration();
        ScratchRepository repository;
        repository.writeFile("a.txt", "a\n");
        repository.writeFile("b.txt", "b\n");
        repository.commitAll("base");
        repository.switchBranch("feature");
        repository.writeFile("a.txt", "a2\n");
        const QString commit = repository.commitAll("change a");
        repository.writeFile("b.txt", "b2\n");
        const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
        const EntryReuse::ContentIdentities first = EntryReuse::contentIdentities(context);
        QCOMPARE(QSet<QString>(first.keyBegin(), first.keyEnd()), (QSet<QString>{"a.txt", "b.txt"}));
        QCOMPARE(EntryReuse::contentIdentities(context), first);

        repository.writeFile("b.txt", "b3\n");
        // The context is the one loaded before the edit. contentIdentities() looks at the work
        // tree when it is called, so b.txt gets a new identity without a new context, while a.txt
        // keeps its own.
        const EntryReuse::ContentIdentities edited = EntryReuse::contentIdentities(context);
        QCOMPARE(edited.value("a.txt"), first.value("a.txt"));
        QVERIFY(edited.value("b.txt") != first.value("b.txt"));

        // A commit's files do not depend on the work tree.
        const GitChangeContext ofCommit =
            ChangeSetFixtures::loadContext(repository.path(), GitDiffScope::commit(commit));
        const EntryReuse::ContentIdentities committed = EntryReuse::contentIdentities(ofCommit);
        QCOMPARE(committed.size(), 1);
        // a.txt is the very file the commit changed, so an identity that depended on the work tree
        // would differ now.
        repository.writeFile("a.txt", "a4\n");
        QCOMPARE(EntryReuse::contentIdentities(ofCommit), committed);
    }

    void aReloadKeepsTheOldTextOfFilesWhoseOldVersionIsTheSame()
    {
        GitChangeContext context;
        for (const QString &path : QStringList{"edited", "restaged", "rebased", "placeholder", "new"})
            context.files.append(ChangeSetFixtures::changedFile(path));
        context.files[1].status = GitFileStatus::added();
        QList<Entry> previous;
        for (const QString &path : QStringList{"edited", "restaged", "rebased", "placeholder", "gone"})
            previous.append(withNewText(entry(path, "@@ -1 +1 @@\n-a\n+b\n", path == "placeholder"), "b\n"));
        for (Entry &item : previous)
            item.oldText = QStringLiteral("old ") + item.file.path;
        const QHash<QString, QString> before = hashOf("edited=1,restaged=1,rebased=1,placeholder=1,gone=1");
        const QHash<QString, QString> after = hashOf("edited=1,restaged=1,rebased=2,placeholder=1,new=1");

        const QHash<QString, std::optional<QString>> kept =
            EntryReuse::knownOldTexts(previous, before, context, after);
        // restaged falls out by its status, rebased by its identity going from 1 to 2 and
        // placeholder by its flag; new has no previous entry and gone has no file in the context.
        QCOMPARE(kept.keys(), QStringList{"edited"});
        QCOMPARE(kept.value("edited"), std::optional<QString>("old edited"));
        // Without the identities of the previous entries nothing is kept.
        QVERIFY(EntryReuse::knownOldTexts(previous, {}, context, after).isEmpty());
    }

    void changedPathsListNewChangedAndGoneFiles()
    {
        const QList<Entry> before{entry("a", ""), entry("b", ""), entry("c", "")};
        const QList<Entry> after{entry("new", ""), entry("a", ""), entry("b", "")};
        // Files of the new list come first, in its order, then those that are gone: new has no
        // earlier identity, b went from 1 to 2 and c is missing. a only moved from index 0 to 1,
        // which is no change.
        QCOMPARE(ReviewRefresh::changedPaths(before, hashOf("a=1,b=1,c=1"), after, hashOf("new=1,a=1,b=2")),
                 (QStringList{"new", "b", "c"}));
        QVERIFY(ReviewRefresh::changedPaths(before, hashOf("a=1,b=1,c=1"), before, hashOf("a=1,b=1,c=1"))
                    .isEmpty());
    }

    void workTreeIdentityReadsOnlyRegularFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("file");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("one");
        out.close();
        const QString first = WorkTreeIdentities::read(QFile::encodeName(file));
        QVERIFY(first.startsWith(QStringLiteral("file:")));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The new text is as long as the old one, so the size alone could not tell them apart.
        out.write("two");
        out.close();
        QVERIFY(WorkTreeIdentities::read(QFile::encodeName(file)) != first);

        // The target is an existing regular file, so the prefix link: shows that the link itself
        // is identified and not followed.
        QVERIFY(QFile::link(QStringLiteral("file"), dir.filePath("link")));
        QVERIFY(WorkTreeIdentities::read(QFile::encodeName(dir.filePath("link")))
                    .startsWith(QStringLiteral("link:")));
        const QString fifo = dir.filePath("fifo");
        // Opening a FIFO for reading normally blocks until a writer comes, so read() has to find
        // out the kind of the item before opening it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(WorkTreeIdentities::read(QFile::encodeName(fifo))
                    .startsWith(QStringLiteral("special:"))); // no hang
        QCOMPARE(WorkTreeIdentities::read(QFile::encodeName(dir.filePath("missing"))),
                 QStringLiteral("missing"));
    }

    void workTreeIdentitiesAreRememberedOnlyWhileTheyCanBeTrusted()
    {
        QTemporaryDir dir;
        const QByteArray file = QFile::encodeName(dir.filePath("file"));
        // The local QFile closes when the lambda returns, so the data has reached the file before
        // status() looks at it. A short write gives false.
        const auto write = [&file](const QByteArray &text) {
            QFile out(QFile::decodeName(file));
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
        };
        const auto status = [&file] {
            struct stat info {};
            ::lstat(file.constData(), &info);
            return info;
        };
        const auto nanoseconds = [](const struct timespec &time) {
            return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        QVERIFY(write("aaaa"));
        const struct stat written = status();
        // The later of the modification and change times counts as the last write. The time of
        // reading is passed to identity() as an argument, so the test can use a moment ten settle
        // times ahead without waiting for it.
        const qint64 writeTime = std::max(nanoseconds(written.st_mtim), nanoseconds(written.st_ctim));
        const qint64 later = writeTime + 10 * WorkTreeIdentities::settleNanoseconds;

        // Read well after its last write: remembered while nothing about it changes.
        WorkTreeIdentities first;
        const QString identity = first.identity(file, {}, later);
        QCOMPARE(first.readCount(), 1);
        WorkTreeIdentities second;
        QCOMPARE(second.identity(file, first, later), identity);
        QCOMPARE(second.readCount(), 0);

        // Read in the tick of its last write: a second save in the same tick, of the same size,
        // would leave every time as it is, so the file is read again next time.
        WorkTreeIdentities racy;
        racy.identity(file, {}, writeTime);
        WorkTreeIdentities afterRacy;
        QCOMPARE(afterRacy.identity(file, racy, later), identity);
        // The identity matches because the content is the same; the count of 1 shows that it was
        // read again and not taken from racy.
        QCOMPARE(afterRacy.readCount(), 1);

        // Rewritten later with the same size, its modification time set back: the change time,
        // which no tool can set, tells.
        QTest::qSleep(50);
        QVERIFY(write("bbbb"));
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        // Puts back the old times, access time first as the call expects. Doing so moves the
        // change time to the present.
        QCOMPARE(::utimensat(AT_FDCWD, file.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        // With modification time and size shown to be equal, the change time is what is left to
        // reveal the rewrite.
        QCOMPARE(nanoseconds(status().st_mtim), nanoseconds(written.st_mtim));
        QCOMPARE(status().st_size, written.st_size);
        WorkTreeIdentities third;
        QVERIFY(third.identity(file, second, later) != identity);
        QCOMPARE(third.readCount(), 1);

        // Gone: nothing is remembered of it.
        QVERIFY(QFile::remove(QFile::decodeName(file)));
        WorkTreeIdentities fourth;
        // third still holds an identity from before the removal, which must not be returned for a
        // file that no longer exists.
        QCOMPARE(fourth.identity(file, third, later), QStringLiteral("missing"));
    }
};

QTEST_GUILESS_MAIN(TestEntryReuse)
#include "tst_entryreuse.moc"
