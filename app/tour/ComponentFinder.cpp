/*
 * Searches a component tree depth first, so a match deep inside an earlier child wins over a later
 * sibling; the root itself is not tested.
 */
#include "app/tour/ComponentFinder.h"

namespace ComponentFinder
{
juce::Component* findById (juce::Component& root, const juce::String& componentId)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == componentId)
            return child;
        if (auto* found = findById (*child, componentId))
            return found;
    }
    return nullptr;
}
} // namespace ComponentFinder
