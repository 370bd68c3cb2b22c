// Runs every benchmark, then prints the summary table (figures, references, goals).
#include "BenchResults.h"
#include "BenchSummary.h"
#include "MemoryProbe.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <iostream>

int main (int argc, char** argv)
{
    std::setlocale (LC_CTYPE, "C.UTF-8");
    if (MemoryProbe::isProbe (argc, argv))
        return MemoryProbe::runProbe (argc, argv);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    BenchResults results;
    benchmark::RunSpecifiedBenchmarks (&results);
    benchmark::Shutdown();

    const auto table = summarise (results, argv[0]);
    std::cout << "\n";
    table.print (std::cout);
    return 0;
}
