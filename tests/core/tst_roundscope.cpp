/*
 * Tests RoundScope::apply, which takes the branch's entries, a round number and a round that may
 * be absent, and returns the entries as they differ from that round. A round links two maps:
 * fileIdentities leads from a path to a content identity, and texts leads from that identity to
 * the text. Each test fills these maps, applies the round, and compares the returned entries and
 * the unchanged and notKept sets with what it expects. The table-driven test also feeds the result
 * back in, since applying the same round twice must give the same answer.
 */
#include "comments/commentanchor.h"
#include "review/roundscope.h"

#include <QTest>

namespace {

// The patch is fixed and does not follow from the two texts, so a body that still holds these
// lines can only be the branch's own patch and not one worked out from texts.
ChangeSetDocument::Entry entry(const QString &path, const QString &oldText,
                               const std::optional<QString> &newText)
{
    ChangeSetDocument::Entry made;
    made.file.path = path;
    made.file.url = QStringLiteral("/r/") + path;
    made.body = QStringLiteral("@@ -1 +1 @@\n-branch base\n+branch now\n");
    made.oldText = oldText;
    made.newText = newText;
    return made;
}

} // namespace

class TestRoundScope : public QObject {
    Q_OBJECT

private slots:
    // Each file of the branch as the round's review shows it.
    void filesSinceTheRound_data()
    {
        QTest::addColumn<QString>("atRound");  // the file's text at the round; "-" not recorded
        QTest::addColumn<bool>("kept");        // whether the round kept that text
        QTest::addColumn<QString>("now");      // "-": deleted
        QTest::addColumn<QString>("body");     // "branch": the branch's patch stays
        QTest::addColumn<QString>("standing"); // "unchanged", "notKept" or ""
        QTest::newRow("untouched since") << "a\nb\n"
                                         << true << "a\nb\n"
                                         << ""
                                         << "unchanged";
        // Equal identities are enough to call a file unchanged, so a text that was not kept makes
        // no difference here.
        QTest::newRow("untouched, its text not kept") << "a\nb\n"
                                                      << false << "a\nb\n"
                                                      << ""
                                                      << "unchanged";
        // The patch runs from the round's text and not from "base": the line a stays as context
        // and b becomes B, so two lines on each side give the header -1,2 +1,2.
        QTest::newRow("changed, from its text then") << "a\nb\n"
                                                     << true << "a\nB\n"
                                                     << "@@ -1,2 +1,2 @@\n a\n-b\n+B\n"
                                                     << "";
        QTest::newRow("changed, its text not kept") << "a\nb\n"
                                                    << false << "a\nB\n"
                                                    << "branch"
                                                    << "notKept";
        // Without a recorded identity there is nothing to compare with, so a new file is treated
        // like one whose text was not kept.
        QTest::newRow("new since the round") << "-" << false << "x\n"
                                             << "branch"
                                             << "notKept";
        // With no text now there is no patch to make from the round, even though its text was
        // kept. The branch's patch stays and the file goes into neither set.
        QTest::newRow("deleted since") << "a\n"
                                       << true << "-"
                                       << "branch"
                                       << "";
    }

    void filesSinceTheRound()
    {
        QFETCH(QString, atRound);
        QFETCH(bool, kept);
        QFETCH(QString, now);
        QFETCH(QString, body);
        QFETCH(QString, standing);
        const QString path = QStringLiteral("src/a.txt");
        RoundScope::Round round;
        round.round.number = 2;
        if (atRound != QLatin1String("-")) {
            // The identity is recorded even when the text is not. That gap between the two maps is
            // what makes the notKept case.
            const QString identity = CommentAnchor::contentIdentity(atRound);
            round.round.fileIdentities.insert(path, identity);
            if (kept)
                round.texts.insert(identity, atRound);
        }
        // The old text "base\n" differs from the round texts in the table, so the check of oldText
        // below can tell whether it was replaced.
        const ChangeSetDocument::Entry branch = entry(
            path, QStringLiteral("base\n"), now == QLatin1String("-") ? std::nullopt : std::optional(now));
        const RoundScope::Applied applied = RoundScope::apply({branch}, 2, round);
        QCOMPARE(applied.entries.size(), 1);
        const ChangeSetDocument::Entry &shown = applied.entries.first();
        QCOMPARE(shown.body, body == QLatin1String("branch") ? branch.body : body);
        QCOMPARE(shown.newText, branch.newText); // comments on the file are still placed in it
        // A patch made from the round needs the round's text as its old side, or its old line
        // numbers would point into a different text. Rows that keep the branch's patch or show an
        // empty body are not checked for this.
        if (body != QLatin1String("branch") && !body.isEmpty())
            QCOMPARE(shown.oldText, std::optional(atRound));
        QCOMPARE(applied.files.round, 2);
        QCOMPARE(applied.files.unchanged.contains(path), standing == QLatin1String("unchanged"));
        QCOMPARE(applied.files.notKept.contains(path), standing == QLatin1String("notKept"));
        // A refresh keeps entries already made so: making them again changes nothing.
        const RoundScope::Applied again = RoundScope::apply(applied.entries, 2, round);
        QCOMPARE(again.entries, applied.entries);
        QCOMPARE(again.files, applied.files);
    }

    // A file whose branch changes the agent undid has no patch in the branch, but it changed since
    // the round: it is shown from its text then.
    void aFileBackToItsBaseIsShownFromTheRound()
    {
        const QString path = QStringLiteral("m.py");
        RoundScope::Round round;
        round.round.number = 1;
        const QString then = QStringLiteral("squared = x ** 2\n");
        round.round.fileIdentities.insert(path, CommentAnchor::contentIdentity(then));
        round.texts.insert(CommentAnchor::contentIdentity(then), then);
        // Made by hand because entry() would give it a patch and an old text, while this case
        // needs a placeholder that has only the current text.
        ChangeSetDocument::Entry undone;
        undone.file.path = path;
        undone.body = QStringLiteral("No diff for this file.");
        undone.isPlaceholder = true;
        undone.newText = QStringLiteral("x * x\n");
        const RoundScope::Applied applied = RoundScope::apply({undone}, 1, round);
        QCOMPARE(applied.entries.first().isPlaceholder, false);
        // One line on each side, so the header leaves out the counts: -1 +1 and not -1,1 +1,1.
        QCOMPARE(applied.entries.first().body, QStringLiteral("@@ -1 +1 @@\n-squared = x ** 2\n+x * x\n"));
        QVERIFY(applied.files.unchanged.isEmpty() && applied.files.notKept.isEmpty());
    }

    void withoutTheRoundNothingChanges()
    {
        const QList<ChangeSetDocument::Entry> entries{
            entry(QStringLiteral("a.txt"), QStringLiteral("a\n"), QStringLiteral("b\n"))};
        const RoundScope::Applied applied = RoundScope::apply(entries, 3, std::nullopt);
        QCOMPARE(applied.entries, entries);
        // The 3 passed in must not turn up in the result: without a round, files equals a
        // default-made Files.
        QCOMPARE(applied.files, RoundScope::Files{});
    }
};

// This main sets up a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestRoundScope)
#include "tst_roundscope.moc"
