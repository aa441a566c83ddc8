// Where the settings file lives and what the application does before QSettings may touch it: a
// hostile settings folder never makes QSettings write outside it, replace a device or block on a FIFO.
#include "shell/settingslocation.h"

#include "hostilefiles.h"
#include "scopedenvironment.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The folder tests build one layout on disk per row, record both trees, construct SettingsLocation
// and only then a default QSettings, and compare the trees again afterwards. The tests share one
// temporary folder, which init() refills.
class TestSettingsLocation : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Becomes XDG_CONFIG_HOME in initTestCase(), so it is the root below which a default QSettings
    // looks for its folder.
    QString config() const { return m_dir.filePath(QStringLiteral("config")); }
    QString folder() const { return config() + QStringLiteral("/Cendry"); }
    QString file() const { return folder() + QStringLiteral("/Cendry.conf"); }
    // Holds the targets of the links. It lies beside config(), not inside it, so that a change in
    // one tree never shows up in the description of the other.
    QString outside() const { return m_dir.filePath(QStringLiteral("outside")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QSettings reads the folder once, before the first settings object is made.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
        // A default QSettings takes its folder from the organization name and its file from the
        // application name, which gives config/Cendry/Cendry.conf, the path that folder() and
        // file() spell out.
        QCoreApplication::setOrganizationName(QStringLiteral("Cendry"));
        QCoreApplication::setApplicationName(QStringLiteral("Cendry"));
    }

    // Qt Test calls this before every data row too, so no row sees the links, FIFOs or settings an
    // earlier one left behind.
    void init()
    {
        QDir(config()).removeRecursively();
        QDir(outside()).removeRecursively();
        QVERIFY(QDir().mkpath(config()));
        // The same content as in the "file" layout, so that a value of 1 for "kept" shows that old
        // settings were read through a link.
        QVERIFY(writeFile(outside() + "/victim", "[General]\nkept=1\n"));
        QVERIFY(HostileFiles::makeFifo(outside() + "/pipe"));
        QVERIFY(QDir().mkpath(outside() + "/folder"));
    }

    void hostileSettingsFolders_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("problem"); // empty: the settings are saved as usual
        QTest::addColumn<bool>("keepsOld");   // the old settings are still read

        QTest::newRow("nothing there yet") << "none" << QString() << false;
        QTest::newRow("an older file") << "file" << QString() << true;
        // The old value is read through the link, yet the outside tree must stay as it was, so the
        // new value has to land in a regular file at file() and not in the victim.
        QTest::newRow("file is a link to settings outside") << "link to victim" << QString() << true;
        QTest::newRow("file is a link to a FIFO") << "link to pipe" << QString() << false;
        QTest::newRow("file is a link to a device") << "link to zero" << QString() << false;
        // init() makes nothing called "never", so a write that followed this link would create a
        // file outside and change that tree.
        QTest::newRow("file is a dangling link") << "link to never" << QString() << false;
        // A link in the lock's place is no problem, whereas a FIFO standing there itself is
        // reported with the path of the lock.
        QTest::newRow("lock is a link to a FIFO") << "lock link to pipe" << QString() << false;
        QTest::newRow("file is a FIFO") << "fifo"
                                        << "config/Cendry/Cendry.conf is not a regular file" << false;
        QTest::newRow("file is a folder") << "folder"
                                          << "config/Cendry/Cendry.conf is not a regular file" << false;
        QTest::newRow("lock is a FIFO") << "lock fifo"
                                        << "config/Cendry/Cendry.conf.lock is not a regular file" << false;
        QTest::newRow("settings folder is a link")
            << "folder link"
            << "config/Cendry is a symbolic link, not a folder" << false;
        QTest::newRow("settings folder is a file") << "folder file"
                                                   << "config/Cendry is not a folder" << false;
    }

    void hostileSettingsFolders()
    {
        QFETCH(QString, layout);
        QFETCH(QString, problem);
        QFETCH(bool, keepsOld);
        // In these two layouts the settings folder is itself the hostile entry, so its place has
        // to stay free for the link or the file made below.
        if (layout != QLatin1String("folder link") && layout != QLatin1String("folder file"))
            QVERIFY(QDir().mkpath(folder()));
        if (layout == QLatin1String("file")) {
            QVERIFY(writeFile(file(), "[General]\nkept=1\n"));
        } else if (layout.startsWith(QLatin1String("link to "))) {
            // The device is attempted in this row alone, thanks to the short circuit. Making one
            // usually takes privileges, hence a skip and not a failure.
            if (layout == QLatin1String("link to zero") && !HostileFiles::makeZeroDevice(outside() + "/zero"))
                QSKIP("this process may not make device files");
            // The prefix "link to " is 8 characters long, so "link to pipe" leaves "pipe" and the
            // link points to outside/pipe.
            QVERIFY(HostileFiles::makeLink(outside() + QLatin1Char('/') + layout.mid(8), file()));
        } else if (layout == QLatin1String("lock link to pipe")) {
            QVERIFY(HostileFiles::makeLink(outside() + "/pipe", file() + ".lock"));
        } else if (layout == QLatin1String("fifo")) {
            QVERIFY(HostileFiles::makeFifo(file()));
        } else if (layout == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file()));
        } else if (layout == QLatin1String("lock fifo")) {
            QVERIFY(HostileFiles::makeFifo(file() + ".lock"));
        } else if (layout == QLatin1String("folder link")) {
            QVERIFY(HostileFiles::makeLink(outside() + "/folder", folder()));
        } else if (layout == QLatin1String("folder file")) {
            QVERIFY(writeFile(folder(), "not a folder"));
        }
        // Recorded once the layout is complete and before SettingsLocation exists, so anything its
        // constructor changes counts as a difference as well.
        const QString outsideBefore = HostileFiles::describeTree(outside());
        const QString placeBefore = HostileFiles::describeTree(config());

        const SettingsLocation location;
        {
            // The inner block destroys this object before the disk is examined, so whatever its
            // destructor still writes is covered by the checks too.
            QSettings settings;
            QCOMPARE(settings.fileName(), location.fileName());
            QCOMPARE(settings.value("kept").toInt(), keepsOld ? 1 : 0);
            settings.setValue("written", 2);
            settings.sync();
            // Expected in the rows with a problem as well: the application must be able to save
            // its settings somewhere, whatever the folder looks like.
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        // Holds for every row, with or without a problem.
        QCOMPARE(HostileFiles::describeTree(outside()), outsideBefore);
        if (problem.isEmpty()) {
            QVERIFY2(!location.problem(), qPrintable(location.problem().value_or(QString())));
            QCOMPARE(location.fileName(), file());
            QCOMPARE(HostileFiles::kindOf(file()), QStringLiteral("file"));
            QCOMPARE(QSettings().value("written").toInt(), 2);
            return;
        }
        // The expected message begins with a path relative to the temporary folder, so filePath()
        // can complete it: "config/Cendry is not a folder" becomes the same text with the full
        // path in front.
        QCOMPARE(location.problem().value_or(QString()), m_dir.filePath(problem));
        QVERIFY(location.fileName() != file());
        // A folder with a problem is left exactly as it was found: no repair, no lock file and no
        // settings beside the hostile entry.
        QCOMPARE(HostileFiles::describeTree(config()), placeBefore);
        QCOMPARE(QSettings().value("written").toInt(), 2); // for this run
    }

    // The base-directory rules ignore a relative value; taken as it is, the settings would
    // follow whatever folder the application was started in.
    void configFolderFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value"); // "{home}" is replaced
        QTest::addColumn<QString>("expected"); // the settings file, below the home folder

        // With a home of /tmp/h the value becomes /tmp/h/settings and the file
        // /tmp/h/settings/Cendry/Cendry.conf; the relative values below fall back to
        // /tmp/h/.config.
        QTest::newRow("absolute") << QByteArray("{home}/settings") << "/settings/Cendry/Cendry.conf";
        QTest::newRow("relative") << QByteArray("settings") << "/.config/Cendry/Cendry.conf";
        QTest::newRow("relative to the current folder")
            << QByteArray("./settings") << "/.config/Cendry/Cendry.conf";
    }

    void configFolderFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        ScopedEnvironment environment;
        environment.set("HOME", QFile::encodeName(home.path()));
        environment.set("XDG_CONFIG_HOME", value.replace("{home}", QFile::encodeName(home.path())));
        QVERIFY(QDir().mkpath(home.filePath("work")));
        // From here a relative "settings" would mean work/settings below the home folder, the
        // place the last check looks at.
        QVERIFY(environment.setCurrentFolder(home.filePath("work")));

        // Only SettingsLocation is asked here. QSettings has already fixed its folder from the
        // value set in initTestCase() and would not follow the changed environment.
        const SettingsLocation location;
        QVERIFY2(!location.problem(), qPrintable(location.problem().value_or(QString())));
        QCOMPARE(location.fileName(), home.path() + expected);
        QVERIFY(!QFileInfo::exists(home.filePath("work/settings")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
