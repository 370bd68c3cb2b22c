/*
 * Builds each pool's names once, on first use, as a function-local static, so the reference that
 * PoolStore keeps stays good until the program exits.
 */
#include "library/store/PoolTraits.h"

const PoolTraits& PoolTraits::patchPool()
{
    static const PoolTraits traits { "PoolRoot", "PatchGroup", "Patch", "Patches", "PatchPool.db", ".vptc",
                                     "New Patch Group ", "Patch", true };
    return traits;
}

const PoolTraits& PoolTraits::irPool()
{
    static const PoolTraits traits { "PoolRoot", "IRGroup", "IR", "ImpulseResponses", "IRPool.db", ".wav",
                                     "New IR Group ", "IR", false };
    return traits;
}
