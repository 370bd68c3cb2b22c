#pragma once

#include <ostream>
#include <string>
#include <vector>

// The one table scripts/bench prints: each figure beside its reference from the same run, the
// ratio, and the goal it is held to.
class SummaryTable
{
public:
    struct Row
    {
        std::string figure;
        double value = 0.0;
        std::string unit;
        std::string reference;
        double referenceValue = 0.0;
        std::string ratio; // as text: what is divided by what differs per row
        std::string goal;
        bool met = true;
        bool hasGoal = false;
    };

    void add (Row row);
    void note (std::string text);
    void print (std::ostream& out) const;
    bool allGoalsMet() const;
    // Figures whose value is no measurement: not a number, or a time or rate of zero or less.
    std::vector<std::string> unmeasured() const;

private:
    std::vector<Row> rows;
    std::vector<std::string> notes;
};
