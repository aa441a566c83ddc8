// The commit picker's list as the user drives it: opened under a button, filtered by typing,
// moved through with the keys from the filter field, chosen with Return or a click.
#include "review/widgets/commitpickermodel.h"
#include "review/widgets/commitpickerpopup.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// keys_data puts QList<int> values in a table column, and QTest passes columns through the
// meta-type system.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Builds a fixture commit. The short hash is the first seven characters, so "3a1f9e0c" gives
// "3a1f9e0", the value rowsCarryDateAuthorAndHash expects.
GitCommitSummary commit(const QString &sha, const QString &subject, const QString &author,
                        const QDateTime &authored)
{
    return {.sha = sha, .shortSHA = sha.left(7), .subject = subject, .author = author, .authored = authored};
}

// Must stay above the commit list: globals in one source file are initialised in the order they
// are defined, and the list copies this value.
const QDateTime june(QDate(2025, 6, 10), QTime(9, 30), Qt::UTC);

// The tests address these by position. With no filter the branch takes row 0, so commit n stands
// at row n + 1. The differences matter too: commits 0 and 2 share "parser" in different case,
// commit 2 has no author, and commit 3 has a tab in its subject and an invalid date.
const QList<GitCommitSummary> commits{
    commit(QStringLiteral("3a1f9e0c"), QStringLiteral("Fix the parser for empty files"),
           QStringLiteral("Mira Okafor"), june),
    commit(QStringLiteral("b7c2d4e6"), QStringLiteral("Speed up diff loading"),
           QStringLiteral("Jonas Lindqvist"), june.addDays(-1)),
    commit(QStringLiteral("c0ffee12"), QStringLiteral("Document the Parser\u2019s limits"), QString(),
           june.addDays(-2)),
    commit(QStringLiteral("d4e5f6a7"), QStringLiteral("Handle\ttabs in subjects"), QStringLiteral("Wen Zhao"),
           QDateTime()),
};

// Reads the display text from top to bottom, so comparing two results checks the order of the rows
// as well as their content.
QStringList rowLabels(const CommitPickerModel *model)
{
    QStringList labels;
    for (int row = 0; row < model->rowCount(); ++row)
        labels << model->index(row).data().toString();
    return labels;
}

// The expected display text of a commit's row: short hash, two spaces, subject. label(1) is
// "b7c2d4e  Speed up diff loading"; label(3) keeps the raw tab.
QString label(int commitIndex)
{
    return commits.at(commitIndex).shortSHA + QStringLiteral("  ") + commits.at(commitIndex).subject;
}

// A picker opened under a button, as the toolbar opens it.
struct OpenPicker {
    // Declared first because members are initialised in declaration order and the button needs a
    // constructed parent. The window also owns the button and deletes it.
    QWidget window;
    QToolButton *anchor = new QToolButton(&window);
    CommitPickerPopup *popup = new CommitPickerPopup(anchor);

    explicit OpenPicker(const GitDiffScope &scope = GitDiffScope::branch())
    {
        window.resize(800, 600);
        anchor->setGeometry(600, 10, 120, 28);
        window.show();
        // Commits and scope are set before the popup opens, so that it can open with the scope's
        // row already current.
        popup->setCommits(commits);
        popup->setCurrentScope(scope);
        popup->popUp(anchor);
    }
};

} // namespace

// QTest runs the private slots in turn. A slot ending in _data fills the table for the slot of the
// same name, which then runs once per table row; the popup tests build a new picker each time, so
// no row depends on another.
class TestCommitPicker : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests and fixes the default locale, so that text formatted with it
    // does not vary by machine. The dateText rows expect English month names with the day first.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    // The branch row is filtered like the others: "parser" drops it, "branch" keeps it alone. The
    // empty-state text is expected only where no row is left.
    void filter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("emptyState");
        const QString branch = QStringLiteral("All branch changes");
        QTest::newRow("nothing typed: every row, the branch first")
            << QString() << QStringList{branch, label(0), label(1), label(2), label(3)} << QString();
        QTest::newRow("hash prefix") << QStringLiteral("b7c") << QStringList{label(1)} << QString();
        QTest::newRow("hash prefix in capitals")
            << QStringLiteral("C0FF") << QStringList{label(2)} << QString();
        // "1f9" begins at the third character of 3a1f9e0c. Hashes match from their start only, so
        // this finds nothing, and the message quotes what was typed.
        QTest::newRow("hash inside, not at its start")
            << QStringLiteral("1f9") << QStringList() << QStringLiteral("No commits match \u201C1f9\u201D");
        QTest::newRow("subject word")
            << QStringLiteral("parser") << QStringList{label(0), label(2)} << QString();
        QTest::newRow("subject word in other letters")
            << QStringLiteral("PaRsEr") << QStringList{label(0), label(2)} << QString();
        // Every word has to match: commit 2 also contains "parser" but has no "fix", so only
        // commit 0 remains.
        QTest::newRow("words in any order")
            << QStringLiteral("parser fix") << QStringList{label(0)} << QString();
        // The words may match in different places: "c0f" begins the hash of commit 2, "limits" is
        // in its subject.
        QTest::newRow("word and hash") << QStringLiteral("c0f limits") << QStringList{label(2)} << QString();
        QTest::newRow("subject with a tab") << QStringLiteral("tabs") << QStringList{label(3)} << QString();
        QTest::newRow("the branch row by its title")
            << QStringLiteral("branch") << QStringList{branch} << QString();
        QTest::newRow("no match: an empty-state line")
            << QStringLiteral("zzz") << QStringList() << QStringLiteral("No commits match \u201Czzz\u201D");
        QTest::newRow("author is not searched") << QStringLiteral("Okafor") << QStringList()
                                                << QStringLiteral("No commits match \u201COkafor\u201D");
    }

    void filter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, emptyState);
        OpenPicker picker;
        QVERIFY(picker.popup->isVisible());
        // keyClicks delivers to the field whether or not it has the focus, so only this comparison
        // shows that a user could type at once.
        QCOMPARE(QApplication::focusWidget(), picker.popup->filterField()); // typing goes straight in
        QTest::keyClicks(picker.popup->filterField(), typed);
        QCOMPARE(rowLabels(picker.popup->model()), rows);
        QCOMPARE(picker.popup->emptyStateText(), emptyState);
        // The first row left is the one Return takes.
        if (!rows.isEmpty())
            QCOMPARE(picker.popup->list()->currentIndex().row(), 0);
    }

    // With "parser" typed, the rows are commits 0 and 2; with nothing typed, they are the branch
    // and then all four commits. That is why one Down leads to the third commit in the first case
    // and to the first commit in the second.
    void keys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen"); // the scope's text, or empty for none
        QTest::addColumn<bool>("stillOpen");
        const QString first = GitDiffScope::commit(commits.at(0).sha).text();
        const QString third = GitDiffScope::commit(commits.at(2).sha).text();
        const QString last = GitDiffScope::commit(commits.at(3).sha).text();
        QTest::newRow("Return picks the first visible")
            << QStringLiteral("parser") << QList<int>{Qt::Key_Return} << first << false;
        QTest::newRow("Enter too") << QStringLiteral("parser") << QList<int>{Qt::Key_Enter} << first << false;
        QTest::newRow("Down, then Return")
            << QStringLiteral("parser") << QList<int>{Qt::Key_Down, Qt::Key_Return} << third << false;
        // Only two rows are left, so the first Down goes from row 0 to row 1 and the other two
        // stay there instead of wrapping round.
        QTest::newRow("Down stops at the last row")
            << QStringLiteral("parser")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << third << false;
        QTest::newRow("Up from the first row stays")
            << QString() << QList<int>{Qt::Key_Up, Qt::Key_Return} << GitDiffScope::branch().text() << false;
        QTest::newRow("Down from the branch row")
            << QString() << QList<int>{Qt::Key_Down, Qt::Key_Return} << first << false;
        QTest::newRow("Page Down stops at the last row")
            << QString() << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return} << last << false;
        QTest::newRow("Page Up comes back")
            << QString() << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return}
            << GitDiffScope::branch().text() << false;
        // Down has already moved to another row, which shows that moving alone does not choose
        // anything.
        QTest::newRow("Escape closes without a change")
            << QStringLiteral("parser") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << QString() << false;
        QTest::newRow("Return without a match does nothing")
            << QStringLiteral("zzz") << QList<int>{Qt::Key_Return} << QString() << true;
    }

    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        QFETCH(bool, stillOpen);
        OpenPicker picker;
        QSignalSpy chosenScopes(picker.popup, &CommitPickerPopup::scopeChosen);
        QLineEdit *field = picker.popup->filterField();
        QTest::keyClicks(field, typed);
        // The keys go to the filter field, not to the list, so the list moves only if the picker
        // passes them on.
        for (const int key : keys)
            QTest::keyClick(field, Qt::Key(key));
        // Exactly one signal is allowed, so a choice reported twice fails. A failed QCOMPARE
        // leaves the test function, so first() below is never called on an empty spy.
        QCOMPARE(chosenScopes.count(), chosen.isEmpty() ? 0 : 1);
        if (!chosen.isEmpty())
            QCOMPARE(chosenScopes.first().at(0).value<GitDiffScope>().text(), chosen);
        QCOMPARE(picker.popup->isVisible(), stillOpen);
        // The keys move through the list, never through the text; a closed picker starts afresh.
        QCOMPARE(field->text(), stillOpen ? typed : QString());
    }

    void clickChoosesTheRow()
    {
        OpenPicker picker;
        QSignalSpy chosenScopes(picker.popup, &CommitPickerPopup::scopeChosen);
        QListView *list = picker.popup->list();
        // Row 2 is commit 1, because the branch takes row 0. visualRect gives viewport
        // coordinates, so the click below goes to the viewport, and the row must lie inside it for
        // the click to land.
        const QRect row = list->visualRect(picker.popup->model()->index(2));
        QVERIFY(list->viewport()->rect().contains(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(chosenScopes.count(), 1);
        QCOMPARE(chosenScopes.first().at(0).value<GitDiffScope>(), GitDiffScope::commit(commits.at(1).sha));
        QVERIFY(!picker.popup->isVisible());
    }

    void opensAtTheScopeUnderReviewWithAnEmptyFilter()
    {
        OpenPicker picker(GitDiffScope::commit(commits.at(2).sha));
        const CommitPickerModel *model = picker.popup->model();
        // Collects every marked row instead of stopping at the first, so a second mark would fail
        // the comparison. Commit 2 is expected at row 3.
        QList<int> marked;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(CommitPickerModel::isCurrentRole).toBool())
                marked << row;
        }
        QCOMPARE(marked, QList<int>{3});
        QCOMPARE(picker.popup->list()->currentIndex().row(), 3);

        // Closes the picker while its filter matches nothing. Reopening must then clear the text
        // and the message and bring back all five rows, with the scope's row current.
        QTest::keyClicks(picker.popup->filterField(), QStringLiteral("zzz"));
        QTest::keyClick(picker.popup->filterField(), Qt::Key_Escape);
        picker.popup->popUp(picker.anchor);
        QVERIFY(picker.popup->filterField()->text().isEmpty());
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(picker.popup->list()->currentIndex().row(), 3);
        QCOMPARE(picker.popup->emptyStateText(), QString());
    }

    void rowsCarryDateAuthorAndHash()
    {
        CommitPickerModel model;
        model.setCommits(commits);
        const QModelIndex branch = model.index(0);
        QVERIFY(branch.data(CommitPickerModel::isBranchRole).toBool());
        QCOMPARE(branch.data(CommitPickerModel::scopeRole).value<GitDiffScope>(), GitDiffScope::branch());
        const QModelIndex row = model.index(1);
        QCOMPARE(row.data(CommitPickerModel::subjectRole).toString(), commits.at(0).subject);
        QCOMPARE(row.data(CommitPickerModel::shortHashRole).toString(), QStringLiteral("3a1f9e0"));
        QCOMPARE(row.data(CommitPickerModel::authorRole).toString(), QStringLiteral("Mira Okafor"));
        QCOMPARE(row.data(CommitPickerModel::authoredRole).toDateTime(), june);
        QCOMPARE(row.data(CommitPickerModel::scopeRole).value<GitDiffScope>(),
                 GitDiffScope::commit(commits.at(0).sha));
        // Only the start is compared; what follows the author is left open here.
        QVERIFY(row.data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(commits.at(0).subject + ", Mira Okafor, "));
    }

    void dateText_data()
    {
        QTest::addColumn<QDateTime>("authored");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 6, 15), QTime(18, 0));
        QTest::newRow("today: the time")
            << QDateTime(QDate(2025, 6, 15), QTime(9, 5)) << QStringLiteral("09:05");
        QTest::newRow("this year: day and month")
            << QDateTime(QDate(2025, 2, 3), QTime(9, 5)) << QStringLiteral("3 Feb");
        // Less than six months before the reference day, yet the year is shown: the calendar year
        // decides, not the time elapsed.
        QTest::newRow("before: with the year")
            << QDateTime(QDate(2024, 12, 31), QTime(23, 0)) << QStringLiteral("31 Dec 2024");
        QTest::newRow("unknown: nothing") << QDateTime() << QString();
    }

    void dateText()
    {
        QFETCH(QDateTime, authored);
        QFETCH(QString, text);
        // The reference time is passed in, so the result does not depend on the day the test runs.
        QCOMPARE(CommitPickerModel::dateText(authored, QDateTime(QDate(2025, 6, 15), QTime(18, 0))), text);
    }

    // Typing on narrows only the rows still shown, deleting starts again from every row: both
    // must leave the rows a fresh filter leaves.
    void typingAndDeletingAgreeWithAFreshFilter()
    {
        QList<GitCommitSummary> many;
        for (int i = 0; i < 5000; ++i) {
            // Eight hex digits and 32 letters make a 40-character hash; i = 1 gives 7919, or
            // "00001eef". The largest product, 39,587,081, fits in an int, and no two hashes are
            // equal.
            const QString sha =
                QStringLiteral("%1").arg(i * 7919, 8, 16, QLatin1Char('0')) + QString(32, QLatin1Char('a'));
            // Multiples of three end in "the view", the others in "the parser". Each commit is one
            // second older than the one before.
            many.append(
                commit(sha, QStringLiteral("Change %1 of %2").arg(i).arg(i % 3 ? "the parser" : "the view"),
                       QStringLiteral("Author"), june.addSecs(-i)));
        }
        CommitPickerModel typed;
        typed.setCommits(many);
        // The order matters, since each step starts from the rows the previous one left. The steps
        // add letters, a space and words, delete some, clear the text, and replace it with
        // something unrelated.
        const QStringList steps{"c",
                                "ch",
                                "change 4",
                                "change 49",
                                "change 49 ",
                                "change 49 v",
                                "change 49 view",
                                "change 49 vie",
                                "change 49",
                                "change",
                                "",
                                "3e7",
                                "3e",
                                "parser 12",
                                "PARSER 12 the"};
        for (const QString &step : steps) {
            typed.setFilterText(step);
            // Built anew for each step, so it has no earlier filter to narrow from and serves as
            // the reference.
            CommitPickerModel fresh;
            fresh.setCommits(many);
            fresh.setFilterText(step);
            QCOMPARE(rowLabels(&typed), rowLabels(&fresh));
        }
        // Two empty lists would also compare equal, so this makes sure that the last step left
        // rows to compare.
        QVERIFY(typed.rowCount() > 0);
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestCommitPicker)
#include "tst_commitpicker.moc"
