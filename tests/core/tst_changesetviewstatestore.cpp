#include "comments/reviewcommentstore.h"
#include "settings/changesetviewstatestore.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestChangeSetViewStateStore : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString repo() const { return m_dir.filePath(QStringLiteral("repo")); }
    QString storageRoot() const { return m_dir.filePath(QStringLiteral("state/view")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(repo()));
        QVERIFY(QFile::link(repo(), m_dir.filePath(QStringLiteral("link"))));
    }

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
        QTest::newRow("surrogates without their partners")
            << ChangeSetViewState{{QStringLiteral("a") + QChar(0xd800) + u'b'},
                                  QString(QChar(0xdc00)),
                                  std::nullopt,
                                  {{QString(QChar(0xd83d)), QStringLiteral("f")}}};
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
        QCOMPARE(readFile(store.fileUrl()),
                 QByteArray("{\n  \"anchorLineOffset\" : 3,\n  \"anchorPath\" : \"a\",\n"
                            "  \"collapsedPaths\" : [\n    \"a\",\n    \"b\"\n  ]\n}"));
        QVERIFY(store.save(ChangeSetViewState{{}, std::nullopt, std::nullopt}));
        const QJsonObject object = QJsonDocument::fromJson(readFile(store.fileUrl())).object();
        QCOMPARE(object.keys(), QStringList{"collapsedPaths"});
    }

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
        QVERIFY(writeFile(store.fileUrl(), content));
        QCOMPARE(store.load(), ChangeSetViewState::empty());
    }

    // Files written before fingerprints were kept, and fingerprints that cannot be used, load the
    // rest of the state as before.
    void fingerprintsAreOptional_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ChangeSetViewState>("expected");
        const ChangeSetViewState older{{"a", "b"}, QStringLiteral("a"), qint64(3)};
        QTest::newRow("older file") << QByteArray(
            "{\n  \"anchorLineOffset\" : 3,\n  \"anchorPath\" : \"a\",\n"
            "  \"collapsedPaths\" : [\n    \"a\",\n    \"b\"\n  ]\n}")
                                    << older;
        QTest::newRow("not an object")
            << QByteArray(R"({"collapsedPaths": ["a", "b"], "anchorPath": "a", "anchorLineOffset": 3,
                              "reviewedFingerprints": ["a"]})")
            << older;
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
        QVERIFY(writeFile(store.fileUrl(), R"({"collapsedPaths": ["a"], "future": {"x": 1}})"));
        QCOMPARE(store.load(), (ChangeSetViewState{{"a"}, std::nullopt, std::nullopt}));
    }

    void folderSpellingsShareAFileAndBranchesSeparate()
    {
        const ChangeSetViewStateStore plain(repo(), QStringLiteral("main"), storageRoot());
        const ChangeSetViewStateStore throughLink(m_dir.filePath(QStringLiteral("link/")),
                                                  QStringLiteral("main"), storageRoot());
        QCOMPARE(throughLink, plain);

        const ChangeSetViewStateStore other(repo(), QStringLiteral("feature"), storageRoot());
        const ChangeSetViewStateStore detached(repo(), QStringLiteral("Detached 1a2b3c4"), storageRoot());
        QVERIFY(other.fileUrl() != plain.fileUrl());
        QVERIFY(detached.fileUrl() != plain.fileUrl() && detached.fileUrl() != other.fileUrl());

        QVERIFY(plain.save(ChangeSetViewState{{"main-only"}, std::nullopt, std::nullopt}));
        QVERIFY(other.save(ChangeSetViewState{{"feature-only"}, std::nullopt, std::nullopt}));
        QCOMPARE(throughLink.load().collapsedPaths, QStringList{"main-only"});
        QCOMPARE(other.load().collapsedPaths, QStringList{"feature-only"});
    }

    void sharesTheFileNameWithTheCommentStore()
    {
        const ChangeSetViewStateStore state(repo(), QStringLiteral("main"));
        const ReviewCommentStore comments(repo(), QStringLiteral("main"));
        QCOMPARE(state.id(), comments.id());
        QCOMPARE(QFileInfo(state.fileUrl()).fileName(), QFileInfo(comments.fileUrl()).fileName());
        QVERIFY(
            state.fileUrl().endsWith(QStringLiteral("/Vantrel/ChangeSetViewState/") + state.id() + ".json"));
    }

    void folderThatCannotBeCreatedIsNotWritten()
    {
        const QString blocker = m_dir.filePath(QStringLiteral("state/blocker"));
        QVERIFY(writeFile(blocker, "x"));
        const ChangeSetViewStateStore store(repo(), QStringLiteral("main"), blocker + QStringLiteral("/sub"));
        QVERIFY(!store.save(ChangeSetViewState{{"a"}, std::nullopt, std::nullopt}));
        QCOMPARE(store.load(), ChangeSetViewState::empty());
    }
};

QTEST_GUILESS_MAIN(TestChangeSetViewStateStore)
#include "tst_changesetviewstatestore.moc"
