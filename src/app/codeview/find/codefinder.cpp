#include "codeview/find/codefinder.h"

#include "background/backgroundtask.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/codeviewporttracker.h"
#include "highlighting/codetints.h"
#include "theme/contrast.h"
#include "theme/palette.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>

namespace {

// One worker for every finder: a search superseded by a newer one stops at its next check, so
// a burst of keys costs one search rather than a core per key.
// It goes with the application, which waits for its last (cancelled) search. Main thread only.
QThreadPool *searchPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

int wrapped(qint64 value, int count)
{
    const qint64 rest = value % count;
    return int(rest < 0 ? rest + count : rest);
}

// The same text, not just equal characters: the finder holds the text it searched, so a new
// one cannot share its storage.
bool sameTexts(const QList<QString> &a, const QList<QString> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).constData() != b.at(i).constData() || a.at(i).size() != b.at(i).size())
            return false;
    }
    return true;
}

} // namespace

CodeFinder::CodeFinder(CodeTextView *view)
    : QObject(view)
    , m_view(view)
    , m_views{view}
{
}

CodeFinder::~CodeFinder()
{
    // A running search stops at its next check.
    ++*m_generation;
}

void CodeFinder::setViews(const QList<CodeTextView *> &views)
{
    QList<QPointer<CodeTextView>> guarded(views.cbegin(), views.cend());
    if (guarded == m_views)
        return;
    // Views no longer searched keep no matches; the next apply searches the new ones.
    for (const QPointer<CodeTextView> &view : std::as_const(m_searchedViews)) {
        if (view && !guarded.contains(view))
            view->textArea()->setHighlights({});
    }
    m_views = std::move(guarded);
}

void CodeFinder::apply(const std::optional<QString> &query, int activeIndex)
{
    QList<QString> texts;
    bool anyText = false;
    for (const QPointer<CodeTextView> &view : std::as_const(m_views)) {
        texts.append(view ? view->textArea()->text() : QString());
        anyText = anyText || !texts.constLast().isEmpty();
    }
    if (!query || query->isEmpty() || !anyText) {
        clear();
        return;
    }
    m_activeIndex = activeIndex;
    const bool newQuery = !m_query || m_query->compare(*query, Qt::CaseInsensitive) != 0;
    if (newQuery || m_searchedViews != m_views || !sameTexts(texts, m_texts)) {
        m_query = *query;
        m_searchedViews = m_views;
        m_texts = std::move(texts);
        start(newQuery ? Reason::fresh : Reason::again);
        return;
    }
    if (!m_pending)
        show();
}

void CodeFinder::clear()
{
    if (!m_query)
        return;
    ++*m_generation;
    m_pending.reset();
    clearHighlights();
    m_query.reset();
    m_texts.clear();
    m_searchedViews.clear();
    m_window = {};
    m_revealed.reset();
}

void CodeFinder::start(Reason reason)
{
    const quint64 generation = ++*m_generation;
    // A new query's indices count from its start match; a search of new texts puts the match the
    // reader is at there instead.
    m_pending = Pending{generation, reason, reason == Reason::fresh ? 0 : m_activeIndex};
    TextSearch::Place place;
    auto direction = TextSearch::Direction::forward;
    if (reason == Reason::fresh || reason == Reason::again) {
        // Rows line up across the views, which scroll together: the own view's top row is theirs.
        place.row = m_view ? m_view->textArea()->visibleRows().first : 1;
    } else {
        const int count = int(m_window.matches.size());
        const int first = m_window.first;
        if (reason == Reason::onward) {
            place = TextSearch::placeAfter(m_window.matches.at(wrapped(qint64(first) + count - 1, count)));
        } else {
            place = TextSearch::placeOf(m_window.matches.at(first));
            direction = TextSearch::Direction::backward;
        }
    }
    runInBackground(
        this,
        [texts = m_texts, query = *m_query, place, direction, current = m_generation, generation] {
            return TextSearch::search(texts, query, place, direction, maximumMatches,
                                      [&current, generation] { return current->load() != generation; });
        },
        [generation](CodeFinder *self, const std::optional<TextSearch::Window> &window) {
            if (window)
                self->accept(generation, *window);
        },
        searchPool());
}

void CodeFinder::accept(quint64 generation, const TextSearch::Window &window)
{
    if (!m_pending || m_pending->generation != generation)
        return;
    const Pending pending = *m_pending;
    m_pending.reset();
    m_window = window;
    // The index that asked stands at the first match in the new window's search order, or, for
    // a window searched backwards, at the last.
    m_windowStep =
        pending.reason == Reason::back ? pending.step - int(window.matches.size()) + 1 : pending.step;
    m_repaintDue = true;
    show();
    emit resultsReady(results());
}

FindResults CodeFinder::results() const
{
    const int count = int(m_window.matches.size());
    if (count == 0)
        return {};
    // Whole, the positions are those in the text; past the limit, those in the window.
    const qint64 start = m_window.isComplete ? qint64(m_window.first) - m_windowStep : -qint64(m_windowStep);
    return FindResults{count, wrapped(start, count), !m_window.isComplete};
}

int CodeFinder::windowIndex(int step) const
{
    const int count = int(m_window.matches.size());
    const qint64 fromFirst = qint64(step) - m_windowStep;
    if (!m_window.isComplete && (fromFirst < 0 || fromFirst >= count))
        return -1;
    return wrapped(m_window.first + fromFirst, count);
}

void CodeFinder::show()
{
    if (m_window.matches.isEmpty()) {
        clearHighlights();
        return;
    }
    const int index = windowIndex(m_activeIndex);
    if (index < 0) {
        start(qint64(m_activeIndex) >= qint64(m_windowStep) + m_window.matches.size() ? Reason::onward
                                                                                      : Reason::back);
        return;
    }
    if (m_repaintDue || index != m_paintedActive)
        paint(index);
    // Each step brings its match into view, even when it is the one in view already.
    const std::pair<QString, int> reveal{m_query->toLower(), m_activeIndex};
    if (reveal == m_revealed)
        return;
    m_revealed = reveal;
    const TextSearch::Match &match = m_window.matches.at(index);
    if (match.text < m_searchedViews.size()) {
        if (CodeTextView *view = m_searchedViews.at(match.text)) {
            std::optional<QRect> covered;
            if (m_obstruction && m_obstruction->isVisible()) {
                const QWidget *viewport = view->textArea()->viewport();
                covered = QRect(viewport->mapFromGlobal(m_obstruction->mapToGlobal(QPoint(0, 0))),
                                m_obstruction->size());
            }
            view->viewportTracker()->scrollToRange(match.start, match.start + match.length, covered);
        }
    }
}

CodeFinder::MatchColors CodeFinder::matchColors(Palette::Appearance appearance, bool active)
{
    MatchColors colors;
    colors.background = active ? Palette::color(Palette::Color::orange, appearance, 0.75)
                               // Fainter in the dark, where light text reads on it over any row.
                               : Palette::color(Palette::Color::yellow, appearance,
                                                appearance == Palette::Appearance::dark ? 0.28 : 0.4);
    QList<QColor> shown;
    for (const QColor &code : CodeTints::codeBackgrounds(appearance))
        shown.append(Contrast::composited(colors.background, code));
    const auto readsOnAll = [&](const QColor &text) {
        return std::all_of(shown.cbegin(), shown.cend(), [&](const QColor &background) {
            return Contrast::ratio(text, background) >= Contrast::minimumTextRatio;
        });
    };
    // The appearance's own text colour where it reads; a bright match in the dark needs the
    // light appearance's dark text instead, as no lighter colour reads on it.
    colors.text = Contrast::readable(Palette::color(Palette::Color::text, appearance), shown);
    if (!readsOnAll(colors.text)) {
        const QColor other =
            Contrast::readable(Palette::color(Palette::Color::text, appearance == Palette::Appearance::dark
                                                                        ? Palette::Appearance::light
                                                                        : Palette::Appearance::dark),
                               shown);
        if (readsOnAll(other))
            colors.text = other;
    }
    return colors;
}

void CodeFinder::repaint()
{
    if (m_painted)
        paint(m_paintedActive);
}

void CodeFinder::paint(int active)
{
    m_paintedActive = active;
    m_painted = true;
    m_repaintDue = false;
    if (!m_view)
        return;
    const Palette::Appearance appearance = Palette::appearance(m_view->textArea()->palette());
    const MatchColors match = matchColors(appearance, false);
    const MatchColors current = matchColors(appearance, true);
    QList<QList<CodeTextArea::Highlight>> highlights(m_searchedViews.size());
    for (int i = 0; i < m_window.matches.size(); ++i) {
        const TextSearch::Match &found = m_window.matches.at(i);
        if (found.text < highlights.size())
            highlights[found.text].append({found.start, found.start + found.length,
                                           i == active ? current.background : match.background,
                                           i == active ? current.text : match.text});
    }
    for (qsizetype i = 0; i < m_searchedViews.size(); ++i) {
        if (CodeTextView *view = m_searchedViews.at(i))
            view->textArea()->setHighlights(std::move(highlights[i]));
    }
}

void CodeFinder::clearHighlights()
{
    m_repaintDue = false;
    if (!m_painted)
        return;
    m_painted = false;
    m_paintedActive = -1;
    for (const QPointer<CodeTextView> &view : std::as_const(m_searchedViews)) {
        if (view)
            view->textArea()->setHighlights({});
    }
}

QList<std::pair<qsizetype, qsizetype>> CodeFinder::matches(const CodeTextView *view) const
{
    const CodeTextView *wanted = view ? view : m_view.data();
    qsizetype text = -1;
    for (qsizetype i = 0; i < m_searchedViews.size() && text < 0; ++i) {
        if (m_searchedViews.at(i).data() == wanted)
            text = i;
    }
    QList<std::pair<qsizetype, qsizetype>> result;
    for (const TextSearch::Match &match : m_window.matches) {
        if (match.text == text)
            result.append({match.start, match.length});
    }
    return result;
}
