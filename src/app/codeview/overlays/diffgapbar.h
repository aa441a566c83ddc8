#pragma once

#include "settings/contextexpansions.h"

#include <QWidget>

class QLabel;
class QToolButton;

/// What the bar over one hunk-break row shows; identity is the row.
struct DiffGapModel {
    int row = 1;             // the break row, 1-based
    int hiddenLineCount = 0; // the unchanged lines it stands for
    /// The file's texts are loaded, so the lines can be shown.
    bool canOpen = true;

    bool operator==(const DiffGapModel &) const = default;
};

/// The bar over a hunk-break row: "42 unchanged lines", with buttons that show 20 more of them
/// below the hunk above or above the hunk below. A click on the bar, or Return with the keys on
/// it, shows them all.
class DiffGapBar : public QWidget {
    Q_OBJECT

public:
    explicit DiffGapBar(QWidget *parent = nullptr);

    void setModel(const DiffGapModel &model);
    const DiffGapModel &model() const { return m_model; }

    /// "42 unchanged lines"; "1 unchanged line".
    static QString hiddenLinesText(int count);

    QToolButton *downButton() const { return m_down; }
    QToolButton *upButton() const { return m_up; }
    QString text() const;

signals:
    void openRequested(ContextExpansions::Direction direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();

    DiffGapModel m_model;
    QToolButton *m_down = nullptr;
    QToolButton *m_up = nullptr;
    QLabel *m_label = nullptr;
};
