#pragma once

#include "codeview/overlays/diffsectionheadermodel.h"
#include "theme/palette.h"

#include <QWidget>

class QCheckBox;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QToolButton;

/// The sticky bar over a file's two header rows: chevron, name, directory, change counts or
/// hidden-line count, status badge, attention badge, the "Reviewed" box and the open button.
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

signals:
    /// The bar was clicked or its "Reviewed" box toggled.
    void toggled();
    /// The open button was pressed.
    void openRequested();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    DiffSectionHeaderModel m_model;
    bool m_isHovering = false;
    bool m_hasModel = false;
    QLabel *m_chevron = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_directory = nullptr;
    QLabel *m_hidden = nullptr;
    QLabel *m_additions = nullptr;
    QLabel *m_deletions = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_attention = nullptr;
    QCheckBox *m_reviewed = nullptr;
    QToolButton *m_open = nullptr;
    QGraphicsOpacityEffect *m_openOpacity = nullptr;
};
