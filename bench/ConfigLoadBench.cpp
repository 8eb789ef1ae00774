// Loading and saving the largest configuration file accepted (4 MiB), in
// the shapes that cost a line-by-line reader most: many keys, many blank
// lines, many sections, long keys. Each shape runs in a child process of
// its own, so that its peak memory is its own.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Bench.h"
#include "config/Config.h"
#include "config/IniFile.h"

namespace {

struct TShape {
    const char* name;
    QByteArray unit;  // repeated to 4 MiB after a first key
};

QByteArray FileOf(const TShape& shape)
{
    QByteArray text = "[DRVCTRL]\r\nIntpol=1\r\n";
    const qsizetype size = TIniFile::kMaxFileSize;
    text.reserve(size);
    while (text.size() + shape.unit.size() <= size)
        text += shape.unit;
    return text;
}

long ResidentKb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Load and save of one file, in a child: milliseconds each and the peak
// memory above what the child held before, in MB.
bool Measure(const QString& path, double& loadMs, double& saveMs, double& peakMb)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double out[3] = {0, 0, 0};
        const long before = ResidentKb();
        double t0 = 0, t1 = 0, t2 = 0;
        try {
            t0 = BenchWallSeconds();
            TConfig config;
            config.Load(path);
            t1 = BenchWallSeconds();
            config.registers[FieldId::Intpol] = 0;
            config.Save(path);  // into the big file, as `read` into an existing one
            t2 = BenchWallSeconds();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        out[0] = (t1 - t0) * 1000.0;
        out[1] = (t2 - t1) * 1000.0;
        out[2] = double(usage.ru_maxrss - before) / 1024.0;
        const bool written = write(fds[1], out, sizeof out) == ssize_t(sizeof out);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    double in[3] = {0, 0, 0};
    const bool read = pid > 0 && ::read(fds[0], in, sizeof in) == ssize_t(sizeof in);
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    loadMs = in[0];
    saveMs = in[1];
    peakMb = in[2];
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<TBenchFigure> ConfigLoadFigures()
{
    const TShape shapes[] = {
        {"keys", "a=1\r\n"},
        {"blank", "\n"},
        {"sections", "[x]\n"},
        {"long_keys", QByteArray(60, 'k') + "=1\n"},
    };
    QTemporaryDir dir;
    std::vector<TBenchFigure> figures;
    double worstLoad = 0, worstSave = 0, worstPeak = 0;
    for (const TShape& shape : shapes) {
        const QString path = dir.filePath(QStringLiteral("big.953"));
        const QByteArray text = FileOf(shape);
        std::vector<double> loads, saves, peaks;
        for (int round = 0; round < BenchRounds(); ++round) {
            // A save writes CR LF line ends: the next round starts from the original.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
                throw std::runtime_error("cannot write the test file");
            file.close();
            double load = 0, save = 0, peak = 0;
            if (!Measure(path, load, save, peak))
                throw std::runtime_error("a load of the 4 MiB file failed");
            loads.push_back(load);
            saves.push_back(save);
            peaks.push_back(peak);
        }
        const std::string name = std::string("config_4mib_") + shape.name;
        const double load = BenchMedian(loads), save = BenchMedian(saves), peak = BenchMedian(peaks);
        figures.push_back({name + "_load_ms", load});
        figures.push_back({name + "_save_ms", save});
        figures.push_back({name + "_peak_mb", peak});
        worstLoad = std::max(worstLoad, load);
        worstSave = std::max(worstSave, save);
        worstPeak = std::max(worstPeak, peak);
    }
    figures.push_back({"config_4mib_load_ms_worst", worstLoad});
    figures.push_back({"config_4mib_save_ms_worst", worstSave});
    figures.push_back({"config_4mib_peak_mb_worst", worstPeak});
    return figures;
}

const TBenchRegistration registration("config", 40, &ConfigLoadFigures);

} // namespace
