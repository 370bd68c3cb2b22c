#include "controller/core/SW.h"

// The replies of the file-system transfers. No command is handled here yet: an id the handler does
// not know is ignored and counts as handled.
bool SW::filesystemCommandReceived (Command&, bool)
{
    return true;
}
