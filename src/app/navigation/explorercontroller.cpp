/*
 * Keeps a stack of opened files and shows the top one, reading it in the background and again
 * whenever the watcher reports a change. Opening or going back takes the path load, finishLoad; a
 * change on disk takes reload, finishReload, which also works out where the reader's lines went.
 * Both paths share a generation counter: each read notes its number, and its result counts only
 * while that number is current. Setters signal only real changes, and the state is stored before
 * its signal goes out, so listeners can read it back at once.
 */
#include "explorercontroller.h"

#include "background/backgroundtask.h"
#include "documents/lineplace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

// Focused lines are shown with a little context above them.
int scrollLine(const RowRange &focus)
{
    return std::max(focus.first - 3, 1);
}

// The load's text field has two meanings: the file's content for text, the reason for an
// unreadable file.
ExplorerController::State stateFor(const FileSystem::FileLoad &load)
{
    using Kind = FileSystem::FileLoad::Kind;
    using State = ExplorerController::State;
    switch (load.kind) {
    case Kind::text:
        return State::makeText(load.text);
    case Kind::tooLarge:
        return State::message(
            QStringLiteral("File is too large to preview (%1).")
                .arg(QLocale().formattedDataSize(load.bytes, 1, QLocale::DataSizeSIFormat)));
    case Kind::unreadable:
        return State::message(QStringLiteral("Can’t read file: %1").arg(load.text));
    case Kind::binary:
        return State::message(QStringLiteral("Binary file — not shown."));
    case Kind::isDirectory:
        return State::message(QStringLiteral("That reference points at a folder."));
    }
    return State::empty();
}

// The file and its folder: an editor that saves by writing a new file and renaming it over the
// old one touches only the folder. A link's target and its folder too, when they lie elsewhere.
RepositoryWatcher::Targets watchTargets(const QString &url)
{
    RepositoryWatcher::Targets targets;
    const QString file = QDir::cleanPath(url);
    const QString target = FileSystem::standardizedResolvedPath(file);
    // Without a link both paths are normally the same and the checks keep one of each. A link
    // /a/x.ts to /b/y.ts gives two files and the folders /a and /b.
    for (const QString &path : {file, target}) {
        if (!targets.files.contains(path))
            targets.files.append(path);
        const QString folder = QFileInfo(path).path();
        if (!targets.directories.contains(folder))
            targets.directories.append(folder);
    }
    return targets;
}

} // namespace

ExplorerController::ExplorerController(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &RepositoryWatcher::changed, this, &ExplorerController::reload);
    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(statusClearInterval);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { setStatus(std::nullopt); });
}

void ExplorerController::setReferencesDropdown(const std::optional<SymbolReferencesPresentation> &dropdown)
{
    if (m_referencesDropdown == dropdown)
        return;
    m_referencesDropdown = dropdown;
    emit referencesDropdownChanged();
}

void ExplorerController::open(const QString &url, const QString &displayPath, std::optional<RowRange> focus)
{
    m_statusTimer.stop();
    setStatus(std::nullopt);
    setReferencesDropdown(std::nullopt);

    if (!m_stack.isEmpty() && QDir::cleanPath(m_stack.last().url) == QDir::cleanPath(url)) {
        const FileEntry top = m_stack.last();
        m_stack.last() = FileEntry{QUuid::createUuid(), top.url, top.displayPath, focus, std::nullopt};
        emit stackChanged();
        if (focus)
            requestScroll(scrollLine(*focus));
        return;
    }

    // Noted before the append, while the last entry is still the file being left; goBack hands
    // this line to load.
    if (!m_stack.isEmpty())
        m_stack.last().savedTopLine = m_currentTopLine;
    m_stack.append(FileEntry{QUuid::createUuid(), url, displayPath, focus, std::nullopt});
    emit stackChanged();
    load(url, focus, std::nullopt);
}

void ExplorerController::goBack()
{
    // The bottom entry cannot be popped, so the panel keeps a file until reset.
    if (m_stack.size() < 2)
        return;
    setReferencesDropdown(std::nullopt);
    m_stack.removeLast();
    emit stackChanged();
    const FileEntry &top = m_stack.last();
    load(top.url, top.focusLineRange, top.savedTopLine);
}

void ExplorerController::reset()
{
    // Turns away the result of a read still running, which would otherwise fill the emptied panel.
    ++m_loadGeneration;
    m_watcher.stop();
    m_lastText.reset();
    m_textEdit.reset();
    m_followedTopLine.reset();
    m_statusTimer.stop();
    if (!m_stack.isEmpty()) {
        m_stack.clear();
        emit stackChanged();
    }
    setState(State::empty());
    setStatus(std::nullopt);
    setReferencesDropdown(std::nullopt);
}

void ExplorerController::showStatus(const QString &text, bool autoClears)
{
    // A clear still pending from an earlier status would otherwise remove this one too early.
    m_statusTimer.stop();
    setStatus(text);
    if (autoClears)
        m_statusTimer.start();
}

void ExplorerController::clearStatus()
{
    m_statusTimer.stop();
    setStatus(std::nullopt);
}

void ExplorerController::recheck()
{
    // A load under way reads what is there now anyway.
    if (!m_stack.isEmpty() && m_state.kind != State::Kind::loading)
        m_watcher.recheck();
}

QString ExplorerController::panelTitle() const
{
    if (m_stack.isEmpty())
        return QStringLiteral("Explorer");
    const QStringList components = m_stack.last().displayPath.split(u'/', Qt::SkipEmptyParts);
    // The path src/nav/a.ts gives a.ts; a path of slashes alone has no components and is shown as
    // it is.
    return components.isEmpty() ? m_stack.last().displayPath : components.last();
}

std::optional<ExplorerController::FileEntry> ExplorerController::currentFileEntry() const
{
    if (m_stack.isEmpty())
        return std::nullopt;
    return m_stack.last();
}

void ExplorerController::load(const QString &url, std::optional<RowRange> focus,
                              std::optional<int> restoreLine)
{
    setState(State::loading());
    const quint64 generation = ++m_loadGeneration;
    // Kept so that reload can repeat this load with the same scroll target if the file changes
    // during the read.
    m_loadFocus = focus;
    m_loadRestoreLine = restoreLine;
    // Dropped with the old content, so that a later reload does not describe this file as an edit
    // of another one.
    m_lastText.reset();
    // Watched from before the read, so that a change while it reads is not missed.
    m_watcher.watch(watchTargets(url));
    runInBackground(
        this, [url] { return FileSystem::loadForDisplay(url, FileSystem::maxFileSize); },
        [generation, focus, restoreLine](ExplorerController *self, const FileSystem::FileLoad &result) {
            // Another open, goBack, reload or reset since then has raised the counter, and this
            // result is stale.
            if (self->m_loadGeneration == generation)
                self->finishLoad(result, focus, restoreLine);
        });
}

void ExplorerController::finishLoad(const FileSystem::FileLoad &result, std::optional<RowRange> focus,
                                    std::optional<int> restoreLine)
{
    // Cleared before the state is set: listeners of stateChanged must not take freshly loaded text
    // for an edit of the previous one.
    m_textEdit.reset();
    m_followedTopLine.reset();
    setState(stateFor(result));
    if (result.kind != FileSystem::FileLoad::Kind::text)
        return;
    // The line where the reader left the file wins over the focus it was first opened with.
    if (restoreLine)
        requestScroll(*restoreLine);
    else if (focus)
        requestScroll(scrollLine(*focus));
}

void ExplorerController::reload()
{
    if (m_stack.isEmpty())
        return;
    const QString url = m_stack.last().url;
    if (m_state.kind == State::Kind::loading) {
        // The load under way may have read the file before it changed: it starts again.
        load(url, m_loadFocus, m_loadRestoreLine);
        return;
    }
    const quint64 generation = ++m_loadGeneration;
    // The worker gets copies of all it needs, since the controller's fields may change on the main
    // thread while it compares.
    const std::optional<QString> shown = m_lastText;
    const int topLine = m_currentTopLine;
    const std::optional<RowRange> focus = m_stack.last().focusLineRange;
    runInBackground(
        this,
        [url, shown, topLine, focus] {
            Reload reload{stateFor(FileSystem::loadForDisplay(url, FileSystem::maxFileSize)), {}, {}, focus};
            // Where the rows went is worked out here too: comparing two long texts takes a while.
            if (shown && reload.state.kind == State::Kind::text) {
                reload.edit = RowEdit::between(*shown, reload.state.text);
                // Two lines are followed in one pass: the top line and the start of the focus.
                // Without a focus the top line fills the second place, and that answer goes
                // unused.
                const QList<std::optional<int>> places = LinePlace::follow(
                    *shown, reload.state.text, reload.edit, {topLine, focus ? focus->first : topLine});
                reload.topLine = places.at(0);
                // The focus moves as a block with its first line: 10 to 14 becomes 13 to 17 when
                // three lines were added above. If that line cannot be followed, the focus keeps
                // its old numbers.
                if (focus && places.at(1))
                    reload.focus = RowRange{*places.at(1), *places.at(1) + focus->last - focus->first};
            }
            return reload;
        },
        [generation](ExplorerController *self, const Reload &reload) {
            if (self->m_loadGeneration == generation)
                self->finishReload(reload);
        });
}

void ExplorerController::finishReload(const Reload &reload)
{
    if (reload.state == m_state)
        return; // touched, or saved unchanged
    // The stack cannot be empty here: only reset empties it, and that also makes this result
    // stale.
    FileEntry &top = m_stack.last();
    const bool focusMoves = reload.focus != top.focusLineRange;
    top.focusLineRange = reload.focus;
    // One change for the view: the new text, with the focus already on its code.
    const bool isText = reload.state.kind == State::Kind::text;
    // Edit and followed line describe text only; when a message replaces the text, both are
    // cleared.
    m_textEdit = isText ? reload.edit : std::nullopt;
    m_followedTopLine = isText ? reload.topLine : std::nullopt;
    m_state = reload.state;
    // A message leaves the last text alone, so the next readable version is compared with what the
    // reader last saw.
    if (isText)
        m_lastText = reload.state.text;
    // Sent after all fields are in place, so a listener that reads the state on stackChanged
    // already finds the new text.
    if (focusMoves)
        emit stackChanged();
    emit stateChanged();
}

void ExplorerController::setState(const State &state)
{
    if (state.kind == State::Kind::text)
        m_lastText = state.text;
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void ExplorerController::setStatus(const std::optional<QString> &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ExplorerController::requestScroll(int line)
{
    // Signalled without comparing to the previous request, so asking for the same line again
    // scrolls back to it after the reader has moved away.
    m_scrollRequest = CodeScrollRequest::make(line);
    emit scrollRequestChanged();
}
