// The user's data folder, which holds the comment and view-state stores, follows the base-directory
// rules: a relative XDG_DATA_HOME is ignored, never read against the folder the program runs in.
#include "scopedenvironment.h"
#include "storage/storagekey.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestUserFolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(false); }

    void dataFolder_data()
    {
        QTest::addColumn<QByteArray>("value"); // "{home}" is replaced
        QTest::addColumn<QString>("expected"); // below the home folder

        QTest::newRow("absolute") << QByteArray("{home}/data") << "/data";
        QTest::newRow("absolute, not clean") << QByteArray("{home}/data/../other/") << "/other";
        QTest::newRow("relative") << QByteArray("data") << "/.local/share";
        QTest::newRow("relative to the current folder") << QByteArray("./data") << "/.local/share";
        QTest::newRow("relative, upwards") << QByteArray("../data") << "/.local/share";
        QTest::newRow("empty") << QByteArray("") << "/.local/share";
    }

    void dataFolder()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        ScopedEnvironment environment;
        environment.set("HOME", QFile::encodeName(home.path()));
        environment.set("XDG_DATA_HOME", value.replace("{home}", QFile::encodeName(home.path())));
        QVERIFY(QDir().mkpath(home.filePath("work")));
        QVERIFY(environment.setCurrentFolder(home.filePath("work")));

        QCOMPARE(StorageKey::applicationSupportFolder(), home.path() + expected);
        QCOMPARE(StorageKey::applicationFolder(), home.path() + expected + "/Vantrel");
    }
};

QTEST_GUILESS_MAIN(TestUserFolders)
#include "tst_userfolders.moc"
