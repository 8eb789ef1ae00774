#pragma once

// The benchmark's figures come from functions that register themselves here,
// one file per subject (exchange, status poll, graph paint, ...), so adding
// a subject means adding a file.

#include <string>
#include <vector>

struct TBenchFigure
{
    std::string name;  // printed as "name: value"
    double value = 0.0;
};

using TBenchFunction = std::vector<TBenchFigure> (*)();

struct TBenchSubject
{
    const char* name;  // selects it on the command line
    int order;         // subjects run in ascending order
    TBenchFunction run;
    bool byNameOnly;   // left out of a run that names no subject
};

std::vector<TBenchSubject>& BenchSubjects();

struct TBenchRegistration
{
    TBenchRegistration(const char* name, int order, TBenchFunction run, bool byNameOnly = false)
    {
        BenchSubjects().push_back({name, order, run, byNameOnly});
    }
};

// Process CPU time in seconds (all threads), for load figures.
double BenchProcessCpuSeconds();
// Monotonic wall time in seconds.
double BenchWallSeconds();
// The middle element (the upper one of an even count); `samples` is reordered.
double BenchMedian(std::vector<double>& samples);
double BenchPercentile(std::vector<double>& samples, double fraction);

// Floor and our client take turns in this many rounds, so that load from
// other programs falls on both alike ("--rounds N"; 5 unless given).
int BenchRounds();
void SetBenchRounds(int rounds);

// Appends `name` (the median over rounds), `name_min` and `name_max`.
void BenchSpread(std::vector<TBenchFigure>& figures, const std::string& name, std::vector<double> perRound);
