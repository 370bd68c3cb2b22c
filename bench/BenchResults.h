#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Keeps every benchmark run it reports (and prints them as the console reporter does), so that
// the summary can set each figure beside its reference.
class BenchResults : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;

    bool has (const std::string& name) const;
    // A counter of the named benchmark (its function name, e.g. "BM_Pack"): the median over repetitions
    // when it was repeated; 0 when missing.
    double counter (const std::string& name, const std::string& counterName) const;
    double bytesPerSecond (const std::string& name) const;
    // The benchmarks that reported an error, by function name, with their message.
    const std::map<std::string, std::string>& errors() const { return failed; }

private:
    std::map<std::string, Run> runs;
    std::map<std::string, std::string> failed;
};
