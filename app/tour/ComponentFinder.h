#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Finds components the tour acts on: children by component ID at any depth, and the content of
// the modal dialog on top.
namespace ComponentFinder
{
juce::Component* findById (juce::Component& root, const juce::String& componentId);

template <typename Type>
Type* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

template <typename Type>
Type* findAll (juce::Component& root, juce::Array<Type*>& out)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            out.add (found);
        findAll<Type> (*child, out);
    }
    return out.isEmpty() ? nullptr : out.getFirst();
}

// The first component of the type inside any modal component, topmost first.
template <typename Type>
Type* findInModal()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* modal = manager->getModalComponent (i))
        {
            if (auto* found = dynamic_cast<Type*> (modal))
                return found;
            if (auto* found = findChild<Type> (*modal))
                return found;
        }
    return nullptr;
}
} // namespace ComponentFinder
