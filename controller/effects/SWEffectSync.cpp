#include "controller/core/SW.h"

// Placeholders until the effect synchronisation lands: nothing to reconcile, nothing to count.
void SW::getFxParamInfo (bool) {}

void SW::countFxUsage (bool) {}
