#include "controller/core/SW.h"

// The replies of the patch memory and edit buffer. No command is handled here yet: an id the handler does
// not know is ignored and counts as handled.
bool SW::patchCommandReceived (Command&, bool)
{
    return true;
}
