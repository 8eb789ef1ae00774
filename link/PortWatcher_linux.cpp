// Port watching with inotify.

#include "link/PortWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

TPortWatcher::TPortWatcher(const QString& root, QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &TPortWatcher::Changed);

    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    // Entries only: a node's attributes and the bytes written to terminals
    // would wake us for nothing.
    constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    const QString base = root.isEmpty() ? QStringLiteral("/") : root;
    bool any = false;
    for (const char* folder : {"dev", "sys/class/tty"}) {
        const QByteArray path = QFile::encodeName(QDir::cleanPath(base + u'/' + QLatin1String(folder)));
        if (::inotify_add_watch(fd_, path.constData(), kEvents) >= 0)
            any = true;
    }
    if (!any) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TPortWatcher::Drain);
}

TPortWatcher::~TPortWatcher()
{
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void TPortWatcher::Drain()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (changed)
        settle_.start();
}
