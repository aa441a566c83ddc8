#pragma once

#include "codeview/overlays/diffsectionheadermodel.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QToolButton;

/// The sticky bar over a file's two header rows: chevron, name, directory, change counts or
/// hidden-line count, status badge, the "Reviewed" box and the open button.
class DiffSectionHeaderBar : public QWidget {
public:
    explicit DiffSectionHeaderBar(QWidget *parent = nullptr);

    /// Shows the model; callbacks are called with no argument (the container knows the path).
    void setModel(const DiffSectionHeaderModel &model);
    const DiffSectionHeaderModel &model() const { return m_model; }

    std::function<void()> onToggle;
    std::function<void()> onOpen;

    bool isHovering() const { return m_isHovering; }
    QCheckBox *reviewedCheckBox() const { return m_reviewed; }
    QToolButton *openButton() const { return m_open; }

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
    QCheckBox *m_reviewed = nullptr;
    QToolButton *m_open = nullptr;
    QGraphicsOpacityEffect *m_openOpacity = nullptr;
};
