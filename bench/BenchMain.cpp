// Runs every benchmark, then prints the summary table (figures, references, goals).
#include "BenchResults.h"
#include "BenchSummary.h"
#include "MemoryProbe.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <clocale>
#include <iostream>

int main (int argc, char** argv)
{
    std::setlocale (LC_CTYPE, "C.UTF-8");
    if (MemoryProbe::isProbe (argc, argv))
        return MemoryProbe::runProbe (argc, argv);

    // The painters read the language setting: settings of their own, in a home of their own,
    // made on this thread as the message thread (the benchmarks' own initialisers nest in it).
    strumwell::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI messageThread;
    configureApplicationProperties ("Strumwell");

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    BenchResults results;
    benchmark::RunSpecifiedBenchmarks (&results);
    benchmark::Shutdown();

    const auto table = summarise (results, argv[0]);
    std::cout << "\n";
    table.print (std::cout);

    // A broken figure must not pass as a table: name it and fail.
    int broken = 0;
    for (const auto& [name, message] : results.errors())
    {
        std::cerr << "bench: " << name << " failed: " << message << "\n";
        ++broken;
    }
    for (const auto& figure : table.unmeasured())
    {
        std::cerr << "bench: the figure \"" << figure << "\" could not be measured\n";
        ++broken;
    }
    closeApplicationProperties();
    return broken == 0 ? 0 : 1;
}
