#include "support/FreshEffectRecords.h"

#include "protocol/effects/EffectRegistry.h"

#include <string>

namespace strumwell::test
{
void FreshEffectRecords::OnTestStart (const ::testing::TestInfo&)
{
    auto& registry = EffectRegistry::instance();
    if (registry.liveListCount() != 0)
        return;
    registry.waitForLoaders(); // nothing writes into a record while it is retired
    uint32_t n = 0;
    for (auto* record : registry.snapshot())
    {
        // A name no module has and an id in a category no device uses.
        record->fileName = "retired-" + std::to_string (n) + ".none";
        record->id = 0xEE000000u | (n & 0xFFFFFFu);
        record->listedId = 0;
        ++n;
    }
}

void FreshEffectRecords::install()
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshEffectRecords());
}
} // namespace strumwell::test
