/*
 * Saves, loads and hand-writes view state files and checks both the exact bytes on disk and the
 * state that comes back. Stores are built from a repository folder, a branch name and, in some
 * tests, a scope, and those decide which file each one uses. The tests share one temporary folder:
 * the repository and a link to it last for the whole run, while everything under "state" is
 * removed after each test. One test leaves out the storage root and uses the default location,
 * which is why storage is isolated before anything else.
 */
#include "comments/reviewcommentstore.h"
#include "hostilefiles.h"
#include "settings/changesetviewstatestore.h"
#include "storage/storagekey.h"
#include "testfiles.h"
#include "teststorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestChangeSetViewStateStore : public QObject {
    Q_OBJECT

private:
    // Holds "repo", "link" and "state". Only "state" may be written by a test, as the other two
    // are made once and not restored.
    QTemporaryDir m_dir;

    QString repo() const { return m_dir.filePath(QStringLiteral("repo")); }
    QString storageRoot() const { return m_dir.filePath(QStringLiteral("state/view")); }

private slots:
    void initTestCase()
    {
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(repo()));
        // A second spelling of the same folder, for the test that expects both spellings to share
        // a file.
        QVERIFY(QFile::link(repo(), m_dir.filePath(QStringLiteral("link"))));
    }

    // Also runs after each data row, so every row starts without a storage folder and cannot see a
    // file saved by the row before.
    void cleanup() { QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively(); }

    void roundTrip_data()
    {
        QTest::addColumn<ChangeSetViewState>("state");
        QTest::newRow("empty") << ChangeSetViewState::empty();
        QTest::newRow("collapsed only")
            << ChangeSetViewState{{"b.cpp", "a dir/ü.h"}, std::nullopt, std::nullopt};
        QTest::newRow("anchored") << ChangeSetViewState{{"x"}, QStringLiteral("src/main.cpp"), qint64(42)};
        QTest::newRow("anchor path without offset")
            << ChangeSetViewState{{}, QStringLiteral("p"), std::nullopt};
        // A surrogate without its partner has no valid UTF-8 form, and an ordinary conversion
        // would put a replacement character in its place. The row has one in a collapsed path, in
        // the anchor and in a fingerprint's key, and each must come back unchanged.
        QTest::newRow("surrogates without their partners")
            << ChangeSetViewState{{QStringLiteral("a") + QChar(0xd800) + u'b'},
                                  QString(QChar(0xdc00)),
                                  std::nullopt,
                                  {{QString(QChar(0xd83d)), QStringLiteral("f")}}};
        // Fingerprints do not depend on the collapsed paths: the second key here is not among them
        // and must still be kept.
        QTest::newRow("reviewed fingerprints") << ChangeSetViewState{
            {"a.cpp"}, std::nullopt, std::nullopt, {{"a.cpp", "1f2e"}, {"gone while reviewed/ü.h", "99"}}};
    }

    void roundTrip()
    {
        QFETCH(ChangeSetViewState, state);
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        QVERIFY(store.save(state)); // the storage folder does not exist yet
        QCOMPARE(store.load(), state);
    }

    void writtenFormIsSortedAndLeavesOutAbsentValues()
    {
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        QVERIFY(store.save(ChangeSetViewState{{"a", "b"}, QStringLiteral("a"), qint64(3)}));
        // The bytes are pinned, indentation and key order included, so a change in how the file is
        // written shows up here even if it would still load.
        QCOMPARE(readFile(store.fileUrl()),
                 QByteArray("{\n  \"anchorLineOffset\" : 3,\n  \"anchorPath\" : \"a\",\n"
                            "  \"collapsedPaths\" : [\n    \"a\",\n    \"b\"\n  ]\n}"));
        // Saved over the file from above, which had an anchor. Only the collapsed paths may be
        // left, so a save replaces the old content instead of merging into it, and an absent value
        // gets no key at all, not a null.
        QVERIFY(store.save(ChangeSetViewState{{}, std::nullopt, std::nullopt}));
        const QJsonObject object = QJsonDocument::fromJson(readFile(store.fileUrl())).object();
        QCOMPARE(object.keys(), QStringList{"collapsedPaths"});
    }

    // One value of the wrong type is enough to drop the whole state, even where the other keys
    // could be used. The collapsed paths are required, while the anchor keys may be absent.
    void unreadableFilesLoadEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("collapsed: a");
        QTest::newRow("array") << QByteArray(R"([{"collapsedPaths": []}])");
        QTest::newRow("anchor without collapsed paths")
            << QByteArray(R"({"anchorPath": "a", "anchorLineOffset": 1})");
        QTest::newRow("collapsed paths not strings") << QByteArray(R"({"collapsedPaths": [1]})");
        QTest::newRow("offset as string") << QByteArray(R"({"collapsedPaths": [], "anchorLineOffset": "1"})");
        QTest::newRow("fractional offset")
            << QByteArray(R"({"collapsedPaths": [], "anchorLineOffset": 1.5})");
        QTest::newRow("path as number") << QByteArray(R"({"collapsedPaths": [], "anchorPath": 7})");
    }

    void unreadableFilesLoadEmpty()
    {
        QFETCH(QByteArray, content);
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        // The storage folder does not exist at this point, so the helper has to create it along
        // with the file.
        QVERIFY(writeFile(store.fileUrl(), content));
        QCOMPARE(store.load(), ChangeSetViewState::empty());
    }

    // Files written before fingerprints were kept, and fingerprints that cannot be used, load the
    // rest of the state as before.
    void fingerprintsAreOptional_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ChangeSetViewState>("expected");
        // What the rows below must still load when the fingerprints are absent or of no use.
        const ChangeSetViewState older{{"a", "b"}, QStringLiteral("a"), qint64(3)};
        QTest::newRow("older file") << QByteArray(
            "{\n  \"anchorLineOffset\" : 3,\n  \"anchorPath\" : \"a\",\n"
            "  \"collapsedPaths\" : [\n    \"a\",\n    \"b\"\n  ]\n}")
                                    << older;
        QTest::newRow("not an object")
            << QByteArray(R"({"collapsedPaths": ["a", "b"], "anchorPath": "a", "anchorLineOffset": 3,
                              "reviewedFingerprints": ["a"]})")
            << older;
        // Bad values are dropped one at a time: "b" is a number and "c" is null, so only "a" is
        // left. A list in place of the object, as in the row above, drops all fingerprints but
        // nothing else.
        ChangeSetViewState partly = older;
        partly.reviewedFingerprints = {{"a", "f1"}};
        QTest::newRow("values not strings skipped")
            << QByteArray(R"({"collapsedPaths": ["a", "b"], "anchorPath": "a", "anchorLineOffset": 3,
                              "reviewedFingerprints": {"a": "f1", "b": 2, "c": null}})")
            << partly;
    }

    void fingerprintsAreOptional()
    {
        QFETCH(QByteArray, content);
        QFETCH(ChangeSetViewState, expected);
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        QVERIFY(writeFile(store.fileUrl(), content));
        QCOMPARE(store.load(), expected);
    }

    void fingerprintsAreWrittenSortedBesideTheOtherKeys()
    {
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        // The fingerprints are given with "b" first and must be written with "a" first, so that
        // equal states give equal files.
        QVERIFY(
            store.save(ChangeSetViewState{{"b"}, std::nullopt, std::nullopt, {{"b", "02"}, {"a", "01"}}}));
        QCOMPARE(
            readFile(store.fileUrl()),
            QByteArray("{\n  \"collapsedPaths\" : [\n    \"b\"\n  ],\n"
                       "  \"reviewedFingerprints\" : {\n    \"a\" : \"01\",\n    \"b\" : \"02\"\n  }\n}"));
    }

    void missingFileLoadsEmpty()
    {
        QCOMPARE(ChangeSetViewStateStore(repo(), QStringLiteral("main"), storageRoot()).load(),
                 ChangeSetViewState::empty());
    }

    void fileWithoutAnchorLoadsWithoutAnchor()
    {
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        // The unknown key "future" must be passed over and not make the file unreadable.
        QVERIFY(writeFile(store.fileUrl(), R"({"collapsedPaths": ["a"], "future": {"x": 1}})"));
        QCOMPARE(store.load(), (ChangeSetViewState{{"a"}, std::nullopt, std::nullopt}));
    }

    void folderSpellingsShareAFileAndBranchesSeparate()
    {
        const ChangeSetViewStateStore plain(repo(), QStringLiteral("main"), storageRoot());
        // Differs from the plain spelling in two ways, the link and the slash at the end.
        const ChangeSetViewStateStore throughLink(m_dir.filePath(QStringLiteral("link/")),
                                                  QStringLiteral("main"), storageRoot());
        QCOMPARE(throughLink, plain);

        const ChangeSetViewStateStore other(repo(), QStringLiteral("feature"), storageRoot());
        // The text for a detached head takes the place of a branch name and, being a different
        // string, gets a file of its own.
        const ChangeSetViewStateStore detached(repo(), QStringLiteral("Detached 1a2b3c4"), storageRoot());
        QVERIFY(other.fileUrl() != plain.fileUrl());
        QVERIFY(detached.fileUrl() != plain.fileUrl() && detached.fileUrl() != other.fileUrl());

        // Saved through the plain spelling and loaded through the link below, which shows that the
        // two share the file itself and do not just compare equal.
        QVERIFY(plain.save(ChangeSetViewState{{"main-only"}, std::nullopt, std::nullopt}));
        QVERIFY(other.save(ChangeSetViewState{{"feature-only"}, std::nullopt, std::nullopt}));
        QCOMPARE(throughLink.load().collapsedPaths, QStringList{"main-only"});
        QCOMPARE(other.load().collapsedPaths, QStringList{"feature-only"});
    }

    // The branch scope keeps the file it always had; every other scope has one of its own, so that
    // saving one never replaces another's.
    void scopesHaveFilesOfTheirOwn()
    {
        const ChangeSetViewStateStore branch(repo(), QStringLiteral("main"), GitDiffScope::branch(),
                                             storageRoot());
        // Leaving out the scope must mean the branch scope.
        QCOMPARE(branch, ChangeSetViewStateStore(repo(), QStringLiteral("main"), storageRoot()));
        // "{folder}#main", as files written before scopes had their own are named.
        const QString folder = QFileInfo(repo()).canonicalFilePath();
        // The id is the hex form of a hash over the canonical folder, a "#" and the branch name.
        // Another formula would give another file name, and states saved earlier would no longer
        // be found.
        QCOMPARE(branch.id(), StorageKey::hexString(StorageKey::fnv1a64((folder + "#main").toUtf8())));

        // Chosen so that neighbours differ in one part only: two commits on one branch, the same
        // revision as a commit and as a starting point, and the same commit on two branches.
        const QList<ChangeSetViewStateStore> stores{
            branch,
            ChangeSetViewStateStore(repo(), QStringLiteral("main"), GitDiffScope::commit("1a2b3c"),
                                    storageRoot()),
            ChangeSetViewStateStore(repo(), QStringLiteral("main"), GitDiffScope::commit("4d5e6f"),
                                    storageRoot()),
            ChangeSetViewStateStore(repo(), QStringLiteral("main"), GitDiffScope::since("1a2b3c"),
                                    storageRoot()),
            ChangeSetViewStateStore(repo(), QStringLiteral("feature"), GitDiffScope::commit("1a2b3c"),
                                    storageRoot()),
        };
        // A set keeps equal names once, so its size matches the number of stores only if no two of
        // them share a file.
        QSet<QString> files;
        for (qsizetype i = 0; i < stores.size(); ++i) {
            files.insert(stores.at(i).fileUrl());
            QVERIFY(stores.at(i).save(ChangeSetViewState{{QString::number(i)}, std::nullopt, std::nullopt}));
        }
        QCOMPARE(files.size(), stores.size());
        // Loading waits until all stores have saved. Checking each one right after its own save
        // would not notice a later store replacing its file.
        for (qsizetype i = 0; i < stores.size(); ++i)
            QCOMPARE(stores.at(i).load().collapsedPaths, QStringList{QString::number(i)});
    }

    void sharesTheFileNameWithTheCommentStore()
    {
        // No storage root is given here, so both stores use their default locations.
        const ChangeSetViewStateStore state(repo(), QStringLiteral("main"));
        const ReviewCommentStore comments(repo(), QStringLiteral("main"));
        QCOMPARE(state.id(), comments.id());
        QCOMPARE(QFileInfo(state.fileUrl()).fileName(), QFileInfo(comments.fileUrl()).fileName());
        QVERIFY(
            state.fileUrl().endsWith(QStringLiteral("/Vantrel/ChangeSetViewState/") + state.id() + ".json"));
    }

    void folderThatCannotBeCreatedIsNotWritten()
    {
        // A regular file stands where a parent folder is needed, so "sub" cannot be created below
        // it, whatever the permissions are.
        const QString blocker = m_dir.filePath(QStringLiteral("state/blocker"));
        QVERIFY(writeFile(blocker, "x"));
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), blocker + QStringLiteral("/sub"));
        QVERIFY(!store.save(ChangeSetViewState{{"a"}, std::nullopt, std::nullopt}));
        QCOMPARE(store.load(), ChangeSetViewState::empty());
    }

    // Saving never writes through a link: a link in the file's place is replaced itself, a store
    // folder that is a link is refused, and what either points at stays as it was.
    void savingNeverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("linked"); // "file" or "folder"
        QTest::addColumn<QString>("target"); // inside the outside folder
        QTest::addColumn<bool>("saves");
        QTest::newRow("file links to a file") << "file"
                                              << "victim" << true;
        // Opening a FIFO for writing can block until something reads from it, so a save that
        // followed this link could hang instead of failing.
        QTest::newRow("file links to a FIFO") << "file"
                                              << "pipe" << true;
        // The target does not exist. A save that followed the link would create "never" in the
        // outside folder, and the tree would differ.
        QTest::newRow("file links nowhere") << "file"
                                            << "never" << true;
        // The empty target makes the link point at the outside folder itself.
        QTest::newRow("store folder links to a folder") << "folder"
                                                        << "" << false;
    }

    void savingNeverWritesThroughALink()
    {
        QFETCH(QString, linked);
        QFETCH(QString, target);
        QFETCH(bool, saves);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeFile(outside.filePath("victim"), "precious"));
        QVERIFY(HostileFiles::makeFifo(outside.filePath("pipe")));
        // Taken before the link is made and the state saved, and compared again at the end,
        // whether the save was accepted or refused.
        const QString before = HostileFiles::describeTree(outside.path());
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), storageRoot());
        // A link can only be made where nothing has its name yet. For a linked store folder just
        // the parent is created, as the link takes the folder's own place; for a linked file the
        // folder must exist too.
        QVERIFY(QDir().mkpath(QFileInfo(storageRoot()).path()));
        if (linked == QLatin1String("file"))
            QVERIFY(QDir().mkpath(storageRoot()));
        QVERIFY(HostileFiles::makeLink(outside.filePath(target),
                                       linked == QLatin1String("file") ? store.fileUrl() : storageRoot()));
        const ChangeSetViewState state{{"a.cpp"}, std::nullopt, std::nullopt};

        QCOMPARE(store.save(state).ok, saves);

        QCOMPARE(HostileFiles::describeTree(outside.path()), before);
        if (saves) {
            // The link itself must be gone and a regular file must stand in its place, holding the
            // state just saved.
            QCOMPARE(HostileFiles::kindOf(store.fileUrl()), QStringLiteral("file"));
            QCOMPARE(store.load(), state);
        }
    }
};

QTEST_GUILESS_MAIN(TestChangeSetViewStateStore)
#include "tst_changesetviewstatestore.moc"
