/*
 * Owns the effect records and runs their loads in the background. startLoader queues runLoader
 * with the function given to setLoader, and runLoader takes a record from loadQueued through
 * loading to loaded or loadFailed. The records, the placeholders and the loader function each have
 * their own lock.
 */
#include "protocol/effects/EffectRegistry.h"

#include "protocol/support/DebugLog.h"

EffectRegistry& EffectRegistry::instance()
{
    static EffectRegistry registry;
    return registry;
}

EffectRegistry::~EffectRegistry()
{
    // The records go only after the last loader that writes into them has finished.
    waitForLoaders();
}

void EffectRegistry::setLoader (Loader loader)
{
    std::lock_guard<std::mutex> guard (loaderLock);
    loaderFunction = std::move (loader);
}

void EffectRegistry::runLoader (VdlEffect& effect, const Loader& loader)
{
    // Only one start can move the state from loadQueued to loading, so a record started twice
    // loads once.
    int expected = VdlEffect::loadQueued;
    if (! effect.loadState.compare_exchange_strong (expected, VdlEffect::loading))
        return; // another start took it, or it is no longer queued

    bool ok = false;
    try
    {
        ok = loader != nullptr && loader (effect);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR loading effect %s : %s\n", effect.fileName.c_str(), e.what());
    }
    catch (...)
    {
        debugLog ("ERROR loading effect %s\n", effect.fileName.c_str());
    }
    // Set last, so a record does not show as loaded while its loader still writes to it. A null
    // loader or an exception ends as loadFailed.
    effect.loadState = ok ? VdlEffect::loaded : VdlEffect::loadFailed;
}

void EffectRegistry::startLoader (VdlEffect& effect)
{
    // Copied so that a later setLoader does not affect this load and the lock is not held while it
    // runs.
    Loader loader;
    {
        std::lock_guard<std::mutex> guard (loaderLock);
        loader = loaderFunction;
    }
    loaders.start ([&effect, loader] { runLoader (effect, loader); });
}

void EffectRegistry::waitForLoaders()
{
    loaders.joinAll(); // also joins loads that running loaders started
}

// Callers can walk the copy without the lock; the registry still owns the records.
std::vector<VdlEffect*> EffectRegistry::snapshot() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<VdlEffect*> copy;
    copy.reserve (records.size());
    for (const auto& record : records)
        copy.push_back (record.get());
    return copy;
}

size_t EffectRegistry::recordCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return records.size();
}

// The first request for an id creates its placeholder, and later ones get the same object.
VdlEffect* EffectRegistry::placeholderFor (uint32_t id)
{
    std::lock_guard<std::mutex> guard (placeholderLock);
    auto& slot = placeholders[id];
    if (slot == nullptr)
    {
        slot = std::make_unique<VdlEffect>();
        slot->id = id;
        slot->loadState = VdlEffect::loadFailed; // nothing to load
    }
    return slot.get();
}

void EffectRegistry::releasePictures()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto& record : records)
            record->icon.image.reset();
    }
    // Taken after the record lock is released, so the two are never held together here.
    std::lock_guard<std::mutex> guard (placeholderLock);
    for (auto& [id, placeholder] : placeholders)
        placeholder->icon.image.reset();
}
