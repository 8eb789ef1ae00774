#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Tells when serial ports may have come or gone. The folders below the root
// that discovery reads are watched by the system, so nothing runs while
// nothing changes; a burst of changes (a node, then its links) gives one
// Changed a moment after the last of them. Where the system cannot watch
// them, Watching is false and Changed never comes.
class TPortWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TPortWatcher(const QString& root = QStringLiteral("/"), QObject* parent = nullptr);
    ~TPortWatcher() override;
    TPortWatcher(const TPortWatcher&) = delete;
    TPortWatcher& operator=(const TPortWatcher&) = delete;

    // At least one of the folders is watched.
    bool Watching() const { return watch_ != nullptr; }

    static constexpr int kSettleMs = 250;

signals:
    void Changed();

private:
    // The system's watch; it starts settle_ on every change it sees.
    class TSystemWatch;
    std::unique_ptr<TSystemWatch> watch_;
    QTimer settle_;
};
