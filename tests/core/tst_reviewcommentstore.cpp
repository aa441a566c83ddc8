/*
 * Checks the JSON file that keeps the comments of one folder and branch: its name, its exact
 * bytes, what the reader accepts, and what happens when a write fails or two writers meet. Most
 * tests make a store below a temporary folder, save or plant a file, and then look at it both
 * through the store and as raw bytes. Plain saves replace the whole list, while saves with a base
 * and updates join the changes with what the file holds by then. Broken files and links are
 * planted to pin down what a save may touch. The store's folder is removed after each test, so
 * every one starts without a file.
 */
#include "comments/reviewcommentmerge.h"
#include "comments/reviewcommentstore.h"
#include "hostilefiles.h"
#include "scopedenvironment.h"
#include "storage/storagekey.h"
#include "testfiles.h"
#include "teststorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Values that are easily lost in a file: quotes, a tab, a backslash and line breaks, text beyond
// ASCII, and a time before the reference date. The line number 9007199254740993 is 2^53 + 1, which
// a double cannot hold; reading it through one would give 9007199254740992.
QList<ReviewComment> sampleComments()
{
    return {
        ReviewComment{QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
                      QStringLiteral("src/main.cpp"), ReviewComment::Origin::diff, 3, 5,
                      QStringLiteral("int a;\n\tint \"b\";\\\n"),
                      QStringLiteral("Rename.\nBoth — please ’now’."), Timestamp(787654321.123456789)},
        ReviewComment{QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001")),
                      QStringLiteral("~/notes/Ünïcode 🚀.md"), ReviewComment::Origin::source,
                      9007199254740993LL, 9007199254740993LL, QString(), QStringLiteral("x"),
                      Timestamp(-0.5)},
    };
}

// A comment with every field added for review rounds set.
ReviewComment roundsComment()
{
    // Starts from the first sample, so the eight basic keys are the same and only the later fields
    // are added.
    ReviewComment comment = sampleComments().at(0);
    comment.number = 7;
    comment.author = ReviewComment::Author::agent;
    comment.status = ReviewComment::Status::wontFix;
    // Two lines before and one after, one of them empty, so that an empty line is not mistaken for
    // a missing one.
    comment.anchor = {{QStringLiteral("above 1"), QStringLiteral("")},
                      {QStringLiteral("below — ’1’")},
                      QStringLiteral("ce013625030ba8dba906f756967f9e9ca394464a")};
    comment.doneProposal =
        ReviewComment::DoneProposal{QStringLiteral("Renamed both."), Timestamp(800000000.25), 2};
    // The two replies have different authors and lie one second apart, so a swapped order or
    // author fails the comparison.
    comment.replies = {
        {ReviewComment::Author::agent, QStringLiteral("Which name?"), Timestamp(790000000.5), 1},
        {ReviewComment::Author::reviewer, QStringLiteral("count"), Timestamp(790000001.5), 1}};
    return comment;
}

// Every call makes a fresh id, so two comments are different ones to the merge even when their
// text is the same. The number is left unset for the store to give.
ReviewComment newComment(const QString &body, double createdAt)
{
    return ReviewComment{QUuid::createUuid(),
                         QStringLiteral("src/a.cpp"),
                         ReviewComment::Origin::diff,
                         1,
                         1,
                         QStringLiteral("code"),
                         body,
                         Timestamp(createdAt)};
}

} // namespace

// The tests share one temporary folder. Only its `store` part is removed between them; helpers
// such as `repo`, `link` and `blocker` stay until the class is done.
class TestReviewCommentStore : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The folder is not created here, so tests that save into it also show that the store makes
    // it.
    QString storageRoot() const { return m_dir.filePath(QStringLiteral("store")); }

private slots:
    // Isolation comes before any test because some stores below use the default folder instead of
    // storageRoot().
    void initTestCase()
    {
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_dir.isValid());
    }

    // Runs after every data row as well, so counts of files in the folder cover one row only.
    void cleanup() { QDir(storageRoot()).removeRecursively(); }

    // FNV-1a starts from a fixed offset basis, then takes each byte in with an exclusive or and a
    // multiplication. Files are found by this hash, so a different result would lose every file
    // already stored.
    void fnv1aVectors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("hex");
        // With no bytes the loop does not run, so the basis itself comes out.
        QTest::newRow("empty keeps the offset basis") << QByteArray() << QStringLiteral("cbf29ce484222325");
        QTest::newRow("a") << QByteArray("a") << QStringLiteral("af63dc4c8601ec8c");
        QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("85944171f73967e8");
    }

    void fnv1aVectors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, hex);
        QCOMPARE(StorageKey::hexString(StorageKey::fnv1a64(input)), hex);
    }

    // 0x0f gives `f` and not `0f`, so file names can be shorter than sixteen digits. Padding them
    // would change the names of existing files.
    void hexHasNoLeadingZeros() { QCOMPARE(StorageKey::hexString(0x0f), QStringLiteral("f")); }

    void keyIsTheHashOfPathHashBranch()
    {
        const QString folder = m_dir.filePath(QStringLiteral("repo"));
        // The folder has to exist before its path is resolved, as canonicalFilePath returns an
        // empty string for a missing one.
        QVERIFY(QDir().mkpath(folder));
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        const ReviewCommentStore store(folder, QStringLiteral("main"), storageRoot());
        // The key is the resolved path, a `#` and the branch, hashed as UTF-8: for /tmp/x/repo on
        // main it is the hash of `/tmp/x/repo#main`.
        const QString expected =
            StorageKey::hexString(StorageKey::fnv1a64((resolved + QStringLiteral("#main")).toUtf8()));
        QCOMPARE(store.id(), expected);
        QCOMPARE(store.fileUrl(), storageRoot() + QLatin1Char('/') + expected + QStringLiteral(".json"));
    }

    void sameFolderSpelledDifferentlySharesTheFile_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("trailing slash") << QStringLiteral("repo/");
        QTest::newRow("dot components") << QStringLiteral("repo/./sub/..");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("symbolic link with trailing slash") << QStringLiteral("link/");
    }

    void sameFolderSpelledDifferentlySharesTheFile()
    {
        QFETCH(QString, spelling);
        // `sub` has to exist, or `repo/./sub/..` could not be resolved on disk.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("repo/sub"))));
        // The link outlives a row because cleanup() leaves it alone. Later rows find it already
        // there, so the result of this call is not checked.
        QFile::link(m_dir.filePath(QStringLiteral("repo")), m_dir.filePath(QStringLiteral("link")));
        // These stores use the default folder, but only their ids and their equality are compared
        // and nothing is written.
        const ReviewCommentStore plain(m_dir.filePath(QStringLiteral("repo")), QStringLiteral("main"));
        const ReviewCommentStore other(m_dir.path() + QLatin1Char('/') + spelling, QStringLiteral("main"));
        QCOMPARE(other.id(), plain.id());
        QCOMPARE(other, plain);
    }

    void branchesGetTheirOwnFiles()
    {
        const QString folder = m_dir.path();
        const ReviewCommentStore main(folder, QStringLiteral("main"), storageRoot());
        QCOMPARE(ReviewCommentStore(folder, QStringLiteral("main"), storageRoot()), main);
        // `main2` begins with `main`, so the whole branch name has to count, not just a part of
        // it.
        QVERIFY(ReviewCommentStore(folder, QStringLiteral("main2"), storageRoot()).fileUrl()
                != main.fileUrl());
        // `no-git` is treated like any other branch name and gets a file of its own.
        QVERIFY(ReviewCommentStore(folder, QStringLiteral("no-git"), storageRoot()).id() != main.id());
    }

    void defaultFolderIsUnderApplicationSupport()
    {
        // No storage root is given, which selects the default folder. The test reads only the path
        // and saves nothing.
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"));
        const QString expectedFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                       + QStringLiteral("/Vantrel/ReviewComments");
        QCOMPARE(QFileInfo(store.fileUrl()).absolutePath(), QDir::cleanPath(expectedFolder));
    }

    void roundTripKeepsEveryField()
    {
        // Two levels of folders are missing, so the save has to make more than the last one.
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot() + "/deep/er");
        const QList<ReviewComment> comments = sampleComments();
        QVERIFY(store.save(comments).ok); // creates the missing folders
        const QList<ReviewComment> loaded = store.load();
        QCOMPARE(loaded.size(), comments.size());
        for (qsizetype i = 0; i < comments.size(); ++i) {
            // The seconds are compared exactly and on their own first, so a time that lost digits
            // shows up as numbers before the whole comment is compared.
            QCOMPARE(loaded.at(i).createdAt.secondsSinceReferenceDate(),
                     comments.at(i).createdAt.secondsSinceReferenceDate());
            QCOMPARE(loaded.at(i), comments.at(i));
        }
    }

    void roundFieldsRoundTrip()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // One comment with all later fields and one without any share the file, so both forms are
        // checked in one list.
        const QList<ReviewComment> comments{roundsComment(), sampleComments().at(1)};
        QVERIFY(store.save(comments).ok);
        QCOMPARE(store.load(), comments);
        // Reads the file without the store, to fix the key names and spellings themselves. A
        // writer and reader that changed together would still pass the comparison above.
        const QJsonObject stored =
            QJsonDocument::fromJson(readFile(store.fileUrl())).array().at(0).toObject();
        QCOMPARE(stored.value("status").toString(), QStringLiteral("wontFix"));
        QCOMPARE(stored.value("author").toString(), QStringLiteral("agent"));
        QCOMPARE(stored.value("number").toInteger(), 7);
        QCOMPARE(stored.value("replies").toArray().size(), 2);
        // A comment without them is stored as before they existed.
        QCOMPARE(QJsonDocument::fromJson(readFile(store.fileUrl())).array().at(1).toObject().keys().size(),
                 8);
    }

    void fileOfAnEarlierVersionLoadsWithDefaults()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // Holds just the eight basic keys, so every later field must come from its default: number
        // 0, a reviewer as author, status open, and no anchor, proposal or replies.
        QVERIFY(writeFile(store.fileUrl(),
                          R"([{"body":"b","codeText":"c","createdAt":1.5,"endLine":2,"filePath":"f",)"
                          R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"diff","startLine":1}])"));
        const QList<ReviewComment> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        const ReviewComment &comment = loaded.first();
        QCOMPARE(comment.body, QStringLiteral("b"));
        QCOMPARE(comment.number, 0);
        QCOMPARE(comment.author, ReviewComment::Author::reviewer);
        QCOMPARE(comment.status, ReviewComment::Status::open);
        QVERIFY(comment.anchor.isEmpty());
        QVERIFY(!comment.doneProposal);
        QVERIFY(comment.replies.isEmpty());
    }

    // A missing later key gets its default, but one that is present with a wrong value refuses the
    // whole file. Taking the default instead would lose the stored value at the next save.
    void laterKeysOfTheWrongShapeMakeTheFileUnreadable_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("status unknown") << QByteArray(R"("status":"maybe")");
        QTest::newRow("number negative") << QByteArray(R"("number":-1)");
        QTest::newRow("number with a fraction") << QByteArray(R"("number":1.5)");
        QTest::newRow("author unknown") << QByteArray(R"("author":"bot")");
        QTest::newRow("replies not a list") << QByteArray(R"("replies":{})");
        QTest::newRow("reply without text") << QByteArray(R"("replies":[{"author":"agent","createdAt":1}])");
        QTest::newRow("lines before not strings") << QByteArray(R"("linesBefore":[1])");
        QTest::newRow("proposal without time") << QByteArray(R"("doneProposal":{"text":"x"})");
    }

    void laterKeysOfTheWrongShapeMakeTheFileUnreadable()
    {
        QFETCH(QByteArray, extra);
        // The basic keys are valid and end in a comma, so `extra` completes the object. With
        // `"number":-1` the text ends in `"startLine":1,"number":-1}]`, and only the added key can
        // be the reason for refusal.
        const QByteArray bytes =
            R"([{"body":"b","codeText":"c","createdAt":1.5,"endLine":2,"filePath":"f",)"
            R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"diff","startLine":1,)"
            + extra + "}]";
        // Works on bytes alone; no file is involved.
        QVERIFY(!ReviewCommentStore::decode(bytes));
    }

    // The window saves its list with what it last read; what the command line wrote meanwhile stays.
    void mergingSaveKeepsTheOtherWritersChanges()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        const ReviewComment first = newComment(QStringLiteral("first"), 1);
        const ReviewComment second = newComment(QStringLiteral("second"), 2);
        // The second argument is the base. An empty one means that both comments are new, and they
        // are numbered 1 and 2 by their times.
        ReviewCommentStore::MergeResult written = store.save({first, second}, {});
        QVERIFY(written);
        // The base for the next save is the list as written, numbers included, and not the one
        // handed in. It is what later changes are measured against.
        const QList<ReviewComment> windowBase = written.comments;
        QCOMPARE(windowBase.at(0).number, 1);
        QCOMPARE(windowBase.at(1).number, 2);

        // The command line adds a comment and a reply.
        QVERIFY(store.update([&](QList<ReviewComment> &comments) {
            // The first comment now has a reply that the window's base does not know about.
            comments[0].replies.append(
                {ReviewComment::Author::agent, QStringLiteral("done"), Timestamp(5), 1});
            comments.append(newComment(QStringLiteral("from the agent"), 3));
            return true;
        }));
        // Meanwhile the window edited one and removed the other.
        QList<ReviewComment> window = windowBase;
        // Edits the same comment that got the reply, so the two changes have to meet in one entry.
        window[0].body = QStringLiteral("first, edited");
        window.removeAt(1);
        // The base holds 1 and 2, the window has an edited 1, and the file has 1 with a reply, 2,
        // and the new 3. The result is 1 with both the edit and the reply, then 3; 2 goes because
        // the window removed it.
        written = store.save(window, windowBase);
        QVERIFY(written);

        const QList<ReviewComment> stored = store.load();
        QCOMPARE(stored, written.comments);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).body, QStringLiteral("first, edited"));
        QCOMPARE(stored.at(0).replies.size(), 1);
        QCOMPARE(stored.at(1).body, QStringLiteral("from the agent"));
        // The agent's comment got 3 while 2 was still in the file, and it keeps that number after
        // 2 is removed.
        QCOMPARE(stored.at(1).number, 3);
    }

    void updateLeavesAnUnreadableFileAlone()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        QVERIFY(writeFile(store.fileUrl(), "not json"));
        // The callback must not run at all. Called with an empty list in place of the unread one,
        // it could lead to a write that replaces the file's content.
        bool called = false;
        const ReviewCommentStore::MergeResult result = store.update([&](QList<ReviewComment> &) {
            called = true;
            return true;
        });
        QVERIFY(!result);
        QVERIFY(!called);
        QCOMPARE(readFile(store.fileUrl()), QByteArray("not json"));
    }

    // Two writers at once, one merging as the window does, one updating as the command line does,
    // 500 comments each: every comment arrives, each with a number of its own.
    void twoWritersAtOnceLoseNothing()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        constexpr int perWriter = 500;
        std::thread window([&] {
            // Stands for what the window last read; it is empty because no file exists yet.
            QList<ReviewComment> base;
            for (int i = 0; i < perWriter; ++i) {
                QList<ReviewComment> mine = base;
                mine.append(newComment(QStringLiteral("window %1").arg(i), i));
                // Other comments may have reached the file since `base` was read. The merge keeps
                // them because they are in neither `base` nor `mine`.
                ReviewCommentStore::MergeResult written = store.save(mine, base);
                // A failed save ends the thread quietly, and the count after the join then fails
                // the test.
                if (!written)
                    return;
                // The next round starts from the list as written, which also holds what the other
                // thread added by then.
                base = written.comments;
            }
        });
        std::thread commandLine([&] {
            for (int i = 0; i < perWriter; ++i) {
                store.update([&](QList<ReviewComment> &comments) {
                    // The half second puts these times between the window's whole ones: 0, 0.5, 1,
                    // 1.5 and so on. No two comments share a time.
                    comments.append(newComment(QStringLiteral("cli %1").arg(i), i + 0.5));
                    return true;
                });
            }
        });
        // Both threads have to be done before the file is read and before the store they refer to
        // goes out of scope.
        window.join();
        commandLine.join();
        const QList<ReviewComment> stored = store.load();
        QCOMPARE(stored.size(), 2 * perWriter);
        // Sets drop repeats, so a size of 1000 proves that all numbers, and below all bodies, are
        // different.
        QSet<qint64> numbers;
        QSet<QString> bodies;
        for (const ReviewComment &comment : stored) {
            numbers.insert(comment.number);
            bodies.insert(comment.body);
        }
        QCOMPARE(numbers.size(), 2 * perWriter);
        // A 0 would mean that a comment was stored without getting a number.
        QVERIFY(!numbers.contains(0));
        QCOMPARE(bodies.size(), 2 * perWriter);
        // Hidden files are listed too, so a leftover lock or temporary file would show.
        QCOMPARE(QDir(storageRoot()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{store.id() + ".json"});
    }

    // What a file held reads back after a save exactly, and saving it again writes the same bytes.
    void savedWhatWasLoaded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("createdAt");

        // Half of a surrogate pair has no valid form in UTF-8. A writer that put a replacement
        // character in its place would change the text, and the comparison after loading would
        // fail.
        QTest::newRow("surrogate without its partner") << QStringLiteral("a") + QChar(0xd800) + u'b' << 1.5;
        QTest::newRow("partner without its surrogate") << QString(QChar(0xdc00)) << 1.5;
        QTest::newRow("surrogate at the end") << QStringLiteral("note ") + QChar(0xd83d) << 1.5;
        // A decoder may take U+FEFF at the start of a text for a mark and drop it; here it belongs
        // to the text.
        QTest::newRow("byte order mark first") << QString(QChar(0xfeff)) + u'x' << 1.5;
    }

    void savedWhatWasLoaded()
    {
        QFETCH(QString, text);
        QFETCH(double, createdAt);

        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // The same text goes into the path, the code and the body, so each text field is tried.
        const QList<ReviewComment> comments{
            ReviewComment{QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")), text,
                          ReviewComment::Origin::diff, 1, 1, text, text, Timestamp(createdAt)}};
        QVERIFY(store.save(comments).ok);
        const QByteArray saved = readFile(store.fileUrl());
        const QList<ReviewComment> loaded = store.load();
        QCOMPARE(loaded, comments);
        QVERIFY(store.save(loaded).ok);
        // Saving what was loaded must not change a byte. Otherwise a file would drift with each
        // round of loading and saving.
        QCOMPARE(readFile(store.fileUrl()), saved);
    }

    void emptyListIsAnEmptyArray()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // An empty list is written as a file holding an empty array. This is why read() reports
        // `loaded` below and not `missing`.
        QVERIFY(store.save({}).ok);
        QVERIFY(QJsonDocument::fromJson(readFile(store.fileUrl())).isArray());
        QCOMPARE(QJsonDocument::fromJson(readFile(store.fileUrl())).array().size(), 0);
        QVERIFY(store.load().isEmpty());
        QCOMPARE(store.read().kind, ReviewCommentStore::ReadResult::Kind::loaded);
    }

    void fileReadsBackWithAPlainParser()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        const QList<ReviewComment> comments = sampleComments();
        QVERIFY(store.save(comments).ok);
        const QByteArray bytes = readFile(store.fileUrl());
        QJsonParseError error;
        // Qt's own parser stands in for any other reader, so the file has to be ordinary JSON and
        // not just something the store itself understands.
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isArray());
        const QJsonObject first = document.array().at(0).toObject();
        // QJsonObject returns its keys sorted whatever the file's order, so this fixes which keys
        // exist. Their order in the file is checked on the raw bytes below.
        QCOMPARE(first.keys(), QStringList({"body", "codeText", "createdAt", "endLine", "filePath", "id",
                                            "origin", "startLine"}));
        QCOMPARE(first.value("body").toString(), comments.at(0).body);
        QCOMPARE(first.value("codeText").toString(), comments.at(0).codeText);
        QCOMPARE(first.value("createdAt").toDouble(), 787654321.123456789);
        // The line has to be stored as a whole number; a 5.0 written as a fraction would come back
        // as a double.
        QCOMPARE(first.value("endLine").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(first.value("endLine").toInteger(), 5);
        QCOMPARE(first.value("startLine").toInteger(), 3);
        QCOMPARE(first.value("filePath").toString(), QStringLiteral("src/main.cpp"));
        QCOMPARE(first.value("id").toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QCOMPARE(first.value("origin").toString(), QStringLiteral("diff"));
        const QJsonObject second = document.array().at(1).toObject();
        QCOMPARE(second.value("origin").toString(), QStringLiteral("source"));
        // 2^53 + 1 comes back exactly only if both the writer and the parser keep it as an
        // integer.
        QCOMPARE(second.value("startLine").toInteger(), 9007199254740993LL);

        // Sorted keys, one per line, two-space indentation and " : ".
        QVERIFY(bytes.startsWith("[\n  {\n    \"body\" : \"Rename.\\nBoth — please ’now’.\",\n"
                                 "    \"codeText\" : \"int a;\\n\\tint \\\"b\\\";\\\\\\n\",\n"
                                 "    \"createdAt\" : 787654321.1234568,\n"
                                 "    \"endLine\" : 5,\n"));
        // The file ends with the closing bracket, without a newline after it.
        QVERIFY(bytes.endsWith("    \"startLine\" : 9007199254740993\n  }\n]"));
    }

    void malformedFilesLoadEmptyAndStayUntouched_data()
    {
        // A complete, valid comment. The rows that use `replaced` each spoil one thing in it, so
        // the reason for refusal is known.
        const QByteArray valid =
            R"({"body":"b","codeText":"c","createdAt":1.5,"endLine":2,"filePath":"f",)"
            R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","origin":"diff","startLine":1})";
        // Replaces text in a copy and wraps it in brackets. The text to replace must match `valid`
        // exactly: if it were not found, the row would hold a readable file and fail.
        auto replaced = [&](const char *from, const char *to) {
            return "[" + QByteArray(valid).replace(from, to) + "]";
        };
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("comments: none");
        // The comment itself is valid, but the root has to be an array.
        QTest::newRow("object instead of array") << QByteArray(valid);
        QTest::newRow("truncated") << QByteArray("[" + valid.left(40));
        // A single bad element makes the whole list unreadable. Skipping it would lose it at the
        // next save.
        QTest::newRow("element not an object") << QByteArray("[" + valid + ", 3]");
        QTest::newRow("unknown origin") << replaced("\"diff\"", "\"patch\"");
        // Origins are matched with their exact case, unlike the hex digits of an id.
        QTest::newRow("origin in other case") << replaced("\"diff\"", "\"Diff\"");
        QTest::newRow("missing body") << replaced("\"body\":\"b\",", "");
        QTest::newRow("missing createdAt") << replaced("\"createdAt\":1.5,", "");
        QTest::newRow("missing id") << replaced("\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",", "");
        QTest::newRow("null body") << replaced("\"body\":\"b\"", "\"body\":null");
        QTest::newRow("line as string") << replaced("\"startLine\":1", "\"startLine\":\"1\"");
        // 2.5 is refused because it is not whole; 2.0 is accepted, as a later test shows.
        QTest::newRow("fractional line") << replaced("\"endLine\":2", "\"endLine\":2.5");
        QTest::newRow("date as string") << replaced("\"createdAt\":1.5", "\"createdAt\":\"2024-01-01\"");
        QTest::newRow("id not a UUID") << replaced("6F9619FF-8B86-D011-B42D-00C04FC964FF", "comment-1");
        // QUuid::fromString accepts braces, so parsing alone is not enough to refuse this form.
        QTest::newRow("id with braces")
            << replaced("6F9619FF-8B86-D011-B42D-00C04FC964FF", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    }

    void malformedFilesLoadEmptyAndStayUntouched()
    {
        QFETCH(QByteArray, content);
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        QVERIFY(writeFile(store.fileUrl(), content));
        QVERIFY(store.load().isEmpty());
        // load() gives an empty list for a missing file and for a broken one. Only the kind tells
        // them apart, and a caller needs it before replacing the content.
        QCOMPARE(store.read().kind, ReviewCommentStore::ReadResult::Kind::unreadable);
        // Reading neither repairs nor removes the file.
        QCOMPARE(readFile(store.fileUrl()), content);
    }

    void savingOverAnUnreadableFileKeepsACopy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");
        QTest::newRow("unknown origin") << QByteArray(R"([{"origin": "patch", "body": "precious"}])") << true;
        QTest::newRow("not JSON") << QByteArray("comments: precious") << true;
        // An empty file is unreadable as well, but it has no content that a copy could save.
        QTest::newRow("empty file holds nothing to keep") << QByteArray() << false;
    }

    void savingOverAnUnreadableFileKeepsACopy()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        QVERIFY(writeFile(store.fileUrl(), content));
        QVERIFY(store.save(sampleComments()).ok);
        QCOMPARE(store.load(), sampleComments());
        // The copy lies beside the file, with `.json.unreadable-` and a varying ending after the
        // id. It is found by pattern because the ending is not known here.
        const QStringList copies =
            QDir(storageRoot()).entryList({store.id() + QStringLiteral(".json.unreadable-*")}, QDir::Files);
        QCOMPARE(copies.size(), kept ? 1 : 0);
        // The copy must hold the old bytes exactly, so that nothing is lost by the save.
        if (kept)
            QCOMPARE(readFile(storageRoot() + QLatin1Char('/') + copies.first()), content);

        QVERIFY(store.save({}).ok); // a readable file is replaced without a copy
        QCOMPARE(QDir(storageRoot()).entryList({store.id() + QStringLiteral(".json.unreadable-*")}).size(),
                 copies.size());
    }

    void readerAcceptsAnyOrderSpacingAndCase()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // Everything here differs from the store's own output and is still valid: shuffled keys,
        // extra spaces, a lower-case id, 2.0 for a line, a whole number for a time, and an unknown
        // key that is ignored.
        QVERIFY(writeFile(store.fileUrl(),
                          "  [ { \"startLine\" : 1 , \"origin\":\"source\", \"id\":"
                          "\"6f9619ff-8b86-d011-b42d-00c04fc964ff\",\n\"filePath\":\"f\",\"endLine\":2.0,"
                          "\"createdAt\":7,\"codeText\":\"\",\"body\":\"b\", \"extra\": true}]\n"));
        const QList<ReviewComment> loaded = store.load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).id, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
        QCOMPARE(loaded.at(0).origin, ReviewComment::Origin::source);
        QCOMPARE(loaded.at(0).endLine, 2);
        QCOMPARE(loaded.at(0).createdAt, Timestamp(7));
    }

    void missingFileLoadsEmpty()
    {
        // The branch has never been saved and cleanup() has removed the folder, so neither the
        // file nor its folder exists.
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("never-saved"), storageRoot());
        QVERIFY(store.load().isEmpty());
        QCOMPARE(store.read().kind, ReviewCommentStore::ReadResult::Kind::missing);
        // Loading and reading must not create the folder; only a save does.
        QVERIFY(!QFileInfo::exists(storageRoot()));
    }

    void failedSaveKeepsTheOldFile()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        QVERIFY(store.save(sampleComments()).ok);
        const QByteArray before = readFile(store.fileUrl());

        QList<ReviewComment> unencodable = sampleComments();
        // JSON has no form for NaN, so the list cannot be encoded. The save has to find this out
        // before it touches the old file.
        unencodable[0].createdAt = Timestamp(std::numeric_limits<double>::quiet_NaN());
        const AtomicFile::WriteResult result = store.save(unencodable);
        QVERIFY(!result.ok);
        QVERIFY(!result.errorMessage.isEmpty());
        // The same bytes as before: a failed save leaves neither an empty nor a half-written file.
        QCOMPARE(readFile(store.fileUrl()), before);
    }

    void folderThatCannotBeCreatedReportsFailure()
    {
        // A plain file stands where a folder is needed, so no folder can be made below it. This
        // fails even for a user whom permissions would not stop.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QVERIFY(writeFile(blocker, "a file where a folder should be"));
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"),
                                       blocker + QStringLiteral("/store"));
        const AtomicFile::WriteResult result = store.save(sampleComments());
        QVERIFY(!result.ok);
        QVERIFY(!result.errorMessage.isEmpty());
        QCOMPARE(readFile(blocker), QByteArray("a file where a folder should be"));
    }

    void saveReplacesWithoutLeavingTemporaryFiles()
    {
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        QVERIFY(store.save(sampleComments()).ok);
        // The second list is shorter than the first, so a write over the old bytes that did not
        // cut the rest would leave broken JSON.
        QVERIFY(store.save(sampleComments().mid(1)).ok);
        QCOMPARE(store.load(), sampleComments().mid(1));
        QCOMPARE(QDir(storageRoot()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{store.id() + ".json"});
    }

    // A link in the comment file's place is replaced itself: what it points at, however unreadable,
    // is neither written, copied aside nor read into the store.
    void savingReplacesALinkAndLeavesItsTargetAlone_data()
    {
        // Names what the link points at. The `victim` file and the `pipe` are made for every row,
        // so `never` is the one target that does not exist.
        QTest::addColumn<QString>("target"); // inside the outside folder
        QTest::addColumn<QByteArray>("content");
        // A valid comment file, so a store that followed the link would read it without any
        // complaint.
        QTest::newRow("a file of comments outside")
            << "victim" << ReviewCommentStore::encode(sampleComments().mid(1)).value();
        QTest::newRow("an unreadable file outside") << "victim" << QByteArray("root:x:0:0::/root:/bin/sh");
        // Opening a FIFO to read waits for a writer, and there is none here. A save that followed
        // the link could hang.
        QTest::newRow("a FIFO outside") << "pipe" << QByteArray();
        QTest::newRow("nothing") << "never" << QByteArray();
    }

    void savingReplacesALinkAndLeavesItsTargetAlone()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, content);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeFile(outside.filePath("victim"), content));
        QVERIFY(HostileFiles::makeFifo(outside.filePath("pipe")));
        // A description of the whole outside folder before the save; comparing it again afterwards
        // shows any file that was added, changed or removed there.
        const QString before = HostileFiles::describeTree(outside.path());
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"), storageRoot());
        // The link needs its folder first, as no save has created it yet.
        QVERIFY(QDir().mkpath(storageRoot()));
        QVERIFY(HostileFiles::makeLink(outside.filePath(target), store.fileUrl()));

        const AtomicFile::WriteResult result = store.save(sampleComments());

        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QCOMPARE(HostileFiles::describeTree(outside.path()), before);
        // The link is gone and a regular file stands in its place, so the comments were not
        // written through it.
        QCOMPARE(HostileFiles::kindOf(store.fileUrl()), QStringLiteral("file"));
        QCOMPARE(store.load(), sampleComments());
        // `System` also lists broken links and special files, which plain file listings leave out,
        // so a link that was moved aside would show up here too.
        QCOMPARE(QDir(storageRoot())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{store.id() + ".json"});
    }

    // The default folders belong to the application: "Vantrel" and its "ReviewComments" must be
    // real folders, while the user's data folder above them may be a link.
    void theApplicationsFoldersAreNeverLinks_data()
    {
        QTest::addColumn<QString>("linked"); // under the data folder, linked to the outside
        QTest::addColumn<bool>("saves");
        // The empty text makes the data folder itself the link. It belongs to the user, so saving
        // through it is allowed.
        QTest::newRow("the data folder") << "" << true;
        QTest::newRow("Vantrel") << "/Vantrel" << false;
        QTest::newRow("ReviewComments") << "/Vantrel/ReviewComments" << false;
    }

    void theApplicationsFoldersAreNeverLinks()
    {
        QFETCH(QString, linked);
        QFETCH(bool, saves);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        ScopedEnvironment environment;
        // Moves the data folder below `home`, so the links are planted there and not in a folder
        // that other tests use.
        environment.set("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
        const QString data = StorageKey::applicationSupportFolder();
        // Makes sure the variable took effect before any folder or link is made under that path.
        QVERIFY(data.startsWith(home.path()));
        const QString outside = home.filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        // Creates only the folders above the link. For /Vantrel/ReviewComments that is a real
        // Vantrel, so the link is the single thing out of place in each row.
        QVERIFY(QDir().mkpath(QFileInfo(data + linked).path()));
        QVERIFY(HostileFiles::makeLink(outside, data + linked));

        // Made without a storage root, as the rule is about the default folders.
        const ReviewCommentStore store(m_dir.path(), QStringLiteral("main"));
        const AtomicFile::WriteResult result = store.save(sampleComments());

        QCOMPARE(result.ok, saves);
        if (saves) {
            QCOMPARE(store.load(), sampleComments());
        } else {
            // The message has to name the folder that is the link, not the file that could not be
            // written.
            QCOMPARE(result.errorMessage, data + linked + " is a symbolic link, not a folder");
            // Nothing may have been created behind the link before the save was refused.
            QCOMPARE(HostileFiles::describeTree(outside), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestReviewCommentStore)
#include "tst_reviewcommentstore.moc"
