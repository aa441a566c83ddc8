/*
 * Runs the command line program on scratch repositories and checks its exit code, standard output
 * and standard error, mainly for the "changes" command in its JSON, text and --stat forms. A
 * shared repository is built once and only read afterwards; tests that need another history or
 * unusual file names build their own. JSON is mostly compared as whole objects, so an added or
 * lost key fails as well. The last tests use file names and tags that could be mistaken for
 * something else, and also run the "document" command.
 */
#include "clirun.h"
#include "scratchrepository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Fills in the command for most calls in this file. Tests of another command pass its name first
// and so reach the longer overload.
CliRun runCli(const QStringList &arguments, const QString &workingDirectory)
{
    return runCli(QStringLiteral("changes"), arguments, workingDirectory);
}

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Bad output only warns and gives an empty object. The caller's comparison then fails, and the
    // warning shows the bytes that caused it.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not one JSON object: %s", bytes.constData());
    return document.object();
}

// The old path is a JSON value and not a string, so that null can be passed for a file that was
// not renamed.
QJsonObject file(const QString &path, const QString &repositoryPath, const QJsonValue &oldPath,
                 const QString &status)
{
    return {{"path", path}, {"repositoryPath", repositoryPath}, {"oldPath", oldPath}, {"status", status}};
}

} // namespace

class TestCliChanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void jsonOfABranch();
    void jsonWithEntries();
    void jsonOfOtherScopes();
    void textForm();
    void statForm();
    void badInput_data();
    void badInput();
    void namesAreQuotedInText();
    void namesThatAreNotUtf8KeepTheirBytes();
    void sinceRevisionNamedLikeAnOption();

private:
    // Left with uncommitted changes by the set-up. The tests below rely on its exact state, so
    // none of them may write to it.
    ScratchRepository m_repository;
    QString m_base;
    QString m_first;
    QString m_second;
};

// The branch gets two commits, an edit and a rename, and then an edit and a new file that are not
// committed. Each scope picks a different part of this, which is how the tests tell them apart.
void TestCliChanges::initTestCase()
{
    ScratchRepository::isolateGitConfiguration();
    QVERIFY(m_repository.isValid());
    m_repository.writeFile("src/a.txt", "alpha\n");
    m_repository.writeFile("src/old name.txt", "moved moved moved moved\n");
    m_repository.writeFile("top.txt", "top\n");
    m_base = m_repository.commitAll("base");
    m_repository.switchBranch("feature");
    m_repository.writeFile("src/a.txt", "alpha 2\n");
    m_first = m_repository.commitAll("change a");
    // Moved without touching the content, so that git sees a rename and not a deletion and an
    // addition.
    m_repository.git({"mv", "src/old name.txt", "src/new name.txt"});
    m_second = m_repository.commitAll("rename");
    m_repository.writeFile("top.txt", "top 2\n");
    m_repository.writeFile("src/ü new.txt", "untracked\n");
}

void TestCliChanges::jsonOfABranch()
{
    // Started in "src", which becomes the opened root: "path" is relative to it, "repositoryPath"
    // to the repository, and top.txt is left out although it has changed.
    const CliRun run = runCli({"--json"}, m_repository.filePath("src"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QJsonObject expected{
        {"repositoryRoot", m_repository.path()},
        {"openedRoot", m_repository.filePath("src")},
        {"branchName", "feature"},
        {"operation", QJsonValue::Null},
        {"baseRef", "main"},
        {"upstreamRef", QJsonValue::Null},
        {"scope", QJsonObject{{"kind", "branch"}}},
        {"commitSummary", QJsonValue::Null},
        {"commits",
         QJsonArray{QJsonObject{{"sha", m_second}, {"shortSHA", m_second.left(7)}, {"subject", "rename"}},
                    QJsonObject{{"sha", m_first}, {"shortSHA", m_first.left(7)}, {"subject", "change a"}}}},
        {"files", QJsonArray{file("a.txt", "src/a.txt", QJsonValue::Null, "modified"),
                             file("new name.txt", "src/new name.txt", "old name.txt", "renamed"),
                             file("ü new.txt", "src/ü new.txt", QJsonValue::Null, "untracked")}}};
    QCOMPARE(parseObject(run.out), expected);
}

void TestCliChanges::jsonWithEntries()
{
    const CliRun run = runCli({"--entries", "--json", m_repository.path()}, m_repository.path());
    QCOMPARE(run.exitCode, 0);
    const QJsonArray files = parseObject(run.out).value("files").toArray();
    // From the repository root top.txt counts too. The order is src/a.txt, src/new name.txt, src/ü
    // new.txt, top.txt, which the indexes below depend on.
    QCOMPARE(files.size(), 4);
    const QJsonObject a = files.at(0).toObject();
    QCOMPARE(a.value("path").toString(), QStringLiteral("src/a.txt"));
    const QJsonObject entry = a.value("entry").toObject();
    // QJsonObject gives its keys sorted, so this checks which keys there are and not the order in
    // which they were written.
    QCOMPARE(entry.keys(), (QStringList{"body", "isPlaceholder", "newText", "oldText"}));
    QCOMPARE(entry.value("isPlaceholder"), QJsonValue(false));
    QVERIFY(entry.value("body").toString().contains("-alpha\n+alpha 2\n"));
    QCOMPARE(entry.value("oldText"), QJsonValue("alpha\n"));
    QCOMPARE(entry.value("newText"), QJsonValue("alpha 2\n"));
    const QJsonObject untracked = files.at(2).toObject().value("entry").toObject();
    // Null says that there was no old file, which an empty string could not tell apart from a file
    // that was empty.
    QCOMPARE(untracked.value("oldText"), QJsonValue(QJsonValue::Null));
    QCOMPARE(untracked.value("newText"), QJsonValue("untracked\n"));
}

void TestCliChanges::jsonOfOtherScopes()
{
    // Asked for with ten digits, but the scope must report the full hash.
    const CliRun commit = runCli({"--json", "--commit", m_second.left(10)}, m_repository.path());
    QCOMPARE(commit.exitCode, 0);
    const QJsonObject commitObject = parseObject(commit.out);
    QCOMPARE(commitObject.value("scope"), QJsonValue(QJsonObject{{"kind", "commit"}, {"sha", m_second}}));
    // A commit is compared with its parent, here "change a". The edit and the new file in the
    // working tree must not be listed.
    QCOMPARE(commitObject.value("baseRef"), QJsonValue(m_first));
    QCOMPARE(commitObject.value("commitSummary"), QJsonValue(m_second.left(7) + "  rename"));
    QCOMPARE(commitObject.value("files"), QJsonValue(QJsonArray{file("src/new name.txt", "src/new name.txt",
                                                                     "src/old name.txt", "renamed")}));

    const CliRun since = runCli({"--since", "HEAD~1", "--json", "."}, m_repository.path());
    QCOMPARE(since.exitCode, 0);
    const QJsonObject sinceObject = parseObject(since.out);
    QCOMPARE(sinceObject.value("scope"), QJsonValue(QJsonObject{{"kind", "since"}, {"ref", "HEAD~1"}}));
    // The base is reported as it was typed and not resolved to a hash.
    QCOMPARE(sinceObject.value("baseRef"), QJsonValue("HEAD~1"));
    // The rename, the edit of top.txt and the untracked file. The change to src/a.txt is in HEAD~1
    // itself and so is not counted.
    QCOMPARE(sinceObject.value("files").toArray().size(), 3);
}

void TestCliChanges::textForm()
{
    const CliRun run = runCli({}, m_repository.path());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    // The heading and four files, so index 2 is the second file, the renamed one.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("feature ← main · merge base %1").arg(m_base.left(7)));
    QVERIFY(lines.at(2).startsWith("renamed"));
    QVERIFY2(lines.at(2).endsWith("src/new name.txt ← src/old name.txt"), qPrintable(lines.at(2)));

    // Its only branch is "work", so there is no main to compare with. The program is started in
    // the other repository, which shows that the folder argument wins over the working directory.
    ScratchRepository noBase(QStringLiteral("work"));
    const CliRun workingTree = runCli({noBase.path()}, m_repository.path());
    QCOMPARE(QString::fromUtf8(workingTree.out),
             QStringLiteral("work · no base found, uncommitted changes only\n"));
}

void TestCliChanges::statForm()
{
    // One line per file: status, "+n −m" in a column, path; binary files say so.
    ScratchRepository repository;
    repository.writeFile("a.txt", "one\ntwo\nthree\n");
    repository.writeFile("gone.txt", "bye\n");
    // The length is given because the literal starts with a zero byte; taken as a C string it
    // would be empty. The zero byte also makes git treat the file as binary.
    repository.writeFile("image.bin", QByteArray("\x00\x01\x02", 3));
    repository.commitAll("base");
    repository.switchBranch("feature");
    // One line replaced and one added: "two" becomes "2" and "four" is new, which makes +2 and −1.
    repository.writeFile("a.txt", "one\n2\nthree\nfour\n");
    repository.git({"rm", "-q", "gone.txt"});
    repository.writeFile("image.bin", QByteArray("\x00\x03\x02", 3));
    // Eleven lines, so that a count with two digits tests the column.
    repository.writeFile("new file.txt", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n");
    repository.commitAll("change");

    const CliRun text = runCli({"--stat"}, repository.path());
    QCOMPARE(text.exitCode, 0);
    const QString mergeBase = repository.git({"merge-base", "main", "feature"}).trimmed().left(7);
    // The count field is padded to seven characters: "+2 −1" gets two spaces, while "+11 −0" and
    // "binary" get one. The minus is U+2212 and not a hyphen, so a script that matches on "-"
    // would not find it.
    QCOMPARE(QString::fromUtf8(text.out), QStringLiteral("feature ← main · merge base %1\n").arg(mergeBase)
                                              + QStringLiteral("modified    +2 \u22121  a.txt\n"
                                                               "deleted     +0 \u22121  gone.txt\n"
                                                               "modified    binary image.bin\n"
                                                               "added       +11 \u22120 new file.txt\n"));

    const CliRun json = runCli({"--stat", "--json"}, repository.path());
    QCOMPARE(json.exitCode, 0);
    const QJsonArray files = parseObject(json.out).value("files").toArray();
    QCOMPARE(files.size(), 4);
    QCOMPARE(files.at(0).toObject().value("additions"), QJsonValue(2));
    QCOMPARE(files.at(0).toObject().value("deletions"), QJsonValue(1));
    QCOMPARE(files.at(0).toObject().value("isBinary"), QJsonValue(false));
    // Index 2 is image.bin, as the files come in the order a.txt, gone.txt, image.bin, new
    // file.txt.
    QCOMPARE(files.at(2).toObject().value("isBinary"), QJsonValue(true));
    // Without --stat the JSON is as it was.
    const CliRun plain = runCli({"--json"}, repository.path());
    QVERIFY(!parseObject(plain.out).value("files").toArray().at(0).toObject().contains("additions"));
}

// Exit code 2 is for arguments that cannot be used, a missing folder included. Exit code 1 is for
// a valid call that finds no repository or no such revision.
void TestCliChanges::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("inRepository");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorText"); // contained in standard error
    QTest::newRow("missing folder") << QStringList{"--json", "/nonexistent/folder"} << true << 2
                                    << "/nonexistent/folder";
    QTest::newRow("unknown option") << QStringList{"--jsn"} << true << 2 << "usage: cendry-cli changes";
    QTest::newRow("option without value")
        << QStringList{"--since"} << true << 2 << "usage: cendry-cli changes";
    QTest::newRow("two folders") << QStringList{".", "."} << true << 2 << "usage: cendry-cli changes";
    QTest::newRow("not a repository") << QStringList{"--json"} << false << 1 << "No Git repository found.\n";
    QTest::newRow("unknown commit") << QStringList{"--json", "--commit", "nope"} << true << 1
                                    << "Unknown commit: nope\n";
    QTest::newRow("unknown base") << QStringList{"--since", "nope"} << true << 1
                                  << "Unknown base ref: nope\n";
}

void TestCliChanges::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, inRepository);
    QFETCH(int, exitCode);
    QFETCH(QString, errorText);
    QTemporaryDir outside;
    // The rows that must not find a repository run in an empty temporary folder.
    const CliRun run = runCli(arguments, inRepository ? m_repository.path() : outside.path());
    QCOMPARE(run.exitCode, exitCode);
    // Nothing may reach standard output on failure, so that a script never reads half an answer.
    QCOMPARE(run.out, QByteArray());
    if (exitCode == 1)
        QCOMPARE(QString::fromUtf8(run.err), errorText); // the message exactly, nothing else
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(errorText), run.err.constData());
}

void TestCliChanges::namesAreQuotedInText()
{
    // A name may forge lines or reach the terminal with escape sequences; text output quotes it as
    // git does, JSON keeps it exact.
    ScratchRepository repository;
    repository.writeFile("plain ü.txt", "plain\n");
    repository.writeFile("line\nbreak.txt", "forged\n");
    repository.writeFile("esc\x1b[31mred.txt", "red\n");
    const CliRun text = runCli({}, repository.path());
    QCOMPARE(text.exitCode, 0);
    // Names with control characters are put in quotes, with the escape byte as octal \033 and the
    // newline as \n. The "ü" is valid UTF-8 and printable, so that name stays bare.
    QCOMPARE(QString::fromUtf8(text.out), QStringLiteral("main · no base found, uncommitted changes only\n"
                                                         "untracked   \"esc\\033[31mred.txt\"\n"
                                                         "untracked   \"line\\nbreak.txt\"\n"
                                                         "untracked   plain ü.txt\n"));
    const CliRun json = runCli({"--json"}, repository.path());
    QStringList paths;
    for (const QJsonValue &file : parseObject(json.out).value("files").toArray())
        paths << file.toObject().value("path").toString();
    // The same names with their real control characters; once the JSON is parsed, no quoting may
    // be left in them.
    QCOMPARE(paths, (QStringList{"esc\x1b[31mred.txt", "line\nbreak.txt", "plain ü.txt"}));

    const CliRun document = runCli(QStringLiteral("document"), {}, repository.path());
    QVERIFY2(document.out.contains("▾ \"line\\nbreak.txt\"  ·  new\n"), document.out.constData());
    // Looks at the whole output and not just the headings, so a raw escape byte fails wherever it
    // is printed.
    QVERIFY(!document.out.contains('\x1b'));
}

void TestCliChanges::namesThatAreNotUtf8KeepTheirBytes()
{
    // JSON keeps `path` readable and adds the exact bytes where they are not UTF-8, so that a
    // script can tell every name apart; text quotes those bytes as git does.
    ScratchRepository repository;
    // The files are made, renamed and removed through POSIX calls on raw bytes, since a QString
    // cannot carry bytes that are not UTF-8.
    const QByteArray root = QFile::encodeName(repository.path()) + '/';
    // The last name is written as two literals because the "b" of "bom" is a hex digit and would
    // otherwise be read as part of the escape before it.
    const QList<QByteArray> names{"caf\xe9 old.txt", "\xff new.txt", "\xfe", "\xfd",
                                  "\xef\xbb\xbf"
                                  "bom.txt"};
    // Declared after the repository, so it runs before the repository is destroyed, and also when
    // a check ends the test early. Names that do not exist, such as the first one after its
    // rename, just make unlink fail, which is ignored.
    const auto remove = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink((root + name).constData());
    });
    const auto write = [&](const QByteArray &name, const QByteArray &content) {
        const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    };
    write(names.at(0), "moved moved moved moved\n");
    repository.commitAll("base");
    // Renamed by hand and staged: git's own arguments could not carry the bytes.
    QVERIFY(::rename((root + names.at(0)).constData(), (root + names.at(1)).constData()) == 0);
    repository.git({"add", "-A"});
    // Written after the staging, so these three stay untracked while the rename is in the index.
    write(names.at(2), "one\n");
    write(names.at(3), "two\n");
    write(names.at(4), "bom\n");

    const auto base64 = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); };
    const CliRun json = runCli({"--json"}, repository.path());
    QCOMPARE(json.exitCode, 0);
    const QJsonArray files = parseObject(json.out).value("files").toArray();
    // A set, because the order of names that look alike is not what is tested. Two of the objects
    // have the same readable path and differ only in their bytes; without the byte keys they would
    // become one entry and the sets would not match.
    QSet<QJsonObject> actual;
    for (const QJsonValue &value : files)
        actual.insert(value.toObject());
    // The byte that is not UTF-8 becomes one U+FFFD in the readable path, and the base64 form
    // beside it holds the whole name, not just that byte.
    const QJsonObject renamed{{"path", "\uFFFD new.txt"},
                              {"pathBytes", base64(names.at(1))},
                              {"repositoryPath", "\uFFFD new.txt"},
                              {"repositoryPathBytes", base64(names.at(1))},
                              {"oldPath", "caf\uFFFD old.txt"},
                              {"oldPathBytes", base64(names.at(0))},
                              {"status", "renamed"}};
    // Empty bytes stand for a name that is valid UTF-8, for which the two byte keys must be absent
    // and not empty.
    const auto untracked = [&](const QString &path, const QByteArray &bytes) {
        QJsonObject object = file(path, path, QJsonValue::Null, "untracked");
        if (!bytes.isEmpty()) {
            object.insert("pathBytes", base64(bytes));
            object.insert("repositoryPathBytes", base64(bytes));
        }
        return object;
    };
    // The last name starts with the bytes EF BB BF, which are valid UTF-8 for U+FEFF. It must keep
    // that character, not lose it as a byte order mark, and needs no byte keys.
    const QSet<QJsonObject> expected{renamed, untracked("\uFFFD", names.at(2)),
                                     untracked("\uFFFD", names.at(3)),
                                     untracked(QStringLiteral("\uFEFFbom.txt"), {})};
    QCOMPARE(actual, expected);

    const CliRun text = runCli({}, repository.path());
    // Each such byte is quoted in octal: 0xff is 377, 0xe9 is 351, and below 0xfe is 376 and 0xfd
    // is 375.
    QVERIFY2(text.out.contains("renamed     \"\\377 new.txt\" ← \"caf\\351 old.txt\"\n"),
             text.out.constData());
    QVERIFY2(text.out.contains("untracked   \"\\376\"\n"), text.out.constData());
    QVERIFY2(text.out.contains("untracked   \"\\375\"\n"), text.out.constData());

    // The document names its sections the same way, and a file is collapsed by its exact name.
    const CliRun document =
        runCli(QStringLiteral("document"), {"--json", "--collapse", QStringLiteral("\uFEFFbom.txt")},
               repository.path());
    QCOMPARE(document.exitCode, 0);
    QSet<QString> sectionBytes;
    for (const QJsonValue &value : parseObject(document.out).value("sections").toArray()) {
        const QJsonObject section = value.toObject();
        // A section without "pathBytes" gives a null string, which is the QString() expected below
        // for the name that is valid UTF-8.
        sectionBytes.insert(section.value("pathBytes").toString());
        // Only the name passed to --collapse may be collapsed. Had its first character been lost
        // on the way, no section would match.
        QCOMPARE(section.value("isCollapsed").toBool(),
                 section.value("path") == QJsonValue(QStringLiteral("\uFEFFbom.txt")));
    }
    QCOMPARE(sectionBytes,
             (QSet<QString>{base64(names.at(1)), base64(names.at(2)), base64(names.at(3)), QString()}));
}

void TestCliChanges::sinceRevisionNamedLikeAnOption()
{
    // A tag may be named like an option; git must get the commit it names, not the name.
    ScratchRepository repository;
    repository.writeFile("a.txt", "a\n");
    repository.commitAll("base");
    // Not committed, so the file differs from the commit the tag names and has to appear in the
    // output.
    repository.writeFile("a.txt", "b\n");
    QTemporaryDir outside;
    const QString written = outside.filePath("written");
    const QString tag = "--output=" + written;
    // The ref is written directly under its full name. That name starts with "refs/tags/", so git
    // does not take this argument for an option here.
    repository.git({"update-ref", "refs/tags/" + tag, "HEAD"});
    for (const QString &command : {QStringLiteral("changes"), QStringLiteral("document")}) {
        const CliRun run = runCli(command, {"--since", tag, "--json"}, repository.path());
        QCOMPARE(run.exitCode, 0);
        // The listed file shows that the comparison really ran, and the check after it that git
        // did not take the tag for its --output option and write there.
        QVERIFY2(run.out.contains("\"a.txt\""), run.out.constData());
        QVERIFY(!QFile::exists(written));
    }
}

QTEST_GUILESS_MAIN(TestCliChanges)
#include "tst_clichanges.moc"
