#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a stop request, so that a run ends
// its own way: the port closed, its private folders removed, a word on how
// far it got. The handler only notes the request and writes a byte to a
// pipe, which is all a signal handler may safely do; the event loop then
// delivers Raised. SIGPIPE is ignored meanwhile, so a reader that went away
// shows as EPIPE where the write is made, and so is SIGXFSZ, so a file grown
// to the size limit fails as a full disk does instead of ending the run with
// the motor turning. The previous handlers come back
// when this is destroyed. One instance at a time. Where the system has no
// signals (StopSignals_none.cpp) nothing is installed.
class TStopSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers at once; it may be made before the application
    // object, so that no signal can end the run while its folders are made.
    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    bool Installed() const { return installed_; }
    // Delivers Raised through the event loop from now on, a request that
    // came before included. Needs the application object.
    void Listen();

    // A stop signal has come, whether Raised has been delivered yet or not.
    static bool Requested();
    // Readable once a stop signal has come, until Raised is delivered: for
    // waits outside the event loop. -1 when no instance is installed.
    static int WakeHandle();

signals:
    void Raised(int signalNumber);

private:
    void Drain();
    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};
