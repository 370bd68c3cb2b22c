/*
 * Keeps ordered lists of pointers to the registry's records and finds or creates records on their
 * behalf. Most lookups try the list itself before the registry, while findOrCreate() searches the
 * registry directly. All lists share the registry's mutex, which is not recursive: a method that
 * holds it may call the helpers in the unnamed namespace, but no other locking method. Removing an
 * entry or destroying a list leaves the records alone.
 */
#include "protocol/effects/VdlEffectList.h"

#include "protocol/effects/EffectRegistry.h"

#include <algorithm>

namespace
{
constexpr size_t reservedRecords = 500;

// Version 0 and an empty base name each match anything: "Lead.bin" with version 0 finds "Lead.VD2"
// of whatever version, and with both the first record searched matches.
bool matchesFile (const VdlEffect& effect, const std::string& baseName, uint64_t version)
{
    if (version != 0 && effect.version != version)
        return false;
    return baseName.empty() || effectBaseName (effect.fileName) == baseName;
}

// The id has no such wildcard: id 0 matches records whose id is still at its default.
bool matchesId (const VdlEffect& effect, uint32_t id, uint64_t version)
{
    return effect.id == id && (version == 0 || effect.version == version);
}

// The caller must hold the registry's mutex.
void addUnique (std::vector<VdlEffect*>& list, VdlEffect* effect)
{
    if (std::find (list.begin(), list.end(), effect) == list.end())
        list.push_back (effect);
}
} // namespace

std::mutex& VdlEffectList::registryMutex()
{
    return EffectRegistry::instance().lock;
}

VdlEffectList::VdlEffectList()
{
    auto& registry = EffectRegistry::instance();
    // This runs whenever the count rises from 0, so possibly more than once; reserve() does
    // nothing when the capacity is already there. The number is no limit, and growth moves only
    // the owning pointers, not the records.
    if (registry.liveLists.fetch_add (1) == 0)
    {
        std::lock_guard<std::mutex> guard (registry.lock);
        registry.records.reserve (reservedRecords);
    }
}

VdlEffectList::VdlEffectList (const VdlEffectList& other)
{
    auto& registry = EffectRegistry::instance();
    registry.liveLists.fetch_add (1);
    // The contents are copied in the body, not in an initialiser, because the lock must be held
    // first. It covers the other list as well.
    std::lock_guard<std::mutex> guard (registry.lock);
    effects = other.effects;
}

VdlEffectList& VdlEffectList::operator= (const VdlEffectList& other)
{
    if (this != &other)
    {
        std::lock_guard<std::mutex> guard (registryMutex());
        effects = other.effects;
    }
    return *this;
}

VdlEffectList::~VdlEffectList()
{
    // The records stay: pages, pools and loader threads may still point to them.
    EffectRegistry::instance().liveLists.fetch_sub (1);
}

VdlEffect* VdlEffectList::findOrCreate (const std::string& fileName, uint64_t version, bool* created)
{
    auto& registry = EffectRegistry::instance();
    // Search and creation share one lock, so two threads asking for the same file cannot both
    // create it.
    std::lock_guard<std::mutex> guard (registry.lock);
    if (created != nullptr)
        *created = false;

    const auto baseName = effectBaseName (fileName);
    for (const auto& record : registry.records)
    {
        if (matchesFile (*record, baseName, version))
        {
            addUnique (effects, record.get());
            return record.get();
        }
    }

    registry.records.push_back (std::make_unique<VdlEffect>());
    auto* record = registry.records.back().get();
    // A record made with version 0 keeps that until someone sets it; a request for version 7 would
    // not match it before then and would create a second record.
    record->version = version;
    record->fileName = fileName;
    effects.push_back (record);
    if (created != nullptr)
        *created = true;
    return record;
}

VdlEffect* VdlEffectList::findOrCreateQueued (const std::string& fileName, uint64_t version,
                                              const std::function<void (VdlEffect&)>& fill, bool& queued)
{
    // findOrCreate() takes the mutex itself, so it must return before the guard below. Another
    // thread may queue the record in between; the exchange on loadState decides who fills it.
    auto* record = findOrCreate (fileName, version);
    std::lock_guard<std::mutex> guard (registryMutex());
    // Queued first: no loader runs for it until the caller starts one, and no one else fills it.
    int expected = VdlEffect::loadNew;
    queued = record->loadState.compare_exchange_strong (expected, VdlEffect::loadQueued);
    // fill runs with the registry's mutex held, so it must not call list methods that lock, or it
    // would deadlock.
    if (queued)
        fill (*record);
    return record;
}

VdlEffect* VdlEffectList::findByFile (const std::string& fileName, uint64_t version)
{
    auto& registry = EffectRegistry::instance();
    std::lock_guard<std::mutex> guard (registry.lock);
    const auto baseName = effectBaseName (fileName);

    // The list goes first, so with version 0 its own record wins over an earlier registry record
    // of the same name.
    for (auto* effect : effects)
        if (matchesFile (*effect, baseName, version))
            return effect;

    for (const auto& record : registry.records)
    {
        if (matchesFile (*record, baseName, version))
        {
            addUnique (effects, record.get());
            return record.get();
        }
    }
    return nullptr;
}

VdlEffect* VdlEffectList::find (uint32_t id, uint64_t version, bool addFromRegistry)
{
    auto& registry = EffectRegistry::instance();
    std::lock_guard<std::mutex> guard (registry.lock);

    for (auto* effect : effects)
        if (matchesId (*effect, id, version))
            return effect;

    for (const auto& record : registry.records)
    {
        if (matchesId (*record, id, version))
        {
            // Without the flag, the caller may get a record that this list does not contain.
            if (addFromRegistry)
                addUnique (effects, record.get());
            return record.get();
        }
    }
    return nullptr;
}

VdlEffect* VdlEffectList::findById (uint32_t id) const
{
    std::lock_guard<std::mutex> guard (registryMutex());
    for (auto* effect : effects)
        if (effect->id == id)
            return effect;
    return nullptr;
}

std::vector<VdlEffect*> VdlEffectList::snapshot() const
{
    std::lock_guard<std::mutex> guard (registryMutex());
    return effects;
}

size_t VdlEffectList::size() const
{
    std::lock_guard<std::mutex> guard (registryMutex());
    return effects.size();
}

VdlEffect* VdlEffectList::at (size_t index) const
{
    std::lock_guard<std::mutex> guard (registryMutex());
    // Check and read share one lock, so a loop over size() and at() gets null, not a bad read,
    // when another thread shortens the list.
    return index < effects.size() ? effects[index] : nullptr;
}

bool VdlEffectList::contains (const VdlEffect* effect) const
{
    std::lock_guard<std::mutex> guard (registryMutex());
    return std::find (effects.begin(), effects.end(), effect) != effects.end();
}

void VdlEffectList::add (VdlEffect* effect)
{
    if (effect == nullptr)
        return;
    std::lock_guard<std::mutex> guard (registryMutex());
    addUnique (effects, effect);
}

bool VdlEffectList::remove (const VdlEffect* effect)
{
    std::lock_guard<std::mutex> guard (registryMutex());
    auto it = std::find (effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return false;
    // The order of the remaining entries is kept. Additions refuse duplicates, so no second entry
    // for the record is left behind.
    effects.erase (it);
    return true;
}

void VdlEffectList::clear()
{
    std::lock_guard<std::mutex> guard (registryMutex());
    effects.clear();
}
