// The pure parts of following a branch: reviewed files against new patches, the reader's place
// across a rebuilt document, which entries a refresh keeps, the status texts and the comments
// whose lines changed.
#include "changesetfixtures.h"
#include "review/entryreuse.h"
#include "review/followstatus.h"
#include "review/readingplace.h"
#include "review/reviewcommenting.h"
#include "review/reviewedfiles.h"
#include "review/reviewrefresh.h"
#include "review/worktreeidentities.h"
#include "scratchrepository.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using ChangeSetFixtures::entry;
using Entry = ChangeSetDocument::Entry;

// "a=1,b=2" → {a: 1, b: 2}
QHash<QString, QString> hashOf(const QString &pairs)
{
    QHash<QString, QString> result;
    for (const QString &pair : pairs.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return result;
}

QMap<QString, QString> mapOf(const QString &pairs)
{
    QMap<QString, QString> result;
    const QHash<QString, QString> hash = hashOf(pairs);
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QSet<QString> setOf(const QString &paths)
{
    const QStringList list = paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

// The patch of a new file of the given lines.
QString addedFilePatch(const QStringList &lines)
{
    QString patch = QStringLiteral("@@ -0,0 +1,%1 @@\n").arg(lines.size());
    for (const QString &line : lines)
        patch += QLatin1Char('+') + line + QLatin1Char('\n');
    return patch;
}

QStringList numbered(const QString &prefix, int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
    return lines;
}

SideBySideDocument documentOf(const QList<Entry> &entries, DiffLayoutMode layout = DiffLayoutMode::unified,
                              const QSet<QString> &collapsed = {})
{
    return SideBySideDocument::build(entries, collapsed, layout);
}

// The row showing the right-hand text in the section of the path.
int rowOf(const SideBySideDocument &document, const QString &path, const QString &text)
{
    const auto section = document.sectionForPath(path);
    const QStringList rows = document.rightText.split(QLatin1Char('\n'));
    for (int row = section->headerLine; row <= section->endLine; ++row) {
        if (rows.value(row - 1) == text)
            return row;
    }
    return -1;
}

Entry withNewText(Entry entry, const QString &newText)
{
    entry.newText = newText;
    return entry;
}

ReviewComment comment(const QString &path, qint64 start, qint64 end, const QString &codeText)
{
    ReviewComment result;
    result.id = QUuid::createUuid();
    result.filePath = path;
    result.startLine = start;
    result.endLine = end;
    result.codeText = codeText;
    result.body = QStringLiteral("note");
    return result;
}

} // namespace

Q_DECLARE_METATYPE(ReviewedFiles::Reconciled)
Q_DECLARE_METATYPE(FollowStatus)

class TestReviewRefresh : public QObject {
    Q_OBJECT

private slots:
    void reconcile_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("collapsed");
        QTest::addColumn<QString>("reviewed");
        QTest::addColumn<ReviewedFiles::Reconciled>("expected");
        QTest::newRow("unchanged reviewed file stays collapsed")
            << "a=1,b=2"
            << "a"
            << "a=1" << ReviewedFiles::Reconciled{{"a"}, mapOf("a=1"), {}};
        QTest::newRow("changed patch opens the file and marks it")
            << "a=9"
            << "a"
            << "a=1" << ReviewedFiles::Reconciled{{}, mapOf("a=1"), {"a"}};
        QTest::newRow("stored before fingerprints: adopts the present patch")
            << "a=1"
            << "a"
            << "" << ReviewedFiles::Reconciled{{"a"}, mapOf("a=1"), {}};
        QTest::newRow("open and still different stays marked")
            << "a=7"
            << ""
            << "a=1" << ReviewedFiles::Reconciled{{}, mapOf("a=1"), {"a"}};
        QTest::newRow("back to the reviewed patch is forgotten") << "a=1"
                                                                 << ""
                                                                 << "a=1" << ReviewedFiles::Reconciled{};
        QTest::newRow("files no longer in the review are forgotten") << "b=2"
                                                                     << "a"
                                                                     << "a=1" << ReviewedFiles::Reconciled{};
    }

    void reconcile()
    {
        QFETCH(QString, current);
        QFETCH(QString, collapsed);
        QFETCH(QString, reviewed);
        QFETCH(ReviewedFiles::Reconciled, expected);
        QCOMPARE(ReviewedFiles::reconcile(hashOf(current), setOf(collapsed), mapOf(reviewed)), expected);
    }

    void progressCountsCollapsedFilesWithUnchangedPatches()
    {
        const ReviewedFiles::Progress progress =
            ReviewedFiles::progress(hashOf("a=1,b=2,c=3,d=4"), setOf("a,b,c"), mapOf("a=1,b=changed"));
        QCOMPARE(progress, (ReviewedFiles::Progress{2, 4})); // c has no fingerprint yet: reviewed
        QCOMPARE(ReviewedFiles::progressText({12, 40}), QStringLiteral("12 of 40 files reviewed"));
        QCOMPARE(ReviewedFiles::progressText({0, 1}), QStringLiteral("0 of 1 file reviewed"));
    }

    void fingerprintsFollowThePatchAndTheContentWhereThePatchCannotTell()
    {
        const Entry patch = entry("a", "@@ -1 +1 @@\n-x\n+y\n");
        QCOMPARE(ReviewedFiles::patchFingerprint(patch), ReviewedFiles::patchFingerprint(patch));
        QVERIFY(ReviewedFiles::patchFingerprint(patch)
                != ReviewedFiles::patchFingerprint(entry("a", "@@ -1 +1 @@\n-x\n+z\n")));
        // The content identity changes nothing for a patch that shows its lines…
        QCOMPARE(ReviewedFiles::patchFingerprint(patch, "one"),
                 ReviewedFiles::patchFingerprint(patch, "two"));
        // …and tells versions of a binary file or a placeholder apart.
        const Entry binary = entry("b", "Binary files a/b and b/b differ\n");
        QVERIFY(ReviewedFiles::patchFingerprint(binary, "one")
                != ReviewedFiles::patchFingerprint(binary, "two"));
        const Entry placeholder = entry("c", "Diff is too large to preview (6 MB).", true);
        QVERIFY(ReviewedFiles::patchFingerprint(placeholder)
                != ReviewedFiles::patchFingerprint(entry("c", placeholder.body)));
    }

    void readingPlaceIsFoundAgain_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("unified") << int(DiffLayoutMode::unified);
        QTest::newRow("split") << int(DiffLayoutMode::split);
    }

    void readingPlaceIsFoundAgain()
    {
        QFETCH(int, layout);
        const auto mode = DiffLayoutMode(layout);
        const QStringList lines = numbered("f", 1, 40);
        const QList<Entry> before{entry("a.txt", addedFilePatch(numbered("a", 1, 10))),
                                  entry("f.txt", addedFilePatch(lines)),
                                  entry("z.txt", addedFilePatch(numbered("z", 1, 5)))};
        const SideBySideDocument old = documentOf(before, mode);
        const int top = rowOf(old, "f.txt", "f 20");
        const std::optional<ReadingPlace> place = ReadingPlace::capture(old, top);
        QVERIFY(place);
        QCOMPARE(place->path, QStringLiteral("f.txt"));
        QCOMPARE(place->newLine, 20);

        // Nothing changed: the same row.
        QCOMPARE(place->row(old), top);

        // Lines inserted above it, in its own file and in the file before: the same text.
        QStringList inserted = lines;
        inserted.insert(3, QStringLiteral("new one"));
        inserted.insert(3, QStringLiteral("new two"));
        const SideBySideDocument grown = documentOf({entry("a.txt", addedFilePatch(numbered("a", 1, 30))),
                                                     entry("f.txt", addedFilePatch(inserted)), before.at(2)},
                                                    mode);
        QCOMPARE(place->row(grown), rowOf(grown, "f.txt", "f 20"));

        // Its line and the next removed: the first remembered line still there.
        QStringList removed = lines;
        removed.removeAt(19);
        removed.removeAt(19);
        const SideBySideDocument shrunk =
            documentOf({before.at(0), entry("f.txt", addedFilePatch(removed)), before.at(2)}, mode);
        QCOMPARE(place->row(shrunk), rowOf(shrunk, "f.txt", "f 22"));

        // Rewritten beyond recognition: the same line number.
        const SideBySideDocument rewritten = documentOf(
            {before.at(0), entry("f.txt", addedFilePatch(numbered("g", 1, 40))), before.at(2)}, mode);
        QCOMPARE(place->row(rewritten), rowOf(rewritten, "f.txt", "g 20"));

        // Collapsed: its header. Gone: the next file's header, else the previous one's.
        const SideBySideDocument collapsed = documentOf(before, mode, {"f.txt"});
        QCOMPARE(place->row(collapsed), collapsed.sectionForPath("f.txt")->headerLine);
        const SideBySideDocument gone = documentOf({before.at(0), before.at(2)}, mode);
        QCOMPARE(place->row(gone), gone.sectionForPath("z.txt")->headerLine);
        const SideBySideDocument onlyFirst = documentOf({before.at(0)}, mode);
        QCOMPARE(place->row(onlyFirst), onlyFirst.sectionForPath("a.txt")->headerLine);
        QVERIFY(!place->rowInSameFile(onlyFirst));

        // A header row stays that header row.
        const int header = old.sectionForPath("f.txt")->headerLine;
        QCOMPARE(ReadingPlace::capture(old, header + 1)->row(grown),
                 grown.sectionForPath("f.txt")->headerLine + 1);
    }

    void rowsOfASelectionMoveWithTheirLines()
    {
        const QList<Entry> before{entry("f.txt", addedFilePatch(numbered("f", 1, 20)))};
        QStringList inserted = numbered("f", 1, 20);
        inserted.prepend(QStringLiteral("first"));
        const SideBySideDocument old = documentOf(before);
        const SideBySideDocument now = documentOf({entry("f.txt", addedFilePatch(inserted))});
        const int start = rowOf(old, "f.txt", "f 5");
        const auto moved = ReadingPlace::mapRows(old, now, {start, start + 2});
        QCOMPARE(moved, (std::pair{rowOf(now, "f.txt", "f 5"), rowOf(now, "f.txt", "f 7")}));
        QCOMPARE(ReviewCommenting::rowsText(now, *moved), QStringLiteral("f 5\nf 6\nf 7"));
        QVERIFY(
            !ReadingPlace::mapRows(old, documentOf({entry("g.txt", before.first().body)}), {start, start}));
    }

    void planKeepsEntriesWhoseInputsAreTheSame()
    {
        GitChangeContext context;
        for (const char *path : {"kept", "edited", "placeholder", "restaged", "new"})
            context.files.append(ChangeSetFixtures::changedFile(path));
        context.files[3].status = GitFileStatus::added();
        const QList<Entry> previous{
            entry("kept", "@@ -1 +1 @@\n-a\n+b\n"), entry("edited", "@@ -1 +1 @@\n-a\n+c\n"),
            entry("placeholder", "No diff for this file.", true), entry("restaged", "@@ -1 +1 @@\n-a\n+d\n"),
            entry("gone", "@@ -1 +1 @@\n-a\n+e\n")};
        const EntryReuse::ContentIdentities before =
            hashOf("kept=1,edited=1,placeholder=1,restaged=1,gone=1");
        const EntryReuse::ContentIdentities after = hashOf("kept=1,edited=2,placeholder=1,restaged=1,new=1");

        const EntryReuse::Plan plan = EntryReuse::plan(previous, before, context, after);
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
        QCOMPARE(merged->at(0), previous.at(0));
        QCOMPARE(merged->at(4).body, QStringLiteral("loaded new"));
        QVERIFY(!EntryReuse::merge(context, plan, loaded.mid(1))); // a file missing

        // Beyond the document's limit only a full load knows which patches to omit.
        loaded[0].body = QString(ChangeSetDocument::maxDocumentSize, QLatin1Char('x'));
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
        const EntryReuse::ContentIdentities edited = EntryReuse::contentIdentities(context);
        QCOMPARE(edited.value("a.txt"), first.value("a.txt"));
        QVERIFY(edited.value("b.txt") != first.value("b.txt"));

        // A commit's files do not depend on the work tree.
        const GitChangeContext ofCommit =
            ChangeSetFixtures::loadContext(repository.path(), GitDiffScope::commit(commit));
        const EntryReuse::ContentIdentities committed = EntryReuse::contentIdentities(ofCommit);
        QCOMPARE(committed.size(), 1);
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
        QCOMPARE(kept.keys(), QStringList{"edited"});
        QCOMPARE(kept.value("edited"), std::optional<QString>("old edited"));
        // Without the identities of the previous entries nothing is kept.
        QVERIFY(EntryReuse::knownOldTexts(previous, {}, context, after).isEmpty());
    }

    void changedPathsListNewChangedAndGoneFiles()
    {
        const QList<Entry> before{entry("a", ""), entry("b", ""), entry("c", "")};
        const QList<Entry> after{entry("new", ""), entry("a", ""), entry("b", "")};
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
        out.write("two");
        out.close();
        QVERIFY(WorkTreeIdentities::read(QFile::encodeName(file)) != first);

        QVERIFY(QFile::link(QStringLiteral("file"), dir.filePath("link")));
        QVERIFY(WorkTreeIdentities::read(QFile::encodeName(dir.filePath("link")))
                    .startsWith(QStringLiteral("link:")));
        const QString fifo = dir.filePath("fifo");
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
        QCOMPARE(afterRacy.readCount(), 1);

        // Rewritten later with the same size, its modification time set back: the change time,
        // which no tool can set, tells.
        QTest::qSleep(50);
        QVERIFY(write("bbbb"));
        const struct timespec times[2] = {written.st_atim, written.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, file.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        QCOMPARE(nanoseconds(status().st_mtim), nanoseconds(written.st_mtim));
        QCOMPARE(status().st_size, written.st_size);
        WorkTreeIdentities third;
        QVERIFY(third.identity(file, second, later) != identity);
        QCOMPARE(third.readCount(), 1);

        // Gone: nothing is remembered of it.
        QVERIFY(QFile::remove(QFile::decodeName(file)));
        WorkTreeIdentities fourth;
        QCOMPARE(fourth.identity(file, third, later), QStringLiteral("missing"));
    }

    void followStatusTexts_data()
    {
        QTest::addColumn<FollowStatus>("status");
        QTest::addColumn<QString>("text");
        const QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0));
        QTest::newRow("nothing changed yet") << FollowStatus{} << "Following the branch";
        QTest::newRow("changed") << FollowStatus{false, false, "3 files changed", now.addSecs(-2)}
                                 << "3 files changed \u00B7 updated 2 s ago";
        QTest::newRow("just now") << FollowStatus{false, false, "1 file changed", now}
                                  << "1 file changed \u00B7 updated just now";
        QTest::newRow("minutes") << FollowStatus{false, false, "2 files changed", now.addSecs(-185)}
                                 << "2 files changed \u00B7 updated 3 min ago";
        QTest::newRow("paused") << FollowStatus{true, false, "2 files changed", now.addSecs(-7200)}
                                << "Paused \u00B7 updated 2 h ago";
        QTest::newRow("paused with changes")
            << FollowStatus{true, true, "2 files changed", now} << "Paused \u00B7 changes waiting";
    }

    void followStatusTexts()
    {
        QFETCH(FollowStatus, status);
        QFETCH(QString, text);
        QCOMPARE(status.text(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0))), text);
        QCOMPARE(FollowStatus::changedFilesText(1), QStringLiteral("1 file changed"));
        QCOMPARE(FollowStatus::changedFilesText(12), QStringLiteral("12 files changed"));
    }

    void commentsWithChangedLines_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("newText");
        const QString lf = QStringLiteral("one\ntwo\nthree\nfour\n");
        QTest::newRow("same lines") << qint64(2) << qint64(3) << "two\nthree" << false << lf;
        QTest::newRow("deleted lines between them")
            << qint64(2) << qint64(3) << "two\nold\nthree" << false << lf;
        QTest::newRow("a header row before them")
            << qint64(2) << qint64(2) << "\u25BE f.txt\ntwo" << false << lf;
        QTest::newRow("a line rewritten") << qint64(2) << qint64(3) << "two\n3" << true << lf;
        QTest::newRow("lines gone") << qint64(4) << qint64(9) << "four" << true << lf;
        // A line end is no part of a line: quotes and files read alike whichever they use.
        QTest::newRow("CR LF lines quoted without their CRs")
            << qint64(2) << qint64(3) << "two\nthree" << false << "one\r\ntwo\r\nthree\r\nfour\r\n";
        QTest::newRow("a quote with CR LF line ends")
            << qint64(2) << qint64(3) << "two\r\nthree" << false << lf;
    }

    void commentsWithChangedLines()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, codeText);
        QFETCH(bool, changed);
        QFETCH(QString, newText);
        const QList<Entry> entries{withNewText(entry("f.txt", "@@"), newText),
                                   entry("untexted.bin", "Binary files differ")};
        const ReviewComment onLines = comment("f.txt", start, end, codeText);
        const ReviewComment unjudged = comment("untexted.bin", 1, 1, "whatever");
        const ReviewComment elsewhere = comment("not-in-review.txt", 1, 1, "whatever");
        const QSet<QUuid> flagged =
            ReviewCommenting::commentsWithChangedLines(entries, {onLines, unjudged, elsewhere});
        QCOMPARE(flagged, changed ? QSet<QUuid>{onLines.id} : QSet<QUuid>{});
    }
};

QTEST_GUILESS_MAIN(TestReviewRefresh)
#include "tst_reviewrefresh.moc"
