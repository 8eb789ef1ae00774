// No way known to this build to watch for ports: the list is read when
// asked for, and Changed never comes.

#include "link/PortWatcher.h"

class TPortWatcher::TSystemWatch
{
public:
    static std::unique_ptr<TSystemWatch> Start(const QString&, QTimer&) { return nullptr; }
};

TPortWatcher::TPortWatcher(const QString& root, QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &TPortWatcher::Changed);
    watch_ = TSystemWatch::Start(root, settle_);
}

TPortWatcher::~TPortWatcher() = default;
