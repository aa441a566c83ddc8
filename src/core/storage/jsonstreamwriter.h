#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

/// One JSON document written as it is made, in exactly the form QJsonDocument::toJson(Indented)
/// gives — four spaces a level, `"key": value`, UTF-8, a line feed at the end — except that U+FEFF
/// is escaped, which Qt's reader would otherwise drop from the start of a string. A review's
/// document is hundreds of megabytes as QJsonValues; written this way it never exists at all.
/// Keys go out in the order they are given: Qt's writer sorts them, so a caller that keeps its
/// form gives them sorted. Not thread-safe; one writer per document.
class JsonStreamWriter {
public:
    /// Takes the next piece of text; false when it could not, after which the writer drops the rest.
    using Sink = std::function<bool(QByteArrayView)>;

    explicit JsonStreamWriter(Sink sink);
    /// Hands what is still buffered to the sink.
    ~JsonStreamWriter();
    JsonStreamWriter(const JsonStreamWriter &) = delete;
    JsonStreamWriter &operator=(const JsonStreamWriter &) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The key of the next value, in an object.
    void key(QLatin1String name);
    void key(QStringView name);
    template <qsizetype size> void key(const char (&name)[size]) { key(QLatin1String(name, size - 1)); }

    void string(QStringView text);
    void number(qint64 value);
    void boolean(bool value);
    void null();
    /// A whole value (objects with their keys sorted), as Qt would write it.
    void value(const QJsonValue &value);

    /// Hands the buffered text to the sink; false when the sink has failed.
    bool flush();

private:
    struct Level {
        bool isObject = false;
        bool hasElements = false;
    };

    static constexpr qsizetype bufferSize = 64 * 1024;

    // Room for `size` more bytes at the end of the buffer (size at most half of it), flushing first
    // when needed; the bytes are committed by advancing m_used. Inline: a review's JSON is tens of
    // millions of these small writes.
    char *room(qsizetype size)
    {
        Q_ASSERT(size <= bufferSize / 2);
        if (m_used + size > bufferSize)
            flush();
        return m_buffer.get() + m_used;
    }
    void append(const char *bytes, qsizetype size)
    {
        if (size > bufferSize / 2) {
            appendLarge(bytes, size);
            return;
        }
        std::memcpy(room(size), bytes, size_t(size));
        m_used += size;
    }
    void append(char byte)
    {
        *room(1) = byte;
        ++m_used;
    }
    void appendLarge(const char *bytes, qsizetype size);
    void indent(qsizetype level);
    // Separator and indentation before a value, or nothing right after its key.
    void beforeValue();
    void quoted(QStringView text);
    void begin(bool isObject);
    void end(bool isObject);

    Sink m_sink;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    bool m_failed = false;
    bool m_afterKey = false;
    std::vector<Level> m_levels;
};
