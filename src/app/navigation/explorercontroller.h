#pragma once

#include "background/repositorywatcher.h"
#include "codeview/codescrollrequest.h"
#include "documents/rowedit.h"
#include "documents/rowrange.h"
#include "navigation/filesystem.h"
#include "navigation/symbolreferencespresentation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>

/// The model of the explorer panel: a walk-back history of opened files, the loaded content of
/// the top one, scroll requests, a transient status line and the references dropdown over it.
/// The top file is watched: when it changes on disk its new content replaces the old, and the
/// rows that changed are told (`textEdit()`) so that the view can keep the reader's place.
/// Used on the main thread.
class ExplorerController : public QObject {
    Q_OBJECT

public:
    /// One opened file of the history.
    struct FileEntry {
        QUuid id; // fresh for every entry, renewed when refocused
        QString url;
        QString displayPath;
        std::optional<RowRange> focusLineRange; // highlighted and scrolled to
        std::optional<int> savedTopLine;        // first visible line when left, restored on going back

        bool operator==(const FileEntry &) const = default;
    };

    /// What the panel shows for the top file.
    struct State {
        enum class Kind { text, message, empty, loading };

        Kind kind = Kind::empty;
        QString text; // the file's text, or the message

        static State makeText(QString text) { return {Kind::text, std::move(text)}; }
        static State message(QString text) { return {Kind::message, std::move(text)}; }
        static State empty() { return {Kind::empty, {}}; }
        static State loading() { return {Kind::loading, {}}; }

        bool operator==(const State &) const = default;
    };

    /// Milliseconds after which an auto-clearing status disappears.
    static constexpr int statusClearInterval = 2800;

    explicit ExplorerController(QObject *parent = nullptr);

    const QList<FileEntry> &stack() const { return m_stack; }
    const State &state() const { return m_state; }
    const std::optional<CodeScrollRequest> &scrollRequest() const { return m_scrollRequest; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<SymbolReferencesPresentation> &referencesDropdown() const
    {
        return m_referencesDropdown;
    }
    /// Set by the host when a lookup made from the panel yields references; cleared when dismissed.
    void setReferencesDropdown(const std::optional<SymbolReferencesPresentation> &dropdown);
    /// The first visible line of the file view, as the view reports it.
    int currentTopLine() const { return m_currentTopLine; }
    void setCurrentTopLine(int line) { m_currentTopLine = line; }

    /// Shows a file, optionally focused on lines; the file already on top is refocused, not reloaded.
    void open(const QString &url, const QString &displayPath, std::optional<RowRange> focus = std::nullopt);
    /// Returns to the previous file, restoring where it was left.
    void goBack();
    /// Forgets the history, the content, the status and the dropdown.
    void reset();
    /// Sets the status line; with `autoClears` it disappears after the status interval.
    void showStatus(const QString &text, bool autoClears);
    /// Removes the status line and its pending clear.
    void clearStatus();
    /// Reads the top file again soon, as if it had changed (the panel came to the front: a change
    /// the system did not report is found too).
    void recheck();
    /// How the text of `state()` came from the text shown before it when the file changed on
    /// disk: the rows replaced. None when the text was loaded anew (another file, going back).
    const std::optional<RowEdit> &textEdit() const { return m_textEdit; }
    /// With `textEdit()`: where the line first in view before the change is now; none when it
    /// could not be followed (it changed itself).
    const std::optional<int> &followedTopLine() const { return m_followedTopLine; }

    /// The file name of the top entry, or "Explorer".
    QString panelTitle() const;
    /// The top entry of the history.
    std::optional<FileEntry> currentFileEntry() const;

    /// Replaces the 2.8 s status interval (tests).
    void setStatusClearInterval(int milliseconds) { m_statusTimer.setInterval(milliseconds); }
    /// The watcher of the top file (tests).
    RepositoryWatcher &fileWatcher() { return m_watcher; }

signals:
    void stackChanged();
    void stateChanged();
    void scrollRequestChanged();
    void statusChanged();
    void referencesDropdownChanged();

private:
    void load(const QString &url, std::optional<RowRange> focus, std::optional<int> restoreLine);
    void finishLoad(const FileSystem::FileLoad &result, std::optional<RowRange> focus,
                    std::optional<int> restoreLine);
    /// What a read after a change on disk found, and where the reader's lines went.
    struct Reload {
        State state;
        std::optional<RowEdit> edit;
        std::optional<int> topLine;
        std::optional<RowRange> focus;
    };
    void reload();
    void finishReload(const Reload &reload);
    void setState(const State &state);
    void setStatus(const std::optional<QString> &status);
    void requestScroll(int line);

    QList<FileEntry> m_stack;
    State m_state;
    std::optional<CodeScrollRequest> m_scrollRequest;
    std::optional<QString> m_status;
    std::optional<SymbolReferencesPresentation> m_referencesDropdown;
    int m_currentTopLine = 1;
    quint64 m_loadGeneration = 0; // a load whose generation is no longer current is dropped
    // What the load under way was asked for, to start it again when the file changes meanwhile.
    std::optional<RowRange> m_loadFocus;
    std::optional<int> m_loadRestoreLine;
    // The top file's latest text, kept while a message stands in for it (the file was away for a
    // moment): the text that comes back is told as an edit of it.
    std::optional<QString> m_lastText;
    std::optional<RowEdit> m_textEdit;
    std::optional<int> m_followedTopLine;
    RepositoryWatcher m_watcher;
    QTimer m_statusTimer;
};
