#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// Tells when serial ports may have come or gone. The device folder and the
// tty class folder below the root that discovery reads are watched by the
// system, so nothing runs while nothing changes; a burst of changes (a node,
// then its links) gives one Changed a moment after the last of them.
class TPortWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TPortWatcher(const QString& root = QStringLiteral("/"), QObject* parent = nullptr);
    ~TPortWatcher() override;
    TPortWatcher(const TPortWatcher&) = delete;
    TPortWatcher& operator=(const TPortWatcher&) = delete;

    // At least one of the folders is watched.
    bool Watching() const { return notifier_ != nullptr; }

    static constexpr int kSettleMs = 250;

signals:
    void Changed();

private:
    void Drain();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
};
