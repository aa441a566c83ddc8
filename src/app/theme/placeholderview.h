#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

/// What the review pane shows instead of a document: a spinning indicator while loading, or a
/// symbol and a sentence on a translucent rounded panel, centred, with a button below the
/// sentence when the message offers a way on.
class PlaceholderView : public QWidget {
    Q_OBJECT

public:
    enum class Mode { loading, message, empty };

    explicit PlaceholderView(QWidget *parent = nullptr);

    /// The loading indicator alone.
    void showLoading();
    /// The sentence with a symbol ("doc" unless given).
    void showMessage(const QString &text, const QString &symbol = QStringLiteral("doc"));
    /// The sentence with a button under it that emits actionTriggered().
    void showMessage(const QString &text, const QString &symbol, const QString &actionTitle);
    /// "Open a repository with branch changes" with the diff symbol.
    void showEmpty();

    Mode mode() const { return m_mode; }
    /// The sentence shown (empty while loading).
    QString text() const;
    /// The message's button (hidden without one).
    QPushButton *actionButton() const { return m_action; }

signals:
    void actionTriggered();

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
    QPushButton *m_action = nullptr;
    QString m_actionTitle;
    QWidget *m_spinner = nullptr;
};
