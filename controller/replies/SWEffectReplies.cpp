#include "controller/core/SW.h"

// The replies of the effect information. No command is handled here yet: an id the handler does
// not know is ignored and counts as handled.
bool SW::fxCommandReceived (Command&, bool)
{
    return true;
}
