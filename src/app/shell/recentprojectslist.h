#pragma once

#include <QListWidget>
#include <QStringList>

/// The welcome view's list of the project folders opened last: one row per folder with its name
/// and, dimmed, where it is. A click or Return on a row chooses it; Delete (or the row's context
/// menu) asks to forget it. A folder found missing is shown dimmed with "Not found". It is as tall
/// as its rows, so the page around it scrolls rather than the list.
class RecentProjectsList : public QListWidget {
    Q_OBJECT

public:
    /// The item data role of a row's folder (a string) and of whether it is missing (a bool).
    static constexpr int folderRole = Qt::UserRole;
    static constexpr int missingRole = Qt::UserRole + 1;

    explicit RecentProjectsList(QWidget *parent = nullptr);

    /// Shows the folders, most recent first; a folder shown before keeps its "missing" mark.
    void setFolders(const QStringList &folders);
    QStringList folders() const;
    /// Marks the folders that are no longer there.
    void setMissing(const QStringList &missingFolders);
    bool isMissing(const QString &folder) const;

    /// The height of one row.
    int rowHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void folderChosen(const QString &folder);
    void forgetRequested(const QString &folder);
    /// Up on the first row: the keyboard leaves the list upwards.
    void leftUpwards();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateHeight();
    void showPageBackground();
    void chooseRow(const QModelIndex &index);
};
