#pragma once

#include <QByteArray>
#include <QList>

/// Reassembles the language service's "Content-Length" framed replies from arbitrary chunks.
class TSServerMessageBuffer {
public:
    /// Adds received bytes; returns the message bodies completed by them, in arrival order.
    QList<QByteArray> append(const QByteArray &bytes);

    /// Bytes received but not yet consumed.
    const QByteArray &data() const { return m_data; }

    bool operator==(const TSServerMessageBuffer &) const = default;

private:
    QByteArray m_data;
};
