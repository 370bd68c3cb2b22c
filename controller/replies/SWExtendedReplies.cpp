#include "controller/core/SW.h"

// The replies of the extended functions. No command is handled here yet: an id the handler does
// not know is ignored and counts as handled.
bool SW::linuxCommandReceived (Command&, bool)
{
    return true;
}
