// qrxm-bench: prints one "name: value" line per figure. Without arguments
// every subject runs but those kept for when they are named; naming subjects
// runs only those. "--rounds N" sets how many times floor and ours take turns.


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/Bench.h"
#include "toolkit/Application.h"

// A function-local static is built on its first call, so registrations made while other files
// initialise find the vector ready whatever order those files initialise in.
std::vector<TBenchSubject>& BenchSubjects()
{
    static std::vector<TBenchSubject> subjects;
    return subjects;
}

double BenchProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double BenchWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double BenchPercentile(std::vector<double>& samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    // The index is the fraction times the count, truncated and capped at the last element. For 5
    // samples at 0.5 it is 2, the third smallest. For 4 samples it is 2, the upper of the two
    // middle ones. A fraction of 1 caps to the last element.
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()));
    // nth_element partly reorders the caller's vector, which is why it is taken by non-const
    // reference.
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(index), samples.end());
    return samples[index];
}

double BenchMedian(std::vector<double>& samples)
{
    return BenchPercentile(samples, 0.5);
}

namespace {
// Used until a "--rounds" argument sets another count.
int g_rounds = 5;
}  // namespace

int BenchRounds()
{
    return g_rounds;
}

void SetBenchRounds(int rounds)
{
    // Any count below 1 becomes 1.
    g_rounds = std::max(1, rounds);
}

// perRound is taken by value, so the median's reordering leaves the caller's vector alone. One
// non-empty series gives three figures: the median under name, then name_min and name_max. An
// empty series gives none.
void BenchSpread(std::vector<TBenchFigure>& figures, const std::string& name, std::vector<double> perRound)
{
    if (perRound.empty())
        return;
    const auto [low, high] = std::minmax_element(perRound.begin(), perRound.end());
    const double min = *low;
    const double max = *high;
    figures.push_back({name, BenchMedian(perRound)});
    figures.push_back({name + "_min", min});
    figures.push_back({name + "_max", max});
}

int main(int argc, char** argv)
{
    // Subjects may create widgets; no display is needed for any of them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object the tool runs on, with its event dispatcher.
    TApplication app(argc, argv);

    // A copy, so sorting leaves the registry itself unchanged. stable_sort keeps registration
    // order among subjects with equal order values.
    auto subjects = BenchSubjects();
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const TBenchSubject& a, const TBenchSubject& b) { return a.order < b.order; });

    std::vector<const char*> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            char* end = nullptr;
            // A missing value parses as 0 and is rejected below. end must reach the string's end,
            // so "12x" fails because *end is not zero.
            const long rounds = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (rounds < 1 || rounds > 1000 || !end || *end) {
                std::fprintf(stderr, "qrxm-bench: --rounds needs a number from 1 to 1000\n");
                return 2;
            }
            SetBenchRounds(static_cast<int>(rounds));
            ++i;
            continue;
        }
        wanted.push_back(argv[i]);
    }
    // Every name is checked before any subject runs, so an unknown name exits with 2 and prints no
    // figures. An unknown name placed before --help fails before the usage text is printed.
    for (const char* name : wanted) {
        if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
            std::printf("Usage: qrxm-bench [--rounds N] [subject...]\nSubjects:");
            for (const TBenchSubject& s : subjects)
                std::printf(" %s", s.name);
            std::printf("\n");
            return 0;
        }
        const bool known = std::any_of(subjects.begin(), subjects.end(),
                                       [&](const TBenchSubject& s) { return std::strcmp(s.name, name) == 0; });
        if (!known) {
            std::fprintf(stderr, "qrxm-bench: unknown subject %s\n", name);
            return 2;
        }
    }

    int failures = 0;
    for (const TBenchSubject& subject : subjects) {
        const bool named = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const char* n) { return std::strcmp(n, subject.name) == 0; });
        // With no names given, subjects marked byNameOnly are skipped. With names, only the named
        // subjects run, in sorted order rather than command-line order. A name given twice runs
        // once.
        if (wanted.empty() ? subject.byNameOnly : !named)
            continue;
        // A throwing subject is reported and counted, and the remaining subjects still run. The
        // exit status is 1 if any subject failed.
        try {
            for (const TBenchFigure& figure : subject.run())
                std::printf("%s: %.4f\n", figure.name.c_str(), figure.value);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qrxm-bench: %s failed: %s\n", subject.name, e.what());
            ++failures;
        }
        // Flushed after each subject, so its figures appear before the next subject starts.
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
