#pragma once

#include "pages/StandInPage.h"

// The Editor page (stand-in until its content is built).
class EditorPageComponent : public StandInPage
{
public:
    EditorPageComponent();

    // Selects the editing patch's row in the page's patch list; scrolls to it when asked.
    void selectEditingPatchRow (bool scrollToRow);
    void clearPatchSelection();

    int getSelectionCalls() const { return selectionCalls; }
    int getClearCalls() const { return clearCalls; }

private:
    int selectionCalls = 0, clearCalls = 0;
};
