#pragma once

#include "protocol/support/TaskThreads.h"
#include "protocol/effects/VdlEffect.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The process-wide owner of every effect record. Records are kept until the process ends, so
// the pointers that lists, pages, pools and loader threads hold never dangle. Lists
// (VdlEffectList) hold pointers into it and share its one mutex.
class EffectRegistry
{
public:
    // Reads an effect's module (and its icon); true when the module was read.
    using Loader = std::function<bool (VdlEffect&)>;

    static EffectRegistry& instance();

    EffectRegistry (const EffectRegistry&) = delete;
    EffectRegistry& operator= (const EffectRegistry&) = delete;

    // Installs the loader that startLoading's threads run; without one a queued record fails.
    void setLoader (Loader loader);
    // Starts a tracked thread that takes a queued record (state 1 to 2) and loads it. Throws
    // std::system_error when the thread cannot be started.
    void startLoader (VdlEffect& effect);
    // Joins every loader thread started so far (at shutdown, before what the loader uses goes away).
    void waitForLoaders();

    // A copy of the registry's records, in creation order.
    std::vector<VdlEffect*> snapshot() const;
    size_t recordCount() const;
    int liveListCount() const { return liveLists.load(); }

    // A record outside the registry (no find returns it) that stands for an effect id no known
    // effect has, so that lists indexed by unit keep one entry per unit. One per id, kept.
    VdlEffect* placeholderFor (uint32_t id);

    // Drops every record's built picture (at shutdown, before the graphics go); a later
    // getImage builds it again. Call it on the message thread, where pictures are built.
    void releasePictures();

private:
    friend class VdlEffectList;

    EffectRegistry() = default;
    ~EffectRegistry();

    static void runLoader (VdlEffect& effect, const Loader& loader);

    mutable std::mutex lock; // guards records and every list's contents
    std::vector<std::unique_ptr<VdlEffect>> records;
    std::atomic<int> liveLists { 0 };

    std::mutex placeholderLock;
    std::map<uint32_t, std::unique_ptr<VdlEffect>> placeholders;

    std::mutex loaderLock;
    Loader loaderFunction;
    TaskThreads loaders;
};
