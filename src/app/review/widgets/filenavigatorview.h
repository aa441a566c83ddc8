#pragma once

#include "review/filenavigatormodel.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeView;

/// The file navigator beside the review: a filter field over the changed files as a folder tree
/// or a flat list, with quick filters. It shows what it is given and emits what the reader asks
/// for (a file to show, a file's "Reviewed" box); the current row is the file the review shows at
/// its top, set from outside. Typing in the field filters and makes the best match the current
/// row; Up and Down move through the rows, Return shows the current one, Escape clears the field
/// (and, when it is empty, hands the focus back to the review).
class FileNavigatorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 180;
    static constexpr int defaultWidth = 280;

    explicit FileNavigatorView(QWidget *parent = nullptr);

    FileNavigatorModel &model() { return m_model; }
    QLineEdit *filterField() const { return m_filter; }
    QTreeView *list() const { return m_list; }
    QToolButton *layoutToggle() const { return m_layoutToggle; }
    QToolButton *unreviewedFilter() const { return m_unreviewed; }
    QToolButton *withCommentsFilter() const { return m_withComments; }
    QToolButton *changedSinceReviewedFilter() const { return m_changed; }
    QToolButton *statusFilter() const { return m_status; }
    /// "No files match"; shown while the filters leave no file.
    QLabel *emptyLabel() const { return m_empty; }

    void setFiles(QList<FileNavigatorModel::File> files);
    /// The file the review shows at its top; its row becomes the current one and is scrolled into
    /// view, unless the reader is choosing one in the filter field.
    void setCurrentPath(const std::optional<QString> &path);
    const std::optional<QString> &currentPath() const { return m_currentPath; }
    /// The path of the list's current row, none for none or a folder.
    std::optional<QString> selectedPath() const;
    void setFlat(bool flat);
    bool isFlat() const { return m_model.isFlat(); }
    /// "Go to File…": the filter field takes the focus with its text selected.
    void focusFilter();

signals:
    /// A file's row was clicked or chosen with Return; `fromFilter` when Return came in the field.
    void fileActivated(const QString &path, bool fromFilter);
    void reviewedToggleRequested(const QString &path);
    /// The flat list or the tree was chosen from the toggle.
    void flatChanged(bool flat);
    /// Escape in the empty filter field.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyFilter();
    void afterReset();
    void selectPath(const std::optional<QString> &path);
    void moveSelection(int steps);
    void activateSelected(bool fromFilter);
    void refreshLayoutToggle();
    void applyAppearance();
    bool isChoosing() const;

    FileNavigatorModel m_model;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_layoutToggle = nullptr;
    QToolButton *m_unreviewed = nullptr;
    QToolButton *m_withComments = nullptr;
    QToolButton *m_changed = nullptr;
    QToolButton *m_status = nullptr;
    QAction *m_hidesSkimmed = nullptr;
    QActionGroup *m_commentStates = nullptr;
    QActionGroup *m_statusChoices = nullptr;
    QTreeView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    std::optional<QString> m_currentPath;
    QSet<QString> m_collapsedFolders;
    bool m_restoring = false;
    bool m_applyingAppearance = false;
};
