#pragma once

#include <QList>
#include <QString>
#include <cstddef>

/// Large, densely written buffers (a review's column texts and per-row lists, tens of
/// megabytes) pay for every page the system hands them on first write. Where the system offers
/// it, asking for large pages before the first write turns thousands of such faults into a few;
/// on virtual machines a fault can cost several microseconds, which made copying a document's
/// texts cost more than building them. Elsewhere these calls do nothing.
namespace LargePages {

/// Buffers smaller than this keep the ordinary pages: hardly a whole large page lies inside them.
inline constexpr std::size_t minimumBytes = std::size_t(4) << 20;

/// Asks for large pages for the whole large pages inside [data, data + bytes); memory already
/// written keeps its pages.
void advise(const void *data, std::size_t bytes);

/// An empty text with room for `capacity` characters, advised as above before anything is
/// written to it.
QString reservedText(qsizetype capacity);

/// An empty list with room for `capacity` elements, advised as above.
template <typename T> QList<T> reservedList(qsizetype capacity)
{
    QList<T> list;
    list.reserve(capacity);
    advise(list.constData(), std::size_t(list.capacity()) * sizeof(T));
    return list;
}

} // namespace LargePages
