/*
 * Runs highlight requests one after another and builds the batch call on that same loop.
 * highlightAll wraps its list in a local stream that hands the texts out from longest to shortest
 * and files each result under its request's original position. Since it goes through the virtual
 * highlightStream, a subclass that spreads streams over workers speeds up batches too.
 */
#include "highlighting/syntaxhighlighter.h"

#include "highlighting/nodesyntaxhighlighter.h"

#include <algorithm>
#include <numeric>

void SyntaxHighlighter::highlightStream(Stream &stream)
{
    qsizetype index = 0;
    while (stream.isWanted()) {
        std::optional<Request> request = stream.next();
        // Nothing is outstanding here, so no later result could bring more requests: an empty
        // answer ends the stream.
        if (!request)
            return;
        stream.whileWaiting();
        stream.take(index++, highlight(request->text, request->language));
    }
}

QList<std::optional<StyledText>> SyntaxHighlighter::highlightAll(const QList<Request> &requests)
{
    // Largest first, so that the last requests are small and parallel workers finish together.
    class Batch : public Stream {
    public:
        explicit Batch(const QList<Request> &requests)
            : m_requests(requests)
            , m_order(requests.size())
            , m_results(requests.size())
        {
            std::iota(m_order.begin(), m_order.end(), 0);
            // Texts of 5, 90 and 40 characters give the order 1, 2, 0; equal lengths keep their
            // request order.
            std::stable_sort(m_order.begin(), m_order.end(), [&](qsizetype a, qsizetype b) {
                return requests.at(a).text.size() > requests.at(b).text.size();
            });
            // One text is not worth spreading.
            for (const Request &request : requests)
                m_characters += requests.size() > 1 ? request.text.size() : 0;
        }
        std::optional<Request> next() override
        {
            if (m_handedOut == m_order.size())
                return std::nullopt;
            return m_requests.at(m_order.at(m_handedOut++));
        }
        void take(qsizetype index, std::optional<StyledText> result) override
        {
            // The index counts hand-outs, not requests: with the order 1, 2, 0, result 0 belongs
            // in slot 1.
            m_results[m_order.at(index)] = std::move(result);
        }
        qsizetype expectedCharacters() const override { return m_characters; }
        // Moves the list out, so it can be called only once, after the stream has ended.
        QList<std::optional<StyledText>> results() { return std::move(m_results); }

    private:
        const QList<Request> &m_requests;
        QList<qsizetype> m_order;
        QList<std::optional<StyledText>> m_results;
        qsizetype m_handedOut = 0;
        qsizetype m_characters = 0;
    };
    Batch batch(requests);
    highlightStream(batch);
    return batch.results();
}

std::unique_ptr<SyntaxHighlighter> SyntaxHighlighter::create()
{
    // A worker that does not start now may start later: a review's styling keeps trying.
    NodeSyntaxHighlighter::Options options;
    options.startsWithoutWorker = true;
    return NodeSyntaxHighlighter::create(options);
}
