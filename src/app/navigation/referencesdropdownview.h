#pragma once

#include "navigation/symbolreferencespresentation.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ReferenceRow;

/// The floating list of the places where a symbol is used. It only reports what the user chose or
/// that it should close; its host positions it (by the presentation's anchor) and closes it.
class ReferencesDropdownView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 460;
    static constexpr int maximumListHeight = 280;

    explicit ReferencesDropdownView(QWidget *parent = nullptr);

    void setPresentation(const SymbolReferencesPresentation &presentation);
    const SymbolReferencesPresentation &presentation() const { return m_presentation; }
    /// The configured code font size in points; the texts are sized from it.
    void setFontSize(qreal fontSize);
    /// The project's folder, which the rows name their files' folders relative to.
    void setRootFolder(const QString &rootFolder);

    /// "{count} place" and an "s" unless the count is exactly 1.
    static QString countText(qsizetype count);

    ElidedLabel *symbolLabel() const { return m_symbol; }
    QLabel *countLabel() const { return m_count; }
    QToolButton *closeButton() const { return m_close; }
    QScrollArea *list() const { return m_list; }
    QList<ReferenceRow *> rows() const { return m_rows; }

signals:
    /// A row was chosen.
    void openRequested(const TSReference &reference);
    /// The close button or Escape: the host should close the dropdown.
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void applyAppearance();

    SymbolReferencesPresentation m_presentation;
    qreal m_fontSize = 13;
    QString m_rootFolder;
    QLabel *m_icon = nullptr;
    ElidedLabel *m_symbol = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_list = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<ReferenceRow *> m_rows;
};
