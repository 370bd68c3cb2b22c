#pragma once

#include "protocol/effects/VdlEffect.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// An ordered list of records of the effect registry; it owns nothing. Its contents are read
// and changed under the registry's mutex, so several threads may use one list: iterate a
// snapshot(), never the list itself.
class VdlEffectList
{
public:
    VdlEffectList();
    VdlEffectList (const VdlEffectList& other);
    VdlEffectList& operator= (const VdlEffectList& other);
    ~VdlEffectList();

    // The first registry record that matches the file's base name (case matters, extension
    // ignored) and, unless version is 0, the version; a new record when none does. Either way
    // the record is in this list afterwards.
    VdlEffect* findOrCreate (const std::string& fileName, uint64_t version, bool* created = nullptr);
    // As findOrCreate; when the record has not begun loading, `fill` writes its fields and the
    // record is queued (state 0 to 1), both under the registry's lock: one caller fills a record,
    // and nobody writes it once it is queued. `queued` tells whether this call queued it; the
    // caller then starts its loader (EffectRegistry::startLoader).
    VdlEffect* findOrCreateQueued (const std::string& fileName, uint64_t version,
                                   const std::function<void (VdlEffect&)>& fill, bool& queued);
    // A matching record of this list, else of the registry (then added to this list), else null.
    VdlEffect* findByFile (const std::string& fileName, uint64_t version);
    // A record of this list with the id (and version unless 0), else of the registry (added to
    // this list only when addFromRegistry), else null.
    VdlEffect* find (uint32_t id, uint64_t version, bool addFromRegistry);
    // The first record of this list with the id, or null.
    VdlEffect* findById (uint32_t id) const;

    std::vector<VdlEffect*> snapshot() const;
    size_t size() const;
    bool empty() const { return size() == 0; }
    VdlEffect* at (size_t index) const; // null when out of range
    bool contains (const VdlEffect* effect) const;
    void add (VdlEffect* effect);            // appends unless already present
    bool remove (const VdlEffect* effect);   // the first occurrence
    void clear();

private:
    static std::mutex& registryMutex();

    std::vector<VdlEffect*> effects;
};
