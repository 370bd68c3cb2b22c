#include "BenchResults.h"

void BenchResults::ReportRuns (const std::vector<Run>& reported)
{
    ConsoleReporter::ReportRuns (reported);
    for (const auto& run : reported)
    {
        if (run.error_occurred)
            failed[run.run_name.function_name] = run.error_message;
        // By function name: the figures do not depend on how iterations and repetitions are set.
        if (run.run_type == Run::RT_Iteration)
            runs[run.run_name.function_name] = run;
        else if (run.aggregate_name == "median")
            runs[run.run_name.function_name + "_median"] = run;
    }
}

bool BenchResults::has (const std::string& name) const
{
    return runs.count (name) > 0 || runs.count (name + "_median") > 0;
}

double BenchResults::counter (const std::string& name, const std::string& counterName) const
{
    // The median of repetitions where there are any: one noisy repetition moves no figure.
    auto run = runs.find (name + "_median");
    if (run == runs.end())
        run = runs.find (name);
    if (run == runs.end())
        return 0.0;
    const auto value = run->second.counters.find (counterName);
    return value != run->second.counters.end() ? (double) value->second : 0.0;
}

double BenchResults::bytesPerSecond (const std::string& name) const
{
    return counter (name, "bytes_per_second");
}
