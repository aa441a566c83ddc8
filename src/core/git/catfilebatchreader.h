#pragma once

#include <QByteArray>

#include <functional>
#include <limits>
#include <optional>

/// Reads the output of `git cat-file --batch` as it arrives, in pieces cut anywhere: per object a
/// header line whose last two fields are its type and size, then that many bytes of content and a
/// newline; "{name} missing" (or "ambiguous") for a name without one. Content over the size cap is
/// read past, not kept, so that a huge object costs no memory.
class CatFileBatchReader {
public:
    /// One answer of the batch, in the order the names were asked.
    struct Object {
        QByteArray header;                 // the line before the content, or the "missing" line
        QByteArray type;                   // empty when missing
        qint64 size = -1;                  // -1 when missing
        std::optional<QByteArray> content; // absent when missing or over the cap

        bool isMissing() const { return size < 0; }
    };
    using Receiver = std::function<void(Object &&object)>;

    /// `receiver` is called from feed() once per object, when its content is complete.
    explicit CatFileBatchReader(Receiver receiver,
                                qint64 maxContentSize = std::numeric_limits<qint64>::max());

    void feed(const char *data, qsizetype size);

private:
    Receiver m_receiver;
    qint64 m_maxContentSize;
    QByteArray m_pending;
    Object m_current;
    qint64 m_contentLeft = -1; // bytes of content and its newline still to come; -1 between objects
};
