#include "controller/link/OperationWatch.h"

void OperationWatch::begin()
{
    if (running.fetch_add (1) == 0)
        lost = false; // a new device, or the same one plugged in again
}

void OperationWatch::end()
{
    running.fetch_sub (1);
}
