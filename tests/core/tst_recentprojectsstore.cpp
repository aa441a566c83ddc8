// The recent projects file: most recent first, each folder once, at most ten, the same after the
// store is made anew (as the next run makes it), and whatever the file holds read safely.
#include "settings/recentprojectsstore.h"
#include "storage/storagekey.h"
#include "testfiles.h"
#include "teststorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "/p/1", "/p/2", … for the names given as numbers.
QStringList folders(std::initializer_list<int> numbers)
{
    QStringList result;
    for (const int number : numbers)
        result.append(QStringLiteral("/p/%1").arg(number));
    return result;
}

} // namespace

// All tests share one temporary folder and one file path in it. Because cleanup() removes the
// file's folder after each of them, none sees what another recorded.
class TestRecentProjectsStore : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The `state` folder is not made here, so the first recording has to create it along with the
    // file.
    QString fileUrl() const { return m_dir.filePath(QStringLiteral("state/recent.json")); }

private slots:
    // Runs once before all other slots, so storage is isolated before a test asks for the default
    // file.
    void initTestCase()
    {
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_dir.isValid());
    }

    // Runs after every test function and also after every data row, so each row begins without a
    // file.
    void cleanup() { QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively(); }

    // Each row gives the folders in the order of opening and the list that must be left, which
    // runs the other way round.
    void recordingKeepsOrderOnceAndTen_data()
    {
        QTest::addColumn<QStringList>("opened"); // in the order they were opened
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing") << QStringList() << QStringList();
        QTest::newRow("most recent first") << folders({1, 2, 3}) << folders({3, 2, 1});
        // After 1, 2, 3 the list is 3, 2, 1. Opening 1 again takes it from the end and puts it
        // first, giving 1, 3, 2 and not a fourth entry.
        QTest::newRow("opened again, it moves to the front") << folders({1, 2, 3, 1}) << folders({1, 3, 2});
        QTest::newRow("the same twice in a row") << folders({1, 1}) << folders({1});
        // A trailing slash, a `.` and a `..` all clean to /p/a, so four recordings leave one entry
        // in its clean spelling.
        QTest::newRow("spellings of one folder")
            << QStringList{"/p/a", "/p/a/", "/p/./a", "/p/b/../a"} << QStringList{"/p/a"};
        QTest::newRow("ten kept") << folders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                                  << folders({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
        // Twelve folders are opened, so 1 and 2, the first ones opened, fall off the end.
        QTest::newRow("the oldest goes past ten")
            << folders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) << folders({12, 11, 10, 9, 8, 7, 6, 5, 4, 3});
        // The list is full when 1 is opened again. It only moves, so 2 becomes the last entry and
        // is not pushed out.
        QTest::newRow("reopening one of ten drops none")
            << folders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}) << folders({1, 10, 9, 8, 7, 6, 5, 4, 3, 2});
        QTest::newRow("names in any script, with spaces") << QStringList{"/home/ü/Projekt Ä", "/home/ü/日本"}
                                                          << QStringList{"/home/ü/日本", "/home/ü/Projekt Ä"};
    }

    void recordingKeepsOrderOnceAndTen()
    {
        QFETCH(QStringList, opened);
        QFETCH(QStringList, expected);

        // The same steps run twice side by side: `adding` works on a plain list, `record` goes
        // through the file. They must agree after every single folder, not just at the end.
        QStringList inMemory;
        {
            const RecentProjectsStore store(fileUrl());
            for (const QString &folder : opened) {
                inMemory = RecentProjectsStore::adding(inMemory, folder);
                QCOMPARE(store.record(folder), inMemory);
            }
            QCOMPARE(inMemory, expected);
        }
        // A store made anew, as the next run makes it, reads the same list.
        QCOMPARE(RecentProjectsStore(fileUrl()).load(), expected);
    }

    void forgettingTakesOneOut()
    {
        const RecentProjectsStore store(fileUrl());
        for (const QString &folder : folders({1, 2, 3}))
            store.record(folder);
        // The trailing slash shows that the folder to forget is cleaned in the same way as a
        // recorded one.
        QCOMPARE(store.forget(QStringLiteral("/p/2/")), folders({3, 1}));
        QCOMPARE(RecentProjectsStore(fileUrl()).load(), folders({3, 1}));
        // A folder that is not in the list leaves it as it was, and the current list still comes
        // back.
        QCOMPARE(store.forget(QStringLiteral("/p/9")), folders({3, 1}));
    }

    // Another window's recording since this store last read is kept.
    void recordingReadsTheFileAfresh()
    {
        const RecentProjectsStore one(fileUrl());
        const RecentProjectsStore other(fileUrl());
        one.record(QStringLiteral("/p/1"));
        other.record(QStringLiteral("/p/2"));
        // `one` wrote only 1 itself and has to pick up 2 from the file. With a list kept from its
        // own last write it would return 3, 1.
        QCOMPARE(one.record(QStringLiteral("/p/3")), folders({3, 2, 1}));
    }

    void storedFilesReadSafely_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        // The first four rows break the file as a whole: text that does not parse, a root that is
        // no object, a missing key, and a value of the wrong type. Each gives an empty list.
        QTest::newRow("not JSON") << QByteArray("not json {") << QStringList();
        QTest::newRow("an array") << QByteArray(R"(["/p/1"])") << QStringList();
        QTest::newRow("no projects") << QByteArray(R"({"other": ["/p/1"]})") << QStringList();
        QTest::newRow("projects not an array") << QByteArray(R"({"projects": "/p/1"})") << QStringList();
        // One bad entry does not spoil the rest: the number, the null, the empty text, the
        // relative path and the object are dropped, and the two absolute paths keep their order.
        QTest::newRow("entries that are no folders are skipped")
            << QByteArray(R"({"projects": ["/p/1", 7, null, "", "relative/path", {"a": 1}, "/p/2"]})")
            << folders({1, 2});
        // /p/1/ cleans to /p/1, so the third entry repeats the first. The earlier place counts,
        // which gives 1, 2.
        QTest::newRow("repeated and uncleaned")
            << QByteArray(R"({"projects": ["/p/1/", "/p/2", "/p/1"]})") << folders({1, 2});
        // The file is already in order of most recent first, so the first ten entries stay and
        // /p/11 goes.
        QTest::newRow("more than ten")
            << QByteArray(R"({"projects": ["/p/1","/p/2","/p/3","/p/4","/p/5","/p/6","/p/7","/p/8","/p/9",)"
                          R"("/p/10","/p/11"]})")
            << folders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    }

    void storedFilesReadSafely()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QVERIFY(writeFile(fileUrl(), content));
        QCOMPARE(RecentProjectsStore(fileUrl()).load(), expected);
    }

    void missingFileIsAnEmptyList()
    {
        QCOMPARE(RecentProjectsStore(fileUrl()).load(), QStringList());
        // The default file lies in the application's own folder.
        QCOMPARE(RecentProjectsStore::defaultFileUrl(),
                 StorageKey::applicationFolder() + QStringLiteral("/RecentProjects.json"));
        // A store made without a path uses the default file. Nothing is recorded through it here.
        QCOMPARE(RecentProjectsStore().fileUrl(), RecentProjectsStore::defaultFileUrl());
    }

    void writtenAsSortedJson()
    {
        RecentProjectsStore(fileUrl()).record(QStringLiteral("/p/1"));
        QFile file(fileUrl());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the exact bytes: two spaces for each level, a space on both sides of the colon,
        // and no newline at the end.
        QCOMPARE(file.readAll(), QByteArray("{\n  \"projects\" : [\n    \"/p/1\"\n  ]\n}"));
    }
};

QTEST_GUILESS_MAIN(TestRecentProjectsStore)
#include "tst_recentprojectsstore.moc"
