#pragma once

// A pseudo-terminal for the serial tests: the component opens the slave
// device by its path, the test plays the other end on the master side.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TPty
{
public:
    TPty()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return;
        char name[128];
        if (::ptsname_r(FMaster, name, sizeof name) != 0)
            return;
        FSlavePath = QString::fromLocal8Bit(name);
        ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    }
    ~TPty() { CloseMaster(); }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    bool Valid() const { return FMaster >= 0 && !FSlavePath.isEmpty(); }
    const QString& SlavePath() const { return FSlavePath; }
    int Master() const { return FMaster; }

    void CloseMaster()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

    // Writes all of data, waiting for room as needed (without spinning).
    bool Send(const QByteArray& data, int timeoutMs = 5000)
    {
        qsizetype done = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < data.size()) {
            const ssize_t n = ::write(FMaster, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (Clock::now() > deadline)
                return false;
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
        return true;
    }

    // Reads until count bytes have come or the time is up; the user-interface
    // thread keeps serving events meanwhile.
    QByteArray Receive(qsizetype count, int timeoutMs = 5000)
    {
        QByteArray got;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && Clock::now() < deadline) {
            char buf[4096];
            const ssize_t n = ::read(FMaster, buf, size_t(std::min<qsizetype>(qsizetype(sizeof buf), count - got.size())));
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            QCoreApplication::processEvents();
            pollfd p{FMaster, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        return got;
    }

    // What has arrived on the master side by now, without waiting.
    QByteArray Available()
    {
        QByteArray got;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(FMaster, buf, sizeof buf)) > 0)
            got.append(buf, n);
        return got;
    }

private:
    using Clock = std::chrono::steady_clock;
    int FMaster = -1;
    QString FSlavePath;
};

// Waits for a condition while the user-interface thread serves events.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

inline double ProcessCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Serves events for about ms milliseconds; returns the process's CPU time
// used meanwhile and the time that passed.
inline void IdleFor(int ms, double& cpuMs, double& wallMs)
{
    const double cpu0 = ProcessCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    QTest::qWait(ms);
    cpuMs = ProcessCpuMs() - cpu0;
    wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
