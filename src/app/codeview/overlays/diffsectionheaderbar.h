#pragma once

#include "codeview/overlays/diffsectionheadermodel.h"
#include "theme/palette.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

/// The sticky bar over a file's two header rows: chevron, name, directory, change counts or
/// hidden-line count, status badge, attention badge, the badges of what the file is (generated,
/// binary, …), the "Reviewed" box and the open button. A renamed file's title is "old → new".
/// When the bar is narrow, the directory gives way first (its middle elided, then left out), then
/// the middle of the name; the controls on the right keep their whole size, and where even they
/// do not fit, the counts, the badges, the open button and the title are left out, in that order,
/// before the "Reviewed" box is touched.
class DiffSectionHeaderBar : public QWidget {
    Q_OBJECT

public:
    explicit DiffSectionHeaderBar(QWidget *parent = nullptr);

    void setModel(const DiffSectionHeaderModel &model);
    const DiffSectionHeaderModel &model() const { return m_model; }

    bool isHovering() const { return m_isHovering; }

    /// The bar's fill: opaque, so that the rows scrolling under the bar never show through its
    /// text; a shade towards the label colour while the pointer is over it.
    static QColor fill(Palette::Appearance appearance, bool hovering = false);
    /// The capsule behind a badge of the tint, over the bar's fill.
    static QColor badgeFill(Palette::Color tint, Palette::Appearance appearance);
    QCheckBox *reviewedCheckBox() const { return m_reviewed; }
    QToolButton *openButton() const { return m_open; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *loadAllButton() const { return m_loadAll; }
    /// The button of the bar's menu ("Show Whole File").
    QToolButton *menuButton() const { return m_menuButton; }
    QAction *wholeFileAction() const { return m_wholeFile; }

    /// The file name and directory as drawn at the bar's width (empty: not drawn), and where, in
    /// the bar's coordinates (empty rectangles when not drawn).
    QString shownFileName() const;
    QString shownDirectory() const;
    QRect fileNameRect() const;
    QRect directoryRect() const;

signals:
    /// The bar was clicked or its "Reviewed" box toggled (but see reviewToggled).
    void toggled();
    /// The "Reviewed" box of a file collapsed at first without being reviewed was ticked.
    void reviewToggled();
    /// The open button was pressed.
    void openRequested();
    /// "Load Diff" (this file) or "Load All" (every file left out) was pressed.
    void loadRequested(bool all);
    /// "Show Whole File" was chosen in the bar's menu: show it whole (true) or its patch only.
    void wholeFileRequested(bool wholeFile);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Title;

    void refresh();
    void fitToWidth();

    DiffSectionHeaderModel m_model;
    bool m_isHovering = false;
    bool m_hasModel = false;
    QLabel *m_chevron = nullptr;
    Title *m_title = nullptr;
    QLabel *m_hidden = nullptr;
    QLabel *m_additions = nullptr;
    QLabel *m_deletions = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_attention = nullptr;
    QLabel *m_marks = nullptr;
    QLabel *m_skim = nullptr;
    QLabel *m_binary = nullptr;
    QCheckBox *m_reviewed = nullptr;
    QToolButton *m_open = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_loadAll = nullptr;
    QToolButton *m_menuButton = nullptr;
    QAction *m_wholeFile = nullptr;
    QGraphicsOpacityEffect *m_openOpacity = nullptr;
};
