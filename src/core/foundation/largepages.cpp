/*
 * Asks Linux for huge pages inside a buffer, which reservedText() does before any text is written.
 */
#include "foundation/largepages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargePages {

void advise(const void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!data || bytes < minimumBytes)
        return;
    constexpr std::uintptr_t pageSize = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounding the start up and the end down keeps the advice off memory outside the buffer: one
    // from 3 MiB to 9 MiB gives 4 to 8.
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (begin + bytes) & ~(pageSize - 1);
    // Advice only: where it fails, the buffer keeps the ordinary pages.
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

QString reservedText(qsizetype capacity)
{
    QString text;
    text.reserve(capacity);
    advise(text.constData(), std::size_t(text.capacity()) * sizeof(QChar));
    return text;
}

} // namespace LargePages
