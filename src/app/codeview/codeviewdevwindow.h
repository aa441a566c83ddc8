#pragma once

#include "codeview/codetextview.h"
#include "codeview/find/findstate.h"
#include "documents/changesetdocument.h"
#include "documents/sidebysidedocument.h"

#include <QSet>
#include <QWidget>

class CodeFindBar;
class QLabel;

/// A developer window showing the review document of a folder's branch in one code view
/// (unified) or two (split, Ctrl+L switches), for trying the code view with real data until the
/// review window exists.
class CodeViewDevWindow : public QWidget {
public:
    explicit CodeViewDevWindow(const QString &folder, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void rebuild();
    void refresh();
    void toggle(const QString &path);
    void setStatus(const QString &text);
    void layoutFindBar();

    QString m_folder;
    QList<ChangeSetDocument::Entry> m_entries;
    QSet<QString> m_collapsed;
    SideBySideDocument m_document;
    DiffLayoutMode m_layout = DiffLayoutMode::unified;
    CodeTextView::Inputs m_inputs;
    CodeTextView::Inputs m_oldInputs; // the old-version view of the split layout
    FindState m_find;
    CodeTextView *m_view = nullptr;
    CodeTextView *m_oldView = nullptr;
    CodeFindBar *m_findBar = nullptr;
    QLabel *m_status = nullptr;
    int m_jumpIndex = -1;
    int m_firstVisibleRow = 1;
};

/// Runs the window for the folder until it is closed; the process exit code.
int runCodeViewDevWindow(const QString &folder);
