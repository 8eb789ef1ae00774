#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop:
// the handler only writes a byte to a pipe, which is all a signal handler
// may safely do. The previous handlers come back when this is destroyed.
class TStopSignals : public QObject
{
    Q_OBJECT
public:
    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    bool Installed() const { return notifier_ != nullptr; }

signals:
    void Raised(int signalNumber);

private:
    void Drain();
    QSocketNotifier* notifier_ = nullptr;
};
