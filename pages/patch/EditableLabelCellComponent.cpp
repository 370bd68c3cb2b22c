/*
 * Ties an editable cell to its patch list, which must outlive it.
 */
#include "pages/patch/EditableLabelCellComponent.h"

#include "pages/patch/PatchListComponent.h"

EditableLabelCellComponent::EditableLabelCellComponent (PatchListComponent& list)
    : SWEditableLabelCellComponent (list), owner (list)
{
}
