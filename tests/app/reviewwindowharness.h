#pragma once

// What the review window tests share: a scratch repository with a branch to review, a review
// pane on screen, and ways to select rows and wait for the code views.
#include "changesetfixtures.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "review/contentpaneview.h"
#include "review/loading/loadplanning.h"
#include "scratchrepository.h"

#include <QTest>
#include <memory>

namespace ReviewWindowHarness {

using ChangeTree = AppState::ChangeTreeState;

inline QByteArray numberedLines(const QString &prefix, int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1 line %2\n").arg(prefix).arg(i).toUtf8();
    return text;
}

/// Five 60-line files on "main"; the branch changes line 10 of each in one commit and line 40 of
/// each in a second.
inline void makeReview(ScratchRepository &repository, const QString &branch = QStringLiteral("feature"))
{
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                            QStringLiteral("d.txt"), QStringLiteral("e.txt")};
    for (const QString &name : names)
        repository.writeFile(name, numberedLines(name, 60));
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(branch);
    for (const QString &name : names) {
        QByteArray text = numberedLines(name, 60);
        text.replace(QByteArray(qPrintable(name)) + " line 10\n", "changed near the top\n");
        repository.writeFile(name, text);
    }
    repository.commitAll(QStringLiteral("Change the tops"));
    for (const QString &name : names) {
        QByteArray text = numberedLines(name, 60);
        text.replace(QByteArray(qPrintable(name)) + " line 10\n", "changed near the top\n");
        text.replace(QByteArray(qPrintable(name)) + " line 40\n", "changed near the end\n");
        repository.writeFile(name, text);
    }
    repository.commitAll(QStringLiteral("Change the ends"));
}

/// True once the view shows the rows of the document.
inline bool showsDocument(CodeTextView *view, const SideBySideDocument *document)
{
    return document && view->textArea()->rowCount() == document->rowCount();
}

/// The first row the view shows below its top inset.
inline int firstVisibleRow(CodeTextView *view)
{
    return view->textArea()->visibleRows().first;
}

/// Selects whole rows of the view as a user would with the mouse.
inline void selectRows(CodeTextView *view, int first, int last)
{
    CodeTextArea *area = view->textArea();
    area->setTextCursor({area->lineIndex().start(first), area->lineIndex().end(last)});
}

/// The viewport point over the start of a row.
inline QPoint rowPoint(CodeTextView *view, int row)
{
    CodeTextArea *area = view->textArea();
    const QRect caret = area->cursorRect(area->lineIndex().start(row));
    return QPoint(caret.left() + 3, caret.center().y());
}

/// The viewport point after the end of a row's text.
inline QPoint rowEndPoint(CodeTextView *view, int row)
{
    CodeTextArea *area = view->textArea();
    const QRect caret = area->cursorRect(area->lineIndex().end(row));
    return QPoint(caret.right() + 20, caret.center().y());
}

/// A review pane on screen, on the change set of a folder.
struct Pane {
    std::unique_ptr<ContentPaneView> view = std::make_unique<ContentPaneView>();

    explicit Pane(DiffLayoutMode layout = DiffLayoutMode::unified, QSize size = QSize(1200, 420))
    {
        view->setDiffLayout(layout);
        view->resize(size);
        view->show();
    }

    PaneState &state() const { return view->state(); }
    const SideBySideDocument &document() const { return *view->state().document(); }
    CodeTextView *main() const { return view->codeArea()->mainView(); }
    int headerOf(const QString &path) const { return document().sectionForPath(path)->headerLine; }

    /// Loads the folder's branch and waits until the document's text is in the code view.
    bool load(const QString &folder)
    {
        view->setChangeTree(folder, ChangeTree::loaded(ChangeSetFixtures::loadContext(folder)));
        return waitForDocument();
    }
    /// Shows the application's change tree from now on, as the review window does, and loads it.
    void follow(AppState &app) const
    {
        ContentPaneView *shown = view.get();
        QObject::connect(&app, &AppState::changeTreeStateChanged, shown,
                         [shown, &app] { shown->setChangeTree(app.rootUrl(), app.changeTreeState()); });
        shown->setChangeTree(app.rootUrl(), app.changeTreeState());
        app.loadChangeTreeIfNeeded();
    }
    /// Waits until the application has loaded the scope and the pane shows its document.
    bool waitForScope(const AppState &app, const GitDiffScope &scope) const
    {
        return QTest::qWaitFor(
                   [&] {
                       const ChangeTree &tree = app.changeTreeState();
                       return tree.context && tree.context->scope == scope
                              && state().loadedDocumentID() == LoadPlanning::loadKey(tree);
                   },
                   20'000)
               && waitForDocument();
    }
    bool waitForDocument() const
    {
        return QTest::qWaitFor(
            [this] {
                return state().loadState().kind == PaneState::LoadState::Kind::document
                       && showsDocument(main(), state().document()) && !state().entryTextsPending();
            },
            20'000);
    }
    /// The first visible row after a scroll request for the row: a row other than a file header
    /// lands below the sticky header bar, which covers two rows.
    int landingTop(int row) const
    {
        const bool isHeader =
            document().column(Side::right).kinds.at(row - 1) == SideBySideDocument::RowKind::fileHeader;
        return row <= 1 || isHeader ? row : row - 2;
    }
    /// Asks the main view to bring the row to the top and waits until it reports the row it landed on.
    bool scrollTo(int row) const
    {
        state().requestScroll(row);
        return waitForTopRow(landingTop(row));
    }
    /// Waits until the main view has executed the latest scroll request and reported its top row.
    bool waitForTopRow(int row) const
    {
        if (QTest::qWaitFor([&] { return state().topDocumentLine() == row; }, 10'000))
            return true;
        qWarning("top row %d, expected %d, rows %lld, visible from %d", state().topDocumentLine(), row,
                 qlonglong(document().rowCount()), firstVisibleRow(main()));
        return false;
    }
};

} // namespace ReviewWindowHarness
