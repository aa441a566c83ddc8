#include "catfilebatchreader.h"

#include <QList>

#include <algorithm>

CatFileBatchReader::CatFileBatchReader(Receiver receiver, qint64 maxContentSize)
    : m_receiver(std::move(receiver))
    , m_maxContentSize(maxContentSize)
{
}

void CatFileBatchReader::feed(const char *data, qsizetype size)
{
    m_pending.append(data, size);
    qsizetype offset = 0;
    for (;;) {
        if (m_contentLeft < 0) {
            const qsizetype newline = m_pending.indexOf('\n', offset);
            if (newline < 0)
                break;
            m_current = Object{};
            m_current.header = m_pending.mid(offset, newline - offset);
            offset = newline + 1;
            // The size is the last field whatever the format; a name that is missing ends in a word.
            const QList<QByteArray> fields = m_current.header.split(' ');
            bool ok = false;
            const qint64 objectSize = fields.size() >= 2 ? fields.last().toLongLong(&ok) : -1;
            // A size no content could follow (the newline after it would not be countable) is
            // as malformed as none.
            if (!ok || objectSize < 0 || objectSize == std::numeric_limits<qint64>::max()) {
                m_receiver(std::move(m_current)); // no content follows
                continue;
            }
            m_current.type = fields.at(fields.size() - 2);
            m_current.size = objectSize;
            if (objectSize <= m_maxContentSize)
                m_current.content.emplace();
            m_contentLeft = objectSize + 1;
            continue;
        }
        const qsizetype take = qsizetype(std::min<qint64>(m_contentLeft, m_pending.size() - offset));
        if (take == 0)
            break;
        if (m_current.content)
            m_current.content->append(m_pending.constData() + offset, take);
        offset += take;
        m_contentLeft -= take;
        if (m_contentLeft == 0) {
            m_contentLeft = -1;
            if (m_current.content)
                m_current.content->chop(1); // the newline after the content
            m_receiver(std::move(m_current));
        }
    }
    m_pending.remove(0, offset);
}
