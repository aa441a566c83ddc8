#pragma once

// What the fuzz targets share: a contract check that names the broken promise before libFuzzer
// keeps the input, and the ways the targets cut one input into several.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace FuzzCheck {

[[noreturn]] inline void fail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "\ncontract broken at %s:%d: %s%s%s\n", file, line, condition,
                 detail.isEmpty() ? "" : " — ", qPrintable(detail));
    std::abort();
}

/// A deterministic sequence of numbers drawn from the input itself, so that a saved input
/// reproduces the same chunks when it is run again.
class Chunks {
public:
    explicit Chunks(QByteArrayView input, quint64 salt = 0)
        : m_state(qHash(input, size_t(salt)) | 1)
    {
    }

    quint64 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

    /// The bytes cut into pieces of 1 to maxPiece bytes.
    QList<QByteArrayView> split(QByteArrayView bytes, qsizetype maxPiece)
    {
        QList<QByteArrayView> pieces;
        qsizetype at = 0;
        while (at < bytes.size()) {
            const qsizetype length =
                std::min<qsizetype>(1 + qsizetype(next() % quint64(maxPiece)), bytes.size() - at);
            pieces.append(bytes.sliced(at, length));
            at += length;
        }
        return pieces;
    }

private:
    quint64 m_state;
};

/// The input as UTF-16 code units, two bytes each (lone surrogates included), for parsers that
/// take any QString, not only text decoded from UTF-8.
inline QString unitsOf(QByteArrayView bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

} // namespace FuzzCheck

/// Stops the run when the condition does not hold; the optional second argument says more.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::FuzzCheck::fail(#condition, __FILE__, __LINE__, QString(__VA_ARGS__));                         \
    } while (false)
