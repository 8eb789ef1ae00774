// qrxm-sim: the simulated evaluation module as a program of its own, so the
// tool (or any terminal program) can talk to it without hardware.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ProcessSignals.h"
#include "sim/SimModule.h"

namespace {

// --help prints this text to stdout and exits 0; Usage prints it to stderr after the problem.
const char* const kUsage =
    "Usage: qrxm-sim [options]\n"
    "\n"
    "Simulates the QRXM-DB-718 evaluation module behind a pseudo-terminal.\n"
    "Prints the terminal's device path and answers the module's 9-byte frames\n"
    "until it receives SIGINT or SIGTERM.\n"
    "\n"
    "Options:\n"
    "  --link PATH   create a symbolic link PATH to the terminal device and\n"
    "                remove it again on exit\n"
    "  --silent      read the frames but never answer (a module that hangs)\n"
    "  --split       send each reply as 4 bytes, a 20 ms gap, then 5 bytes\n"
    "  --double      send each reply twice in one 18-byte burst\n"
    "  --delay MS    wait MS milliseconds before each reply\n"
    "  --noise       send a line of stray text before each reply, as a noisy\n"
    "                line or a module's boot banner would\n"
    "  --wire        take as long as 115200 baud, 10 bits a byte, would take\n"
    "                to receive each request and send each reply\n"
    "  --load N      the motor's mechanical load, in percent (0 to 1000) of\n"
    "                the torque full current holds at standstill; 0 unless\n"
    "                given (see the manual page for the loadWatch model)\n"
    "  --seed N      seed of the loadWatch jitter (0 to 4294967295): the same\n"
    "                seed and the same requests give the same readings\n"
    "  --help        show this text and exit\n";

// Stray text of the kind a module's boot banner leaves on the line.
const QByteArray kReplyNoise("\r\nQRXM-DB-718 boot\r\n");

// Exit status 2 marks a bad command line, apart from 1 for a terminal or link that cannot be made
// and 0 for a normal stop.
int Usage(const char* problem)
{
    std::fprintf(stderr, "qrxm-sim: %s\n\n%s", problem, kUsage);
    return 2;
}

// Whole text as a number from `low` to `high`, in the C locale's notation.
bool ParseNumber(const char* text, double low, double high, double* out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // Rejects empty text, trailing characters (for example "3,5" stops at the comma) and
    // out-of-range results that set errno. The negated range test also rejects NaN, since every
    // comparison with it is false.
    if (end == text || *end != '\0' || errno != 0 || !(value >= low && value <= high))
        return false;
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QString link;
    bool silent = false;
    bool split = false;
    bool twice = false;
    bool wire = false;
    bool noise = false;
    int delayMs = 0;
    double load = 0.0;
    // -1 means that no seed was given; only a given seed reaches SetSeed.
    double seed = -1.0;

    // Options are read in order, so a repeated option keeps its last value, and the first unknown
    // one ends the program with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--link") {
            // The pre-increment takes the following argument as the option's value and skips it in
            // the loop.
            if (++i >= argc)
                return Usage("--link needs a path");
            link = QString::fromLocal8Bit(argv[i]);
        } else if (arg == "--delay") {
            if (++i >= argc)
                return Usage("--delay needs a number of milliseconds");
            char* end = nullptr;
            // Base 10 and the whole text: "12ms" fails the end test. The 600000 bound fits easily
            // in the int it becomes.
            const long ms = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || ms < 0 || ms > 600000)
                return Usage("--delay needs a number of milliseconds from 0 to 600000");
            delayMs = static_cast<int>(ms);
        } else if (arg == "--load") {
            if (++i >= argc || !ParseNumber(argv[i], 0.0, kMaxLoad, &load))
                return Usage("--load needs a percentage from 0 to 1000");
        } else if (arg == "--seed") {
            // The floor test rejects fractions such as "1.5". The upper bound is the largest
            // uint32_t, so the cast below is exact.
            if (++i >= argc || !ParseNumber(argv[i], 0.0, 4294967295.0, &seed) || seed != std::floor(seed))
                return Usage("--seed needs a whole number from 0 to 4294967295");
        } else if (arg == "--silent") {
            silent = true;
        } else if (arg == "--split") {
            split = true;
        } else if (arg == "--double") {
            twice = true;
        } else if (arg == "--noise") {
            noise = true;
        } else if (arg == "--wire") {
            wire = true;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }

    // Before the worker starts, so that only the wait below receives them
    // and the link is always removed.
    TStopSignalWait stopSignals;

    TSimModule sim;
    // Nothing in this program reads the recorded frames.
    sim.SetRecordFrames(false);
    sim.SetSilent(silent);
    sim.SetSplitReplies(split);
    sim.SetDoubleReplies(twice);
    sim.SetReplyDelayMs(delayMs);
    sim.SetWireTiming(wire);
    sim.SetLoad(load);
    // The default seed stays when none was given.
    if (seed >= 0)
        sim.SetSeed(static_cast<uint32_t>(seed));
    if (noise)
        sim.SetNoiseBeforeReplies(kReplyNoise);

    QString error;
    // Options are all set before Start, since the worker begins answering frames once the terminal
    // is open.
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "qrxm-sim: cannot open a pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    // The link needs the terminal's device, so it comes after Start; if it fails, the started
    // module is stopped before exiting.
    if (!link.isEmpty() && !sim.CreateLink(link)) {
        std::fprintf(stderr, "qrxm-sim: cannot create the link %s: %s\n", qPrintable(link), std::strerror(errno));
        sim.Stop();
        return 1;
    }
    // Flushed at once, because stdout to a pipe is fully buffered and a parent process waits for
    // this line to learn the device.
    std::printf("%s\n", qPrintable(sim.DevicePath()));
    std::fflush(stdout);

    // Blocks until SIGINT or SIGTERM, then stops the module and returns 0.
    stopSignals.Wait();
    sim.Stop();
    return 0;
}
