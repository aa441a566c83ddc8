// View-state files of any content, and states of any content. The store promises that a file it
// reads saves again and loads back equal, that saving is stable, and that any state it can encode
// loads back equal.
#include "fuzzcheck.h"
#include "settings/changesetviewstate.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Goes from state to JSON, back to a state and to JSON again. A state that cannot be encoded is
// passed over without a failure.
void checkRoundTrip(const ChangeSetViewState &state)
{
    const std::optional<QByteArray> saved = state.toJson();
    if (!saved)
        return;
    const std::optional<ChangeSetViewState> loaded = ChangeSetViewState::fromJson(*saved);
    FUZZ_CHECK(loaded, QString::fromUtf8(*saved));
    FUZZ_CHECK(*loaded == state, QString::fromUtf8(*saved) + QStringLiteral("\nloaded as\n")
                                     + QString::fromUtf8(loaded->toJson().value_or("(not encodable)")));
    // Compares the bytes, not the states, so the same state must always be written in the same
    // order and form.
    FUZZ_CHECK(loaded->toJson() == saved);
}

// Invalid UTF-8 becomes replacement characters in the first form, so the second is needed to reach
// other sequences of code units.
QString anyText(FuzzedDataProvider &provider)
{
    const std::string bytes = provider.ConsumeRandomLengthString(48);
    return provider.ConsumeBool() ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                  : FuzzCheck::unitsOf(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<ChangeSetViewState> loaded = ChangeSetViewState::fromJson(file)) {
        // Tested here because checkRoundTrip returns quietly when a state has no encoding.
        FUZZ_CHECK(loaded->toJson(), QStringLiteral("a loaded state cannot be saved"));
        checkRoundTrip(*loaded);
    }

    // Reads the same bytes a second time, now as choices for building a state. Once they run out
    // the provider gives zeros and empty strings, so empty input checks a default state.
    FuzzedDataProvider provider(data, size);
    ChangeSetViewState state;
    const int paths = provider.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < paths; ++i)
        state.collapsedPaths.append(anyText(provider));
    if (provider.ConsumeBool())
        state.anchorPath = anyText(provider);
    // Drawn apart from the path, so an offset without a path and negative offsets occur too.
    if (provider.ConsumeBool())
        state.anchorLineOffset = provider.ConsumeIntegral<qint64>();
    const int fingerprints = provider.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < fingerprints; ++i)
        state.reviewedFingerprints.insert(anyText(provider), anyText(provider));
    checkRoundTrip(state);
    return 0;
}
