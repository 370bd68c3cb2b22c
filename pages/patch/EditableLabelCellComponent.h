#pragma once

#include "ui/widgets/SWEditableLabelCellComponent.h"

class PatchListComponent;

// The name or comment cell of a device patch row: the shared editable cell, which takes its
// text from the list's row cache and hands the committed text to the list.
class EditableLabelCellComponent : public SWEditableLabelCellComponent
{
public:
    explicit EditableLabelCellComponent (PatchListComponent& owner);

    PatchListComponent& getOwner() const { return owner; }

private:
    PatchListComponent& owner;
};
