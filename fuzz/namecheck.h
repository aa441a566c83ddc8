#pragma once

// The contract every parser of git's name lists keeps for each name it returns.

#include "foundation/text.h"
#include "fuzzcheck.h"

namespace FuzzCheck {

/// The name is made of whole characters (no surrogate half, so no character cut in two) and
/// spells back to bytes that are a stretch of the parsed output.
inline void checkName(const QByteArray &output, const QString &name)
{
    FUZZ_CHECK(QStringView(name).isValidUtf16());
    const QByteArray bytes = Text::encodeName(name);
    FUZZ_CHECK(Text::decodeName(bytes) == name);
    FUZZ_CHECK(!bytes.isEmpty() && output.contains(bytes));
}

} // namespace FuzzCheck
