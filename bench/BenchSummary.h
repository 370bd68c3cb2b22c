#pragma once

#include "BenchResults.h"
#include "SummaryTable.h"

#include <string>

// The summary of one run: each benchmark figure beside its reference, and the memory probes
// (run as children of `program`, this benchmark program).
SummaryTable summarise (const BenchResults& results, const std::string& program);
