#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QListWidget;

/// Stands in for the review of an open project until the review pane takes its place: the
/// window's title line and the list of changed files, in the configured font size. It starts the
/// project's first change-tree load.
class ReviewStandInView : public QWidget {
    Q_OBJECT

public:
    explicit ReviewStandInView(AppState &project, QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    QListWidget *files() const { return m_files; }

private:
    void showChangeTree();
    void applyFontSize();

    AppState &m_project;
    QLabel *m_title = nullptr;
    QListWidget *m_files = nullptr;
};
