#pragma once

#include <QString>
#include <QWidget>

class QLabel;

/// What the review pane shows instead of a document: a spinning indicator while loading, or a
/// symbol and a sentence on a translucent rounded panel, centred.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    enum class Mode { loading, message, empty };

    explicit PlaceholderView(QWidget *parent = nullptr);

    /// The loading indicator alone.
    void showLoading();
    /// The sentence with a symbol ("doc" unless given).
    void showMessage(const QString &text, const QString &symbol = QStringLiteral("doc"));
    /// "Open a repository with branch changes" with the diff symbol.
    void showEmpty();

    Mode mode() const { return m_mode; }
    /// The sentence shown (empty while loading).
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMode();

    Mode m_mode = Mode::empty;
    QString m_message;
    QString m_messageSymbol;
    QWidget *m_panel = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_text = nullptr;
    QWidget *m_spinner = nullptr;
};
