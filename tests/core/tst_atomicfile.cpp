/*
 * Checks that an atomic write replaces only the file it is meant to, whatever already stands on
 * the path. For each layout, arrange() builds a small tree in a temporary folder, then
 * hostileLayouts() describes the tree, writes once and describes it again. A refused write must
 * name the obstacle and leave the whole tree as it was; a successful one must leave a regular file
 * with the new content. The folder passed as owned draws the line: links above it are followed,
 * while the folders from it down to the file must be real.
 */
#include "hostilefiles.h"
#include "storage/atomicfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands in the store's way before a write: the file's own place, the store's folders, and
// the user's data folder above them.
enum class Layout {
    // The order counts, because arrange() compares these values. Those before
    // storeFolderLinkedOutside get the store's folders made first, except nothing. Those from
    // there to ownedFolderIsAFile get only the user's folder. The last three get neither, as they
    // put something else in its place. A new value has to go into the group whose preparation it
    // needs.
    nothing,
    regularFile,
    linkToOutsideFile,
    relativeLinkToOutsideFile,
    linkToDevice,
    linkToFifo,
    linkToOutsideFolder,
    danglingLink,
    hardLinkToOutsideFile,
    fifo,
    device,
    folder,
    storeFolderLinkedOutside,
    storeFolderIsAFile,
    storeFolderIsADanglingLink,
    ownedFolderLinkedOutside,
    ownedFolderIsAFile,
    userFolderIsALink,
    userFolderIsADanglingLink,
    userFolderIsAFile,
};

} // namespace

// Lets a Layout travel through the test table and QFETCH. The macro has to stand at global scope,
// so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Layout)

class TestAtomicFile : public QObject {
    Q_OBJECT

private:
    // root/data is the user's data folder, root/data/Vantrel the folder the store owns, and
    // root/outside what no write may touch.
    struct Places {
        // The other paths are derived from this one: with root /tmp/x, file() is
        // /tmp/x/data/Vantrel/ReviewComments/1b2c.json and victim() is /tmp/x/outside/victim.
        QString root;
        QString user() const { return root + QStringLiteral("/data"); }
        QString owned() const { return user() + QStringLiteral("/Vantrel"); }
        QString store() const { return owned() + QStringLiteral("/ReviewComments"); }
        QString file() const { return store() + QStringLiteral("/1b2c.json"); }
        QString outside() const { return root + QStringLiteral("/outside"); }
        QString victim() const { return outside() + QStringLiteral("/victim"); }
    };

    static bool arrange(Layout layout, const Places &places, bool &devicesAllowed)
    {
        using namespace HostileFiles;
        // The same things are put outside for every layout, so that a write led astray has
        // something to damage. No folder is made beforehand; writeFile() has to make the missing
        // ones.
        if (!writeFile(places.victim(), "precious") || !writeFile(places.outside() + "/keep/inside", "kept")
            || !makeFifo(places.outside() + "/pipe"))
            return false;
        devicesAllowed = makeZeroDevice(places.outside() + "/zero");
        const bool storeFolders = layout < Layout::storeFolderLinkedOutside;
        // For nothing, not even the user's folder exists, so the write itself has to make data,
        // Vantrel and ReviewComments.
        if (storeFolders && layout != Layout::nothing && !QDir().mkpath(places.store()))
            return false;
        if (layout >= Layout::storeFolderLinkedOutside && layout <= Layout::ownedFolderIsAFile
            && !QDir().mkpath(places.user()))
            return false;
        switch (layout) {
        case Layout::nothing:
            return true;
        case Layout::regularFile:
            // Owner read and write plus group read, which hostileLayouts() expects to find again
            // on the file that replaces this one.
            return writeFile(places.file(), "old")
                   && QFile::setPermissions(places.file(),
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        case Layout::linkToOutsideFile:
            return makeLink(places.victim(), places.file());
        case Layout::relativeLinkToOutsideFile:
            // A relative link starts from the folder it lies in: from ReviewComments the three
            // steps up pass Vantrel and data and end at root, so this leads to
            // root/outside/victim.
            return makeLink(QStringLiteral("../../../outside/victim"), places.file());
        case Layout::linkToDevice:
            return makeLink(places.outside() + "/zero", places.file());
        case Layout::linkToFifo:
            return makeLink(places.outside() + "/pipe", places.file());
        case Layout::linkToOutsideFolder:
            return makeLink(places.outside() + "/keep", places.file());
        case Layout::danglingLink:
            return makeLink(places.outside() + "/never", places.file());
        case Layout::hardLinkToOutsideFile:
            // Both names stand for one file, so writing into it in place would change the victim
            // as well. The write has to put a new file under the store's name, which leaves the
            // old content to the other name.
            return ::link(QFile::encodeName(places.victim()).constData(),
                          QFile::encodeName(places.file()).constData())
                   == 0;
        case Layout::fifo:
            return makeFifo(places.file());
        case Layout::device:
            return makeZeroDevice(places.file());
        case Layout::folder:
            return writeFile(places.file() + "/inside", "kept");
        case Layout::storeFolderLinkedOutside:
            // The link leads to a folder that exists, so a write that followed it would succeed
            // and leave 1b2c.json in outside/keep.
            return QDir().mkpath(places.owned()) && makeLink(places.outside() + "/keep", places.store());
        case Layout::storeFolderIsAFile:
            return writeFile(places.store(), "not a folder");
        case Layout::storeFolderIsADanglingLink:
            return QDir().mkpath(places.owned()) && makeLink(places.outside() + "/never", places.store());
        case Layout::ownedFolderLinkedOutside:
            // ReviewComments is made inside the link's target, so seen through the link the file's
            // own folder is a real one. Checking just that folder would miss the link; the owned
            // folder above it has to be checked too.
            return QDir().mkpath(places.outside() + "/keep/ReviewComments")
                   && makeLink(places.outside() + "/keep", places.owned());
        case Layout::ownedFolderIsAFile:
            return writeFile(places.owned(), "not a folder");
        case Layout::userFolderIsALink:
            // This link is above the owned folder and is followed: the file is expected under
            // root/elsewhere/Vantrel/ReviewComments.
            return QDir().mkpath(places.root + "/elsewhere")
                   && makeLink(places.root + "/elsewhere", places.user());
        case Layout::userFolderIsADanglingLink:
            return makeLink(places.root + "/nowhere", places.user());
        case Layout::userFolderIsAFile:
            return writeFile(places.user(), "not a folder");
        }
        return false;
    }

    static bool needsDevices(Layout layout)
    {
        return layout == Layout::linkToDevice || layout == Layout::device;
    }

private slots:
    void hostileLayouts_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("offender"); // empty: the write succeeds
        QTest::addColumn<QString>("reason");

        // In the file's own place, a link is replaced whatever it leads to, whereas a FIFO, a
        // device or a folder standing there itself is refused. The offender is given relative to
        // root and names the part of the path that is in the way, which need not be the file.
        QTest::newRow("nothing there yet") << Layout::nothing << QString() << QString();
        QTest::newRow("an older file") << Layout::regularFile << QString() << QString();
        QTest::newRow("file is a link to a file outside")
            << Layout::linkToOutsideFile << QString() << QString();
        QTest::newRow("file is a relative link out of the store")
            << Layout::relativeLinkToOutsideFile << QString() << QString();
        QTest::newRow("file is a link to a device") << Layout::linkToDevice << QString() << QString();
        QTest::newRow("file is a link to a FIFO") << Layout::linkToFifo << QString() << QString();
        QTest::newRow("file is a link to a folder") << Layout::linkToOutsideFolder << QString() << QString();
        QTest::newRow("file is a dangling link") << Layout::danglingLink << QString() << QString();
        QTest::newRow("file is a hard link to a file outside")
            << Layout::hardLinkToOutsideFile << QString() << QString();
        QTest::newRow("file is a FIFO") << Layout::fifo << "data/Vantrel/ReviewComments/1b2c.json"
                                        << "is not a regular file";
        QTest::newRow("file is a device") << Layout::device << "data/Vantrel/ReviewComments/1b2c.json"
                                          << "is not a regular file";
        QTest::newRow("file is a folder") << Layout::folder << "data/Vantrel/ReviewComments/1b2c.json"
                                          << "is a folder, not a file";
        QTest::newRow("store folder is a link out of the store")
            << Layout::storeFolderLinkedOutside << "data/Vantrel/ReviewComments"
            << "is a symbolic link, not a folder";
        QTest::newRow("store folder is a file") << Layout::storeFolderIsAFile << "data/Vantrel/ReviewComments"
                                                << "is not a folder";
        QTest::newRow("store folder is a dangling link")
            << Layout::storeFolderIsADanglingLink << "data/Vantrel/ReviewComments"
            << "is a symbolic link, not a folder";
        QTest::newRow("owned folder above the store is a link out of it")
            << Layout::ownedFolderLinkedOutside << "data/Vantrel"
            << "is a symbolic link, not a folder";
        QTest::newRow("owned folder above the store is a file")
            << Layout::ownedFolderIsAFile << "data/Vantrel"
            << "is not a folder";
        QTest::newRow("the user's data folder is a link")
            << Layout::userFolderIsALink << QString() << QString();
        QTest::newRow("the user's data folder is a dangling link")
            << Layout::userFolderIsADanglingLink << "data"
            << "is a symbolic link that leads nowhere";
        QTest::newRow("the user's data folder is a file") << Layout::userFolderIsAFile << "data"
                                                          << "is not a folder";
    }

    // Whatever stands in the way, nothing outside the store changes, and what the store does not
    // own is either left alone with a reason or, for a link, replaced itself.
    void hostileLayouts()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, offender);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Places places{dir.path()};
        bool devicesAllowed = false;
        QVERIFY(arrange(layout, places, devicesAllowed));
        if (needsDevices(layout) && !devicesAllowed)
            QSKIP("this process may not make device files");
        // Both descriptions are taken after arrange() and before the write, so any difference
        // comes from the write. The one of outside is compared for refused and successful writes
        // alike.
        const QString outsideBefore = HostileFiles::describeTree(places.outside());
        const QString everythingBefore = HostileFiles::describeTree(places.root);

        const AtomicFile::WriteResult result = AtomicFile::write(places.file(), "new", places.owned());

        QCOMPARE(HostileFiles::describeTree(places.outside()), outsideBefore);
        if (!offender.isEmpty()) {
            QVERIFY(!result.ok);
            // With root /tmp/x, the row for a user's folder that is a file expects "/tmp/x/data is
            // not a folder". The message has to match in full, path and reason.
            QCOMPARE(result.errorMessage, QDir::toNativeSeparators(places.root + QLatin1Char('/') + offender)
                                              + QLatin1Char(' ') + reason);
            // A refused write must leave no temporary file and no newly made folder behind, inside
            // the store or above it.
            QCOMPARE(HostileFiles::describeTree(places.root), everythingBefore);
            return;
        }
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QCOMPARE(HostileFiles::kindOf(places.file()), QStringLiteral("file"));
        QCOMPARE(readFile(places.file()), QByteArray("new"));
        // The temporary file became the file: nothing else is left in the store's folder.
        QCOMPARE(QDir(places.store())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("1b2c.json")});
        // The new file must take over the permissions of the old one. The two User flags are added
        // to those set by arrange() because Qt also reports what the current user may do, and here
        // that user is the owner.
        if (layout == Layout::regularFile)
            QCOMPARE(QFileInfo(places.file()).permissions(), QFile::ReadOwner | QFile::WriteOwner
                                                                 | QFile::ReadUser | QFile::WriteUser
                                                                 | QFile::ReadGroup);
        if (layout == Layout::userFolderIsALink)
            QCOMPARE(HostileFiles::kindOf(places.root + "/elsewhere/Vantrel/ReviewComments/1b2c.json"),
                     QStringLiteral("file"));
    }

    // Without an owned folder named, the file's own folder is the store's: it must be a real
    // folder, while the folders above it are followed.
    void theFilesFolderIsOwnedByDefault()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath("real/store")));
        // Two links, one on each side of the rule: linked stands above the file's folder, while
        // real/linkedStore is the file's folder itself. Both lead to the same real/store.
        QVERIFY(HostileFiles::makeLink(dir.filePath("real"), dir.filePath("linked")));
        QVERIFY(HostileFiles::makeLink(dir.filePath("real/store"), dir.filePath("real/linkedStore")));

        QVERIFY(AtomicFile::write(dir.filePath("linked/store/a.json"), "a").ok);
        QCOMPARE(readFile(dir.filePath("real/store/a.json")), QByteArray("a"));

        const AtomicFile::WriteResult refused =
            AtomicFile::write(dir.filePath("real/linkedStore/b.json"), "b");
        QVERIFY(!refused.ok);
        QCOMPARE(refused.errorMessage,
                 dir.filePath("real/linkedStore") + " is a symbolic link, not a folder");
        // Looked up at the link's target, where the file would have landed if the link had been
        // followed.
        QCOMPARE(HostileFiles::kindOf(dir.filePath("real/store/b.json")), QStringLiteral("missing"));
    }

    void aFileOutsideTheOwnedFolderIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const AtomicFile::WriteResult result =
            AtomicFile::write(dir.filePath("other/a.json"), "a", dir.filePath("store"));
        QVERIFY(!result.ok);
        // Neither folder exists beforehand, so the refusal has to come before the write makes any
        // folder on the way to the file.
        QCOMPARE(HostileFiles::kindOf(dir.filePath("other")), QStringLiteral("missing"));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
