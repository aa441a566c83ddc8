// Loading files for display, folder listings and the folder argument.
#include "navigation/filesystem.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using FileLoad = FileSystem::FileLoad;

namespace {

// Used only for failure messages. Text is summed up by its length and its number of replacement
// characters, because the large samples have over 8000 characters and would bury the difference.
QString describe(const FileLoad &load)
{
    // There is no default case, so compilers that check enum switches can warn when a kind is
    // added. The return after the switch covers values outside the enum.
    switch (load.kind) {
    case FileLoad::Kind::text:
        return QStringLiteral("text(%1 chars, %2 U+FFFD)")
            .arg(load.text.size())
            .arg(load.text.count(QChar(0xFFFD)));
    case FileLoad::Kind::tooLarge:
        return QStringLiteral("tooLarge(%1)").arg(load.bytes);
    case FileLoad::Kind::unreadable:
        return QStringLiteral("unreadable(%1)").arg(load.text);
    case FileLoad::Kind::binary:
        return QStringLiteral("binary");
    case FileLoad::Kind::isDirectory:
        return QStringLiteral("isDirectory");
    }
    return {};
}

// A slash marks folders, so one string list checks the order and the kind of each entry together.
QStringList names(const QList<DirectoryEntry> &entries)
{
    QStringList result;
    for (const DirectoryEntry &entry : entries)
        result << entry.name + (entry.isDirectory ? "/" : "");
    return result;
}

} // namespace

// The tests share no state: whatever needs files builds its own temporary folder. Qt Test pairs
// each "_data" slot with the test of the same name, so the two must be renamed together.
class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void loadContent_data();
    void loadContent();
    void loadFoldersAndMissingFiles();
    void decodeText_data();
    void decodeText();
    void listDirectory();
    void sortKeepsCaseVariantsInListingOrder();
    void resolveRootDirectory_data();
    void resolveRootDirectory();
};

// Up to 8192 bytes, any invalid UTF-8 makes a file binary. Above that size invalid bytes are
// replaced and the file is still shown as text, unless it contains a zero byte.
void TestFileSystem::loadContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<FileLoad>("expected");

    // Exactly the size of that boundary, so one more byte takes a sample over it.
    const QByteArray padding(8192, 'a');
    const qint64 limit = FileSystem::maxFileSize;
    QTest::newRow("empty file") << QByteArray() << limit << FileLoad::makeText(QString());
    QTest::newRow("UTF-8 text") << QByteArray("caf\xc3\xa9 \xe2\x80\x94 ok\n") << limit
                                << FileLoad::makeText(QString::fromUtf8("café — ok\n"));
    QTest::newRow("noncharacter is still valid UTF-8")
        << QByteArray("x\xef\xbf\xbfy") << limit << FileLoad::makeText(QString::fromUtf8("x\xef\xbf\xbfy"));
    QTest::newRow("invalid byte in a small file") << QByteArray("abc\xff") << limit << FileLoad::binary();
    QTest::newRow("overlong encoding in a small file")
        << QByteArray("a\xc0\xafz") << limit << FileLoad::binary();
    QTest::newRow("truncated sequence at the end of a small file")
        << QByteArray("abc\xe2\x82") << limit << FileLoad::binary();
    // 8191 letters and one bad byte make 8192 bytes, the largest file still judged strictly. The
    // next row has one letter more and is repaired instead.
    QTest::newRow("invalid byte in exactly 8192 bytes")
        << padding.left(8191) + "\xff" << limit << FileLoad::binary();
    QTest::newRow("invalid byte in 8193 bytes is repaired")
        << padding + "\xff" << limit << FileLoad::makeText(QString(padding) + QChar(0xFFFD));
    // The two leading bytes begin a three-byte character that the first letter cuts short. They
    // count as one broken sequence and give one replacement, not two.
    QTest::newRow("truncated sequence inside a large file is one replacement")
        << QByteArray("\xe2\x82") + padding << limit << FileLoad::makeText(QChar(0xFFFD) + QString(padding));
    // The zero byte sits at offset 8192, just behind the first 8192 bytes. A search limited to
    // that first block would miss it.
    QTest::newRow("zero byte in a large file") << padding + '\0' + padding << limit << FileLoad::binary();
    // The length is needed because the text contains zero bytes. It is six: two for the byte order
    // mark and two for each letter.
    QTest::newRow("UTF-16 text") << QByteArray("\xff\xfeh\0i\0", 6) << limit << FileLoad::binary();
    QTest::newRow("exactly the limit is read")
        << QByteArray("0123456789") << qint64(10) << FileLoad::makeText("0123456789");
    // Eleven bytes against a limit of ten. The result reports the size of the file, not the limit.
    QTest::newRow("one byte over the limit")
        << QByteArray("0123456789!") << qint64(10) << FileLoad::tooLarge(11);
}

void TestFileSystem::loadContent()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxSize);
    QFETCH(FileLoad, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("file.txt");
    QVERIFY(writeFile(path, content));
    const FileLoad load = FileSystem::loadForDisplay(path, maxSize);
    // Compares with == and builds its own message through describe(), which keeps the output short
    // for the large samples.
    QVERIFY2(load == expected, qPrintable(describe(load) + " != " + describe(expected)));
}

void TestFileSystem::loadFoldersAndMissingFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath("sub")));
    QVERIFY(QFile::link(folder.filePath("sub"), folder.filePath("link")));

    QCOMPARE(FileSystem::loadForDisplay(folder.filePath("sub"), FileSystem::maxFileSize),
             FileLoad::isDirectory());
    QCOMPARE(FileSystem::loadForDisplay(folder.filePath("link"), FileSystem::maxFileSize),
             FileLoad::isDirectory());
    const FileLoad missing =
        FileSystem::loadForDisplay(folder.filePath("missing.ts"), FileSystem::maxFileSize);
    QCOMPARE(missing.kind, FileLoad::Kind::unreadable);
    // Only the presence of an explanation is checked, so its wording may change.
    QVERIFY(!missing.text.isEmpty());
}

// A broken sequence gets one replacement for its longest valid beginning, and a byte that can't
// begin or continue anything gets one of its own.
void TestFileSystem::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("four-byte character")
        << QByteArray("a\xf0\x9f\x98\x80") << QString::fromUtf8("a\xf0\x9f\x98\x80");
    // The literal is split because "a" is a hexadecimal digit: written together, "\x98a" would be
    // read as one escape. The three bytes before it are a valid start of a four-byte character,
    // hence one replacement.
    QTest::newRow("truncated four-byte sequence is one replacement") << QByteArray("\xf0\x9f\x98"
                                                                                   "a")
                                                                     << r + "a";
    QTest::newRow("truncated three-byte sequence at the end") << QByteArray("ab\xe2\x82") << "ab" + r;
    QTest::newRow("lone continuation byte") << QByteArray("\x80x") << r + "x";
    QTest::newRow("overlong encoding, byte by byte") << QByteArray("\xc0\xaf") << r + r;
    // After 0xED only 0x80 to 0x9F may follow, so 0xA0 ends the sequence at once and each of the
    // three bytes is replaced separately. In the next row 0x90 after 0xF4 fails in the same way,
    // giving four.
    QTest::newRow("encoded surrogate, byte by byte") << QByteArray("\xed\xa0\x80") << r + r + r;
    QTest::newRow("beyond U+10FFFF, byte by byte") << QByteArray("\xf4\x90\x80\x80") << r + r + r + r;
}

void TestFileSystem::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(FileSystem::decodeText(bytes), expected);
}

void TestFileSystem::listDirectory()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The temporary path may itself run through a link, so the canonical form gives the expected
    // paths one fixed spelling.
    const QString root = QDir(folder.path()).canonicalPath();
    for (const char *file : {"b.txt", "Alpha.txt", ".hidden", ".DS_Store", "zeta/inner.txt", ".config/x"})
        QVERIFY(writeFile(root + "/" + file, "x"));
    QVERIFY(QDir().mkpath(root + "/elsewhere/target"));
    QVERIFY(QFile::link(root + "/elsewhere/target", root + "/zeta/linked-folder"));
    QVERIFY(QFile::link("target", root + "/elsewhere/relative-link")); // relative target
    // The target is never created. The link must still be listed, as a file.
    QVERIFY(QFile::link(root + "/gone", root + "/zeta/broken"));
    QVERIFY(QFile::link(root + "/b.txt", root + "/zeta/file-link"));

    // Folders come first, and each group is sorted without regard to case, so "Alpha.txt" precedes
    // "b.txt". Showing hidden entries adds .config and .hidden, but .DS_Store is left out either
    // way.
    QCOMPARE(names(FileSystem::listDirectory(root, false)),
             (QStringList{"elsewhere/", "zeta/", "Alpha.txt", "b.txt"}));
    QCOMPARE(names(FileSystem::listDirectory(root, true)),
             (QStringList{".config/", "elsewhere/", "zeta/", ".hidden", "Alpha.txt", "b.txt"}));
    QCOMPARE(names(FileSystem::listDirectory(root + "/zeta", false)),
             (QStringList{"linked-folder/", "broken", "file-link", "inner.txt"}));
    // The relative target has to be resolved from the folder that holds the link. Resolved from
    // the working directory of the process it wouldn't be found, and the link would be listed as a
    // file.
    QCOMPARE(names(FileSystem::listDirectory(root + "/elsewhere", false)),
             (QStringList{"relative-link/", "target/"}));
    QCOMPARE(FileSystem::listDirectory(root, false).first(),
             (DirectoryEntry{root + "/elsewhere", "elsewhere", true}));
    // A missing folder and a path to a file both give an empty list, not an error.
    QCOMPARE(FileSystem::listDirectory(root + "/missing", true), QList<DirectoryEntry>{});
    QCOMPARE(FileSystem::listDirectory(root + "/b.txt", true), QList<DirectoryEntry>{});
}

// "README" and "readme" are equal when case is ignored, so their order has to come from the input.
// The second call passes them the other way round, which an unstable sort or a case-sensitive
// tie-break would fail.
void TestFileSystem::sortKeepsCaseVariantsInListingOrder()
{
    const DirectoryEntry upper{"/r/README", "README", false};
    const DirectoryEntry lower{"/r/readme", "readme", false};
    const DirectoryEntry apple{"/r/apple", "apple", false};
    const DirectoryEntry zoo{"/r/Zoo", "Zoo", true};
    QCOMPARE(FileSystem::sortEntries({upper, apple, lower, zoo}),
             (QList<DirectoryEntry>{zoo, apple, upper, lower}));
    QCOMPARE(FileSystem::sortEntries({lower, zoo, upper, apple}),
             (QList<DirectoryEntry>{zoo, apple, lower, upper}));
}

// "{root}" is a placeholder, since the temporary folder doesn't exist yet when the rows are made.
// The two expected columns differ only where no folder argument is given: then the fallback is the
// current directory.
void TestFileSystem::resolveRootDirectory_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // relative to the temporary root; "" for none
    QTest::addColumn<QString>("expectedWithFallback");

    QTest::newRow("tilde folder after an option")
        << QStringList{"/bin/app", "-v", "~/projects/site"} << "home/projects/site"
        << "home/projects/site";
    QTest::newRow("tilde alone") << QStringList{"/bin/app", "~"} << "home"
                                 << "home";
    QTest::newRow("relative to the current directory, standardised")
        << QStringList{"/bin/app", "--flag", "./sub/../sub"} << "cwd/sub"
        << "cwd/sub";
    QTest::newRow("absolute path through a symbolic link is resolved")
        << QStringList{"/bin/app", "{root}/cwd/link"} << "cwd/sub"
        << "cwd/sub";
    // "file.txt" exists but is no folder, and the valid "sub" after it is not tried. The fallback
    // stays empty too, because it applies to an absent argument and not to a wrong one.
    QTest::newRow("only the first non-option argument counts")
        << QStringList{"/bin/app", "file.txt", "sub"} << ""
        << "";
    QTest::newRow("missing folder") << QStringList{"/bin/app", "nothing"} << ""
                                    << "";
    QTest::newRow("only options") << QStringList{"/bin/app", "-x", "--y"} << ""
                                  << "cwd";
    QTest::newRow("only the program path") << QStringList{"/bin/app"} << ""
                                           << "cwd";
}

void TestFileSystem::resolveRootDirectory()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, expectedWithFallback);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = QDir(folder.path()).canonicalPath();
    QVERIFY(QDir().mkpath(root + "/home/projects/site"));
    QVERIFY(QDir().mkpath(root + "/cwd/sub"));
    QVERIFY(writeFile(root + "/cwd/file.txt", "x"));
    QVERIFY(QFile::link(root + "/cwd/sub", root + "/cwd/link"));
    for (QString &argument : arguments)
        argument.replace("{root}", root);

    const QByteArray savedHome = qgetenv("HOME");
    // Points "~" at a folder inside the temporary root, so the result doesn't depend on the
    // account running the test.
    qputenv("HOME", (root + "/home").toLocal8Bit());
    const auto resolved = FileSystem::resolveRootDirectoryArgument(arguments, root + "/cwd");
    const auto withFallback = FileSystem::resolveRootDirectory(arguments, root + "/cwd");
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the changed HOME to the rest of the run.
    qputenv("HOME", savedHome);

    // Turns a missing result into an empty string. It can't be confused with the root itself, for
    // which relativeFilePath() gives ".".
    const auto relative = [&](const std::optional<QString> &path) {
        return path ? QDir(root).relativeFilePath(*path) : QString();
    };
    QCOMPARE(relative(resolved), expected);
    QCOMPARE(relative(withFallback), expectedWithFallback);
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
