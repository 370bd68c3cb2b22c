/*
 * Keeps the command manager in a function-local static that getApplicationCommandManager fills on
 * demand.
 */
#include "app/shell/AppCommand.h"

namespace
{
std::unique_ptr<juce::ApplicationCommandManager>& holder()
{
    static std::unique_ptr<juce::ApplicationCommandManager> manager;
    return manager;
}
} // namespace

juce::ApplicationCommandManager& getApplicationCommandManager()
{
    auto& manager = holder();
    if (manager == nullptr)
        manager = std::make_unique<juce::ApplicationCommandManager>();
    return *manager;
}

void destroyApplicationCommandManager()
{
    // References handed out earlier dangle after this; a later get creates a fresh manager without
    // the registered commands.
    holder().reset();
}
