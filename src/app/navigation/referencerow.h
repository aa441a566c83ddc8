#pragma once

#include "navigation/tsreference.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

/// One place in the references dropdown: the file name, line and folder, and below it the line's
/// text; the full path as its tooltip. The whole row is one click target.
class ReferenceRow : public QWidget {
    Q_OBJECT

public:
    /// `rootFolder` is the project's folder: the folder is shown relative to it.
    ReferenceRow(const TSReference &reference, qreal fontSize, const QString &rootFolder = QString(),
                 QWidget *parent = nullptr);

    const TSReference &reference() const { return m_reference; }
    bool isHovering() const { return m_hovering; }

    QLabel *fileLabel() const { return m_file; }
    QLabel *lineLabel() const { return m_line; }
    /// The file's folder, shortened at its start when it does not fit: the folders nearest the
    /// file are the ones that tell two files of the same name apart.
    ElidedLabel *folderLabel() const { return m_folder; }
    ElidedLabel *textLabel() const { return m_text; }

    /// The line text without the spaces and tabs at both ends.
    static QString shownLineText(const QString &lineText);
    /// The folder of the file as the review names files: inside the project relative to it,
    /// elsewhere in full with the home folder as "~" (without a project: in full); empty for a
    /// file at the project's top.
    static QString folderText(const QString &file, const QString &rootFolder);

signals:
    /// The row was clicked.
    void openRequested();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyAppearance();

    TSReference m_reference;
    QLabel *m_file = nullptr;
    QLabel *m_line = nullptr;
    ElidedLabel *m_folder = nullptr;
    ElidedLabel *m_text = nullptr;
    bool m_hovering = false;
    bool m_pressed = false;
};
