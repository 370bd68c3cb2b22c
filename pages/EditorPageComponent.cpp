#include "pages/EditorPageComponent.h"

EditorPageComponent::EditorPageComponent() : StandInPage ("Editor", true) {}

void EditorPageComponent::selectEditingPatchRow (bool)
{
    ++selectionCalls;
}

void EditorPageComponent::clearPatchSelection()
{
    ++clearCalls;
}
