/*
 * Tests how the files of a change set become document entries, which carry a patch or a
 * placeholder message and, where the content allows it, the old and new text. Some tests build
 * scratch repositories, load a context from them and compare the patch loadDiff gives for one file
 * with the entry loadDocumentEntries gives for the same file. Others pass ready-made results
 * through FakeEntryLoader, so sizes at the edge of a limit need no git run and the requests for
 * texts can be observed. Results belong to files by position, so the order of context.files has to
 * match the order of the results handed to a loader.
 */
#include "changesetfixtures.h"
#include "documents/documententries.h"
#include "foundation/sizelimits.h"
#include "git/gitchangeset.h"
#include "git/gitconcurrententryloader.h"
#include "scratchrepository.h"

#include <QLocale>
#include <QTest>
#include <functional>

using namespace GitChangeSet;

namespace {

using Entry = ChangeSetDocument::Entry;

using ChangeSetFixtures::loadContext;

// Returns the first file with this exact path. An unknown path gives an empty optional, so callers
// check it with QVERIFY, which leaves the test on failure, before they dereference it.
std::optional<GitChangedFile> fileAt(const GitChangeContext &context, const QString &path)
{
    for (const GitChangedFile &file : context.files) {
        if (file.path == path)
            return file;
    }
    return std::nullopt;
}

// Searches by the file's current path, so a renamed file is found under its new name. The entry is
// returned by value because callers pass the temporary list from loadDocumentEntries, which is
// gone once the statement ends.
std::optional<Entry> entryAt(const QList<Entry> &entries, const QString &path)
{
    for (const Entry &entry : entries) {
        if (entry.file.path == path)
            return entry;
    }
    return std::nullopt;
}

// Patches of chosen sizes without running git; records which files had their texts asked for.
class FakeEntryLoader : public GitEntryLoader {
public:
    // The results have to be in the order of the context's files, one for each file, because
    // nothing here ties a result to a path.
    explicit FakeEntryLoader(QList<GitDiffLoadResult> patches)
        : m_patches(std::move(patches))
    {
    }

    // Ignores which files are asked for and hands back the whole prepared list, so the test must
    // have prepared it for exactly the files it expects to be requested.
    QList<GitDiffLoadResult> loadPatches(const QList<GitChangedFile> &) override { return m_patches; }
    // Builds both texts from the file's path, so an entry that received another file's texts fails
    // the comparison. The paths are recorded in request order, which lets tests check the order as
    // well as the selection.
    QList<Texts> loadTexts(const QList<GitChangedFile> &files) override
    {
        QList<Texts> texts;
        for (const GitChangedFile &file : files) {
            textsAskedFor << file.path;
            texts << Texts{QStringLiteral("old ") + file.path, QStringLiteral("new ") + file.path};
        }
        return texts;
    }

    QStringList textsAskedFor;

private:
    QList<GitDiffLoadResult> m_patches;
};

// The same index gives an equal value each time, so tests can call it again for the expected file
// instead of keeping the first one. Nothing is created on disk.
GitChangedFile fakeFile(int index)
{
    const QString path = QStringLiteral("file%1.txt").arg(index);
    return GitChangedFile{path, path, QStringLiteral("/repo/") + path, std::nullopt,
                          GitFileStatus::modified()};
}

// Each "x" is one byte in UTF-8, so the count is also the byte size. The tail comes on top of it:
// a length of 10 with the tail "é" gives 11 characters but 12 bytes.
QString patchOfLength(qint64 asciiBytes, const QString &tail = QString())
{
    return QString(asciiBytes, QLatin1Char('x')) + tail;
}

// A branch on main with one file of every kind the per-file loading treats differently.
void makeBranch(ScratchRepository &repository)
{
    repository.writeFile(QStringLiteral("a.txt"), "alpha\n");
    repository.writeFile(QStringLiteral("b.txt"), "bravo\n");
    repository.writeFile(QStringLiteral("c.txt"), "charlie\ncharlie\ncharlie\ncharlie\n");
    // Read as a pattern, "[id]" matches one character, "i" or "d", so it would select pages/i.tsx.
    // Both files exist and both change, which makes such a mix-up visible in the patch.
    repository.writeFile(QStringLiteral("pages/[id].tsx"), "id\n");
    repository.writeFile(QStringLiteral("pages/i.tsx"), "i\n");
    // The length is given explicitly because the data contains zero bytes; without it the array
    // would end at the first one. Those zero bytes are also what makes git treat the file as
    // binary.
    repository.writeFile(QStringLiteral("image.bin"), QByteArray("\x89PNG\0\0\0\x01", 8));
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    repository.writeFile(QStringLiteral("a.txt"), "alpha 2\n");
    repository.removeFile(QStringLiteral("b.txt"));
    repository.git({QStringLiteral("mv"), QStringLiteral("c.txt"), QStringLiteral("C-renamed.txt")});
    // Three of the four lines stay, 24 of the new file's 39 bytes or about 61 percent, which is
    // above the 50 percent similarity git asks for by default before it reports a rename.
    repository.writeFile(QStringLiteral("C-renamed.txt"), "charlie\ncharlie\ncharlie\ncharlie edited\n");
    repository.commitAll(QStringLiteral("feature"));
    // From here on nothing is committed, so the change set has to combine the branch's commit with
    // edits in the work tree and an untracked file.
    repository.writeFile(QStringLiteral("pages/[id].tsx"), "id 2\n");
    repository.writeFile(QStringLiteral("pages/i.tsx"), "i 2\n");
    repository.writeFile(QStringLiteral("image.bin"), QByteArray("\x89PNG\0\0\0\x02", 8));
    repository.writeFile(QStringLiteral("u.txt"), "untracked\n");
}

using Build = std::function<void(ScratchRepository &)>;

// Ends the last line with a newline too. Otherwise appending "seven" would also change the line
// "six" in the diff, and git would add its note about the missing newline.
QByteArray numbered(const QStringList &words)
{
    return words.join(QLatin1Char('\n')).toUtf8() + '\n';
}

const QStringList sixWords{"one", "two", "three", "four", "five", "six"};

// A copy staged beside an edit of its source, which git's status reports as a copy.
void stagedCopy(ScratchRepository &repository, bool editCopy)
{
    // By default git status looks for renames only; this setting makes it look for copies as well.
    repository.git({QStringLiteral("config"), QStringLiteral("status.renames"), QStringLiteral("copies")});
    repository.writeFile(QStringLiteral("src.txt"), numbered(sixWords));
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    QStringList copied = sixWords;
    // One changed line of six leaves 22 of 28 bytes in common, still similar enough for git to
    // pair the copy with its source.
    if (editCopy)
        copied[2] = QStringLiteral("THREE");
    repository.writeFile(QStringLiteral("copy.txt"), numbered(copied));
    // The source has to change too: with this setting git considers only files modified in the
    // same change as sources of a copy. An untouched src.txt would leave copy.txt a plain
    // addition.
    repository.writeFile(QStringLiteral("src.txt"), numbered(sixWords + QStringList{"seven"}));
    // Git status pairs files it finds in the index; an untracked copy.txt would be listed as
    // untracked instead.
    repository.git({QStringLiteral("add"), QStringLiteral("-A")});
}

} // namespace

// Lets a QTest data column hold a Build, since the test data travels through Qt's meta-type
// system. The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Build)

class TestGitFileDiffs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so it takes effect before any of the
    // tests runs git.
    void initTestCase() { ScratchRepository::isolateGitConfiguration(); }

    // Qt Test pairs these slots by name: the one ending in _data fills a table, and the slot
    // without the suffix then runs once for each row. Renaming one without the other breaks the
    // pair.
    void patchAndTextsPerStatus_data();
    void patchAndTextsPerStatus();
    void loadDiffByUrl();
    void failuresBecomePlaceholders();
    void commitScopeTextsComeFromTheCommit();
    void patchSizeLimit_data();
    void patchSizeLimit();
    void textSizeLimit_data();
    void textSizeLimit();
    void textTest_data();
    void textTest();
    void documentBudget_data();
    void documentBudget();
    void patchLimits_data();
    void patchLimits();
    void placeholderMessages();
    void concurrentLoadKeepsOrderAndResults();
    void movedFilesShowOnlyTheirOwnPatch_data();
    void movedFilesShowOnlyTheirOwnPatch();
};

void TestGitFileDiffs::patchAndTextsPerStatus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("patchContains");
    QTest::addColumn<QStringList>("patchLacks");
    // An empty optional means that side has no text at all, as with the new side of a deleted
    // file. It differs from an optional holding an empty string, which is the text of an empty
    // file.
    QTest::addColumn<std::optional<QString>>("oldText");
    QTest::addColumn<std::optional<QString>>("newText");
    QTest::newRow("modified") << QStringLiteral("a.txt")
                              << QStringList{"diff --git a/a.txt b/a.txt", "-alpha\n", "+alpha 2\n"}
                              << QStringList{} << std::optional<QString>(QStringLiteral("alpha\n"))
                              << std::optional<QString>(QStringLiteral("alpha 2\n"));
    QTest::newRow("deleted") << QStringLiteral("b.txt") << QStringList{"deleted file mode", "-bravo\n"}
                             << QStringList{} << std::optional<QString>(QStringLiteral("bravo\n"))
                             << std::optional<QString>();
    QTest::newRow("untracked against /dev/null")
        << QStringLiteral("u.txt") << QStringList{"new file mode", "+untracked\n"} << QStringList{}
        << std::optional<QString>() << std::optional<QString>(QStringLiteral("untracked\n"));
    // Both paths go to git, so the patch shows the rename and its edit, and the old text is the
    // file it came from.
    QTest::newRow("renamed and edited")
        << QStringLiteral("C-renamed.txt")
        << QStringList{"rename from c.txt\nrename to C-renamed.txt\n", "-charlie\n+charlie edited\n"}
        << QStringList{"new file mode"}
        << std::optional<QString>(QStringLiteral("charlie\ncharlie\ncharlie\ncharlie\n"))
        << std::optional<QString>(QStringLiteral("charlie\ncharlie\ncharlie\ncharlie edited\n"));
    // The file's own name ends in "].tsx", so the forbidden "i.tsx" can only come from the
    // neighbouring file being drawn into the patch.
    QTest::newRow("bracketed name is no pattern")
        << QStringLiteral("pages/[id].tsx") << QStringList{"+id 2\n"} << QStringList{"i.tsx"}
        << std::optional<QString>(QStringLiteral("id\n")) << std::optional<QString>(QStringLiteral("id 2\n"));
    // Git prints a one-line "Binary files" notice in place of hunks. That still counts as a diff,
    // so the entry is no placeholder even though both texts are missing.
    QTest::newRow("binary keeps its patch, no texts")
        << QStringLiteral("image.bin") << QStringList{"Binary files"} << QStringList{}
        << std::optional<QString>() << std::optional<QString>();
}

// Loads the file twice, alone through loadDiff and as part of the whole document, and requires
// both patches to be identical. A difference between the two routes fails here even if both
// contain the expected lines.
void TestGitFileDiffs::patchAndTextsPerStatus()
{
    QFETCH(QString, path);
    QFETCH(QStringList, patchContains);
    QFETCH(QStringList, patchLacks);
    QFETCH(std::optional<QString>, oldText);
    QFETCH(std::optional<QString>, newText);
    ScratchRepository repository;
    makeBranch(repository);
    const GitChangeContext context = loadContext(repository.path());
    const std::optional<GitChangedFile> file = fileAt(context, path);
    QVERIFY(file);

    const GitDiffLoadResult result = loadDiff(*file, context);
    QCOMPARE(result.kind, GitDiffLoadResult::Kind::diff);
    QCOMPARE(result.diff.file, *file);
    // The whole patch is given as the failure message, because a bare "contains" check would not
    // show what git printed.
    for (const QString &text : patchContains)
        QVERIFY2(result.diff.patch.contains(text), qPrintable(result.diff.patch));
    for (const QString &text : patchLacks)
        QVERIFY2(!result.diff.patch.contains(text), qPrintable(result.diff.patch));

    const std::optional<Entry> entry = entryAt(loadDocumentEntries(context), path);
    QVERIFY(entry);
    QVERIFY(!entry->isPlaceholder);
    QCOMPARE(entry->body, result.diff.patch);
    QCOMPARE(entry->oldText, oldText);
    QCOMPARE(entry->newText, newText);
}

void TestGitFileDiffs::loadDiffByUrl()
{
    ScratchRepository repository;
    makeBranch(repository);
    const GitChangeContext context = loadContext(repository.path());
    // The "/./" in the path means a plain string comparison with the stored location would fail;
    // the lookup has to clean the path first. The brackets again have to be taken literally.
    const GitDiffLoadResult found =
        loadDiff(repository.path() + QStringLiteral("/pages/./[id].tsx"), context);
    QCOMPARE(found.kind, GitDiffLoadResult::Kind::diff);
    QCOMPARE(found.diff.file.path, QStringLiteral("pages/[id].tsx"));
    // No file of this name was ever written, so the answer must come from the list of changed
    // files and not from an attempt to diff it.
    QCOMPARE(loadDiff(repository.filePath(QStringLiteral("unchanged.txt")), context),
             GitDiffLoadResult::fileNotInChangeSet());
}

void TestGitFileDiffs::failuresBecomePlaceholders()
{
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("a.txt"), "alpha\n");
    repository.commitAll(QStringLiteral("base"));

    // Filled in by hand because the context must claim something untrue: it lists a.txt as
    // modified although the work tree equals the commit. Git then prints an empty patch, which has
    // to become noDiff.
    GitChangeContext context;
    context.repositoryRootURL = repository.path();
    context.openedRootURL = repository.path();
    context.branchName = QStringLiteral("main");
    const GitChangedFile unchanged{QStringLiteral("a.txt"), QStringLiteral("a.txt"),
                                   repository.filePath(QStringLiteral("a.txt")), std::nullopt,
                                   GitFileStatus::modified()};
    context.files = {unchanged};
    QCOMPARE(loadDiff(unchanged, context), GitDiffLoadResult::noDiff(unchanged));
    const QList<Entry> expected{
        Entry{unchanged, QStringLiteral("No diff for this file."), true, std::nullopt, std::nullopt}};
    QCOMPARE(loadDocumentEntries(context), expected);

    // A base git cannot resolve: git's own message is shown.
    context.scope = GitDiffScope::since(QStringLiteral("gone"));
    context.baseRef = QStringLiteral("gone");
    const GitDiffLoadResult failed = loadDiff(unchanged, context);
    QCOMPARE(failed.kind, GitDiffLoadResult::Kind::unavailable);
    QVERIFY2(failed.message.contains(QStringLiteral("gone")), qPrintable(failed.message));
    // The document adds its own prefix to the message that loadDiff returned. value(0) gives a
    // default entry for an empty list, so a missing entry fails the comparison instead of stopping
    // the program.
    QCOMPARE(loadDocumentEntries(context).value(0).body,
             QStringLiteral("Can’t load diff: ") + failed.message);
}

void TestGitFileDiffs::commitScopeTextsComeFromTheCommit()
{
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("a.txt"), "one\n");
    const QString root = repository.commitAll(QStringLiteral("root"));
    repository.writeFile(QStringLiteral("a.txt"), "two\n");
    const QString second = repository.commitAll(QStringLiteral("second"));
    // Makes the work tree differ from both commits. If a text were read from disk instead of from
    // the commit, it would show "work tree" and fail the comparisons below.
    repository.writeFile(QStringLiteral("a.txt"), "work tree\n");

    // The root commit has no parent, so its one file appears as an addition.
    const QList<Entry> rootEntries =
        loadDocumentEntries(loadContext(repository.path(), GitDiffScope::commit(root)));
    QCOMPARE(rootEntries.size(), 1);
    QVERIFY(rootEntries.at(0).body.contains(QStringLiteral("+one\n")));
    QCOMPARE(rootEntries.at(0).oldText, std::nullopt); // the empty tree has no files
    QCOMPARE(rootEntries.at(0).newText, QStringLiteral("one\n"));

    const QList<Entry> entries =
        loadDocumentEntries(loadContext(repository.path(), GitDiffScope::commit(second)));
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.at(0).body.contains(QStringLiteral("-one\n+two\n")));
    QCOMPARE(entries.at(0).oldText, QStringLiteral("one\n"));
    QCOMPARE(entries.at(0).newText, QStringLiteral("two\n"));
}

void TestGitFileDiffs::patchSizeLimit_data()
{
    // The limit itself is still allowed, so the two rows are one byte apart and catch a comparison
    // that is off by one.
    QTest::addColumn<qint64>("patchBytes");
    QTest::newRow("exactly the limit") << maxPatchSize;
    QTest::newRow("one byte over") << maxPatchSize + 1;
}

void TestGitFileDiffs::patchSizeLimit()
{
    QFETCH(qint64, patchBytes);
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("seed.txt"), "seed\n");
    repository.commitAll(QStringLiteral("seed"));
    // An untracked file's patch is its header plus every line prefixed with "+"; lengthening
    // the last line changes nothing else, so one measurement finds the exact size.
    const QByteArray line(99, 'l');
    QByteArray content;
    // A line takes 100 bytes in the file but 101 in the patch, because of the leading "+", hence
    // the step of 101. The loop ends with 100 to 200 bytes left for the patch header and the last
    // line.
    for (qint64 size = 0; size + 200 < patchBytes; size += 101)
        content += line + '\n';
    content += "end\n";
    repository.writeFile(QStringLiteral("big.txt"), content);
    const GitChangeContext context = loadContext(repository.path());
    // The file is taken from the context before its content reaches the final size. That is
    // enough, since the diff is made from what is on disk when loadDiff runs.
    const GitChangedFile file = context.files.value(0);
    QCOMPARE(file.path, QStringLiteral("big.txt"));
    // Comparing with /dev/null under --no-index makes git show a file it doesn't track as entirely
    // new. The result's size is in bytes, header included.
    const qint64 measured =
        runGit({QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-color"),
                QStringLiteral("--no-index"), QStringLiteral("--"), QStringLiteral("/dev/null"),
                QStringLiteral("big.txt")},
               repository.path())
            ->stdout_.size();
    // Inserts before the final newline, so "end" grows and no line is added. If the first patch
    // came out 40 bytes short, 40 more letters bring it exactly to patchBytes.
    content.insert(content.size() - 1, QByteArray(patchBytes - measured, 'e'));
    repository.writeFile(QStringLiteral("big.txt"), content);

    const GitDiffLoadResult result = loadDiff(file, context);
    const QList<Entry> entries = loadDocumentEntries(context);
    if (patchBytes <= maxPatchSize) {
        QCOMPARE(result.kind, GitDiffLoadResult::Kind::diff);
        QCOMPARE(result.diff.patch.size(), patchBytes);
        QVERIFY(!entries.value(0).isPlaceholder);
    } else {
        // The result carries the real size of the patch, which the placeholder then shows to the
        // user.
        QCOMPARE(result, GitDiffLoadResult::tooLarge(patchBytes));
        // Formatted with the system locale, as the message is, so the test doesn't depend on the
        // decimal separator of the machine it runs on.
        const QString size = QLocale::system().formattedDataSize(patchBytes, 1, QLocale::DataSizeSIFormat);
        QCOMPARE(entries.value(0),
                 (Entry{file, QStringLiteral("Diff is too large to preview (%1).").arg(size), true,
                        std::nullopt, std::nullopt, true}));
        // Asked for, it loads whole within the larger limit.
        const QList<Entry> loaded = loadDeferredEntries(context, {file});
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!loaded.at(0).isPlaceholder);
        QCOMPARE(loaded.at(0).body.size(), patchBytes);
    }
}

void TestGitFileDiffs::textSizeLimit_data()
{
    QTest::addColumn<qint64>("textBytes");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("exactly the limit") << maxHighlightableFileSize << true;
    QTest::newRow("one byte over") << maxHighlightableFileSize + 1 << false;
}

void TestGitFileDiffs::textSizeLimit()
{
    QFETCH(qint64, textBytes);
    QFETCH(bool, loaded);
    ScratchRepository repository;
    QByteArray text(textBytes, 'x');
    // Breaks the text into lines of 100 bytes, so that changing the final byte gives a small
    // patch. As a single line the whole file would appear in it twice, and the patch size could
    // decide the result instead of the text size.
    for (qint64 i = 99; i < textBytes; i += 100)
        text[i] = '\n';
    text[textBytes - 1] = 'a';
    repository.writeFile(QStringLiteral("large.txt"), text);
    repository.commitAll(QStringLiteral("base"));
    text[textBytes - 1] = 'b';
    repository.writeFile(QStringLiteral("large.txt"), text);

    const QList<Entry> entries = loadDocumentEntries(loadContext(repository.path()));
    QCOMPARE(entries.size(), 1);
    // A file too large for its texts keeps its patch; the two limits work independently of each
    // other.
    QVERIFY(!entries.at(0).isPlaceholder);
    // Both versions have the same length, so both sides must fall on the same side of the limit
    // although they are read in different ways.
    QCOMPARE(entries.at(0).oldText.has_value(), loaded); // from git show
    QCOMPARE(entries.at(0).newText.has_value(), loaded); // from the work tree
    if (loaded)
        QCOMPARE(entries.at(0).newText->size(), textBytes);
}

void TestGitFileDiffs::textTest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    const auto withInvalidByte = [](qint64 size) {
        QByteArray bytes(size, 'x');
        // Both rows put the bad byte at offset 4096, since 8193 / 2 and 8192 / 2 round down to the
        // same number. Only the total size differs between them, so only the size can explain the
        // different results.
        bytes[size / 2] = '\xff';
        return bytes;
    };
    QTest::newRow("invalid UTF-8, 8,193 bytes") << withInvalidByte(8193) << true;
    QTest::newRow("invalid UTF-8, 8,192 bytes") << withInvalidByte(8192) << false;
    // The zero byte is the very last one, at offset 20,000, so a check of just the beginning of
    // the file would miss it.
    QTest::newRow("zero byte in a large text") << QByteArray(20000, 'x').append('\0') << false;
    QTest::newRow("UTF-8 text") << QByteArray("grüße\n") << true;
    // An empty file is valid text: the optional must hold a value, and that value is an empty
    // string.
    QTest::newRow("empty") << QByteArray() << true;
}

// Puts the same content on the old side of one file and the new side of the other, because the two
// sides are read differently, one from git and one from disk, and must judge the content alike.
void TestGitFileDiffs::textTest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    ScratchRepository repository;
    repository.writeFile(QStringLiteral("old.txt"), content);
    repository.writeFile(QStringLiteral("new.txt"), "placeholder\n");
    repository.commitAll(QStringLiteral("base"));
    // Appending a line guarantees a difference from the base for each content, the empty one
    // included; otherwise old.txt would not be in the change set.
    repository.writeFile(QStringLiteral("old.txt"), content + "changed\n");
    repository.writeFile(QStringLiteral("new.txt"), content);

    const QList<Entry> entries = loadDocumentEntries(loadContext(repository.path()));
    QCOMPARE(entries.size(), 2);
    const std::optional<QString> expected =
        loaded ? std::optional<QString>(QString::fromUtf8(content)) : std::nullopt;
    // Entries are sorted by path, so new.txt is at index 0 and old.txt at index 1.
    QCOMPARE(entries.at(1).file.path, QStringLiteral("old.txt"));
    QCOMPARE(entries.at(1).oldText, expected); // git show of the base
    QCOMPARE(entries.at(0).newText, expected); // the work-tree file
    // An invalid byte in an accepted text becomes the Unicode replacement character, and this
    // makes sure the row really exercises that.
    if (expected && content.contains('\xff'))
        QVERIFY(expected->contains(QChar(0xFFFD)));
}

void TestGitFileDiffs::documentBudget_data()
{
    QTest::addColumn<QStringList>(
        "patches"); // each: an ASCII length, optionally followed by "+é" (two more bytes)
    QTest::addColumn<QList<bool>>("shown");
    const qint64 budget = SizeLimits::documentBudget;
    const auto length = [](qint64 bytes) { return QString::number(bytes); };
    // The first patch leaves 1,388,608 bytes. The second needs 2,000,000 and is left out without
    // using any of them, so the third, with 1,000,000, still fits.
    QTest::newRow("a later, smaller patch still fits")
        << QStringList{length(budget - 1'388'608), "2000000", "1000000"} << QList<bool>{true, false, true};
    QTest::newRow("filling the budget exactly")
        << QStringList{length(budget), "1"} << QList<bool>{true, false};
    QTest::newRow("filling it exactly in parts")
        << QStringList{"4000000", length(budget - 4'000'000), "1"} << QList<bool>{true, true, false};
    // One byte is left and "é" takes two. Counted in characters it would fit, so this row fails if
    // the budget is measured by QString length.
    QTest::newRow("length counted in UTF-8 bytes")
        << QStringList{length(budget - 1), "0+é"} << QList<bool>{true, false};
    QTest::newRow("two-byte character that fits")
        << QStringList{length(budget - 2), "0+é"} << QList<bool>{true, true};
    // A patch larger than the whole budget doesn't block the ones after it: the 10 bytes that
    // follow are still shown.
    QTest::newRow("one oversized patch first")
        << QStringList{length(budget + 1), "10"} << QList<bool>{false, true};
}

void TestGitFileDiffs::documentBudget()
{
    QFETCH(QStringList, patches);
    QFETCH(QList<bool>, shown);
    GitChangeContext context;
    QList<GitDiffLoadResult> results;
    for (int i = 0; i < patches.size(); ++i) {
        context.files << fakeFile(i);
        // "0+é" splits into a count of zero and the tail "é". Without a plus sign there is no
        // second part, and value(1) then gives an empty tail.
        const QStringList parts = patches.at(i).split(QLatin1Char('+'));
        results << GitDiffLoadResult::makeDiff(
            GitFileDiff{fakeFile(i), patchOfLength(parts.at(0).toLongLong(), parts.value(1))});
    }
    FakeEntryLoader loader(results);
    const QList<Entry> entries = loadDocumentEntries(context, loader);
    QCOMPARE(entries.size(), patches.size());
    QStringList expectedTexts;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        QCOMPARE(entry.file, fakeFile(i));
        // Entries stay in file order whether or not their patch was shown, which is why the
        // expectations can be read by the same index.
        QCOMPARE(!entry.isPlaceholder, shown.at(i));
        if (shown.at(i)) {
            expectedTexts << entry.file.path;
            QCOMPARE(entry.body, results.at(i).diff.patch);
            QCOMPARE(entry.oldText, QStringLiteral("old ") + entry.file.path);
            QCOMPARE(entry.newText, QStringLiteral("new ") + entry.file.path);
        } else {
            QCOMPARE(entry.body, QStringLiteral("Diff omitted — combined preview reached its size limit."));
            QCOMPARE(entry.oldText, std::nullopt);
            QCOMPARE(entry.newText, std::nullopt);
        }
        // What the budget left out loads on request; nothing else does.
        QCOMPARE(entry.deferred, !shown.at(i));
    }
    // Texts are loaded only for the files whose patch made it in.
    QCOMPARE(loader.textsAskedFor, expectedTexts);

    // Asked for, the files left out load whole, outside the budget, with their texts.
    QList<GitChangedFile> deferred;
    // Collected in step with the deferred files, because the fake loader returns its list as it is
    // and position decides which file gets which patch.
    QList<GitDiffLoadResult> deferredResults;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).deferred) {
            deferred << entries.at(i).file;
            deferredResults << results.at(i);
        }
    }
    FakeEntryLoader again(deferredResults);
    const QList<Entry> loaded = loadDeferredEntries(context, again, deferred);
    QCOMPARE(loaded.size(), deferred.size());
    for (int i = 0; i < loaded.size(); ++i) {
        QCOMPARE(loaded.at(i).file, deferred.at(i));
        // Holds for the patch of budget + 1 bytes too, since a request isn't measured against the
        // combined budget.
        QVERIFY(!loaded.at(i).isPlaceholder);
        QVERIFY(!loaded.at(i).deferred);
        QCOMPARE(loaded.at(i).body, deferredResults.at(i).diff.patch);
        QCOMPARE(loaded.at(i).newText, QStringLiteral("new ") + deferred.at(i).path);
    }
}

void TestGitFileDiffs::patchLimits_data()
{
    QTest::addColumn<qint64>("bytes"); // of the patch git would print
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loadable");
    const QString preview = QStringLiteral("Diff is too large to preview (%1).");
    // "%1" stays in the expected message until the test inserts the formatted size. The request
    // limit itself is still loadable, and one byte more changes both the wording and the deferred
    // flag.
    QTest::newRow("one byte past the review's limit") << SizeLimits::patch + 1 << preview << true;
    QTest::newRow("at the limit of a request") << SizeLimits::requestedPatch << preview << true;
    QTest::newRow("past the limit of a request")
        << SizeLimits::requestedPatch + 1
        << QStringLiteral("Diff is too large to preview (%1). Open the file to see it whole.") << false;
}

void TestGitFileDiffs::patchLimits()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, message);
    QFETCH(bool, loadable);
    GitChangeContext context;
    context.files << fakeFile(0);
    // The tooLarge result holds just a number, so sizes around the limits are tested without
    // creating a patch that big.
    FakeEntryLoader loader({GitDiffLoadResult::tooLarge(bytes)});
    const QList<Entry> entries = loadDocumentEntries(context, loader);
    QCOMPARE(entries.size(), 1);
    const QString size = QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    QVERIFY(entries.at(0).isPlaceholder);
    QCOMPARE(entries.at(0).body, message.arg(size));
    QCOMPARE(entries.at(0).deferred, loadable);
    QVERIFY(loader.textsAskedFor.isEmpty());

    // Asked for, the patch comes by itself within the larger limit, and only within it.
    const GitDiffLoadResult large =
        GitDiffLoadResult::makeDiff(GitFileDiff{fakeFile(0), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n")});
    // Records the calls to the callback that loads a single file. The test needs to know not only
    // what was loaded but also whether the callback was used.
    QList<GitChangedFile> askedAlone;
    // The batch reports the patch as too large a second time, so a loaded entry can only have got
    // its body from the callback.
    FakeEntryLoader again({GitDiffLoadResult::tooLarge(bytes)});
    const QList<Entry> loaded =
        loadDeferredEntries(context, again, {fakeFile(0)}, [&](const GitChangedFile &file) {
            askedAlone << file;
            return large;
        });
    QCOMPARE(loaded.size(), 1);
    // Past the request limit the callback must not run at all, because the reported size already
    // settles that the patch won't be shown.
    QCOMPARE(askedAlone, loadable ? QList<GitChangedFile>{fakeFile(0)} : QList<GitChangedFile>{});
    QCOMPARE(loaded.at(0).isPlaceholder, !loadable);
    // Once requested, an entry is no longer deferred, even if it stays a placeholder, so the same
    // request isn't offered again. In that case it keeps the message it had before.
    QVERIFY(!loaded.at(0).deferred);
    QCOMPARE(loaded.at(0).body, loadable ? large.diff.patch : entries.at(0).body);
    QCOMPARE(loaded.at(0).newText,
             loadable ? std::optional<QString>(QStringLiteral("new file0.txt")) : std::nullopt);
}

void TestGitFileDiffs::placeholderMessages()
{
    GitChangeContext context;
    for (int i = 0; i < 4; ++i)
        context.files << fakeFile(i);
    // One result for each outcome other than a diff, in the order of the four files, so the
    // messages below can be compared as one list.
    FakeEntryLoader loader({GitDiffLoadResult::noDiff(fakeFile(0)), GitDiffLoadResult::tooLarge(6'000'000),
                            GitDiffLoadResult::unavailable(QStringLiteral("Git diff failed.")),
                            GitDiffLoadResult::fileNotInChangeSet()});
    const QList<Entry> entries = loadDocumentEntries(context, loader);
    QStringList bodies;
    for (const Entry &entry : entries) {
        QVERIFY(entry.isPlaceholder);
        QCOMPARE(entry.oldText, std::nullopt);
        QCOMPARE(entry.newText, std::nullopt);
        bodies << entry.body;
    }
    const QString size = QLocale::system().formattedDataSize(6'000'000, 1, QLocale::DataSizeSIFormat);
    QCOMPARE(bodies, (QStringList{QStringLiteral("No diff for this file."),
                                  QStringLiteral("Diff is too large to preview (%1).").arg(size),
                                  QStringLiteral("Can’t load diff: Git diff failed."),
                                  QStringLiteral("This file is not part of the current change set.")}));
    // Without a patch there is nothing for the texts to accompany, so not even a request for them
    // may be made.
    QVERIFY(loader.textsAskedFor.isEmpty());
}

void TestGitFileDiffs::concurrentLoadKeepsOrderAndResults()
{
    ScratchRepository repository;
    // The number is padded to two digits so that sorting by name agrees with counting: f02 comes
    // before f10, while f2 would come after it.
    for (int i = 0; i < 30; ++i)
        repository.writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                             QByteArray::number(i) + "\n");
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    for (int i = 0; i < 30; ++i) {
        const QString path = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        // Mixes deletions, edits and additions. Indexes divisible by 5 remove 6 of the 30 files
        // and the others are rewritten; indexes divisible by 3 add 10 new ones, which makes 30 +
        // 10 = 40 changed files.
        if (i % 5 == 0)
            repository.removeFile(path);
        else
            repository.writeFile(path, QByteArray(i * 100, char('a' + i % 26)) + "\n");
        if (i % 3 == 0)
            repository.writeFile(QStringLiteral("new/n%1.txt").arg(i), "new\n");
    }
    repository.commitAll(QStringLiteral("feature"));
    const GitChangeContext context = loadContext(repository.path());
    QCOMPARE(context.files.size(), 40);

    QList<Entry> expected;
    // Resolved once and passed to each call below, so patches, old texts and the concurrent loader
    // all refer to the same base.
    const std::optional<QString> base = resolvedDiffBase(context);
    for (const GitChangedFile &file : context.files) {
        const GitDiffLoadResult result = loadDiff(file, context, base);
        QCOMPARE(result.kind, GitDiffLoadResult::Kind::diff);
        expected << Entry{file, result.diff.patch, false, baseFileText(file, base, context),
                          newFileText(file, context)};
        // The long lines of some files make them minified code (tst_filefacts has the rule).
        if (FileFacts::isMinifiedPatch(result.diff.patch))
            expected.last().facts.skimReason = FileFacts::SkimReason::minified;
    }
    GitConcurrentEntryLoader loader(context, base, 4);
    // Comparing the lists checks order as well as content, so results stored in the order in which
    // they finished would fail. The second call checks the overload that is given no loader.
    QCOMPARE(loadDocumentEntries(context, loader), expected);
    QCOMPARE(loadDocumentEntries(context), expected);
}

void TestGitFileDiffs::movedFilesShowOnlyTheirOwnPatch_data()
{
    // The rows hold a function, not a repository, because the data slot runs before the tests do.
    // Each row then builds its case in a fresh scratch repository.
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("path");
    QTest::addColumn<GitFileStatus>("status");
    QTest::addColumn<QStringList>("patchContains");
    QTest::addColumn<QStringList>("patchLacks");

    // The copy is diffed against its source as a copy; the source's own edit is its own section.
    QTest::newRow("staged copy") << Build([](ScratchRepository &r) { stagedCopy(r, false); }) << "copy.txt"
                                 << GitFileStatus::copied()
                                 << QStringList{"diff --git a/src.txt b/copy.txt\n",
                                                "copy from src.txt\ncopy to copy.txt\n"}
                                 << QStringList{"+seven", "diff --git a/src.txt b/src.txt", "new file mode"};
    // "+one" is an unchanged line, so it could only appear if the copy were shown as a new file
    // with all its lines added.
    QTest::newRow("staged copy, edited")
        << Build([](ScratchRepository &r) { stagedCopy(r, true); }) << "copy.txt" << GitFileStatus::copied()
        << QStringList{"copy from src.txt\n", "-three\n+THREE\n"}
        << QStringList{"+seven", "diff --git a/src.txt b/src.txt", "+one"};
    // Staged as a rename, rewritten since: git pairs the paths in the index, not against the work
    // tree, so the new file is an addition and the former path's deletion is no part of it.
    QTest::newRow("staged rename git does not pair")
        << Build([](ScratchRepository &r) {
               r.writeFile(QStringLiteral("old.txt"), numbered(sixWords));
               r.commitAll(QStringLiteral("base"));
               r.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
               // Written after git mv and not staged, so the index still holds the old content
               // under the new name while the work tree has something entirely different.
               r.writeFile(QStringLiteral("new.txt"), numbered({"completely", "different", "content"}));
           })
        << "new.txt" << GitFileStatus::renamed()
        << QStringList{"diff --git a/new.txt b/new.txt\nnew file mode", "+completely\n+different\n+content\n"}
        << QStringList{"old.txt", "-one"};
}

void TestGitFileDiffs::movedFilesShowOnlyTheirOwnPatch()
{
    QFETCH(Build, build);
    QFETCH(QString, path);
    QFETCH(GitFileStatus, status);
    QFETCH(QStringList, patchContains);
    QFETCH(QStringList, patchLacks);
    ScratchRepository repository;
    build(repository);
    const GitChangeContext context = loadContext(repository.path());
    const std::optional<GitChangedFile> file = fileAt(context, path);
    QVERIFY(file);
    // Confirms first that git reports the file with the intended status. Otherwise the patch
    // checks could pass for a case the row doesn't describe.
    QCOMPARE(file->status, status);

    // The file's own command, and the review's batched loading.
    const GitDiffLoadResult own = loadDiff(*file, context);
    QCOMPARE(own.kind, GitDiffLoadResult::Kind::diff);
    const std::optional<Entry> entry = entryAt(loadDocumentEntries(context), path);
    QVERIFY(entry);
    // Batched loading handles several files together, so this is where lines from the copy's
    // source or the former path would slip into the entry.
    QCOMPARE(entry->body, own.diff.patch);
    for (const QString &text : patchContains)
        QVERIFY2(own.diff.patch.contains(text), qPrintable(own.diff.patch));
    for (const QString &text : patchLacks)
        QVERIFY2(!own.diff.patch.contains(text), qPrintable(own.diff.patch));
}

// Generates a main function with a QCoreApplication, so the tests run without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestGitFileDiffs)
#include "tst_gitfilediffs.moc"
