// Port watching with inotify.

#include "link/PortWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

class TPortWatcher::TSystemWatch
{
public:
    static std::unique_ptr<TSystemWatch> Start(const QString& root, QTimer& settle)
    {
        // Non-blocking, so Drain's read loop ends on an empty queue instead of waiting.
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Entries only: a node's attributes and the bytes written to terminals
        // would wake us for nothing.
        constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
        // An empty root falls back to "/"; cleanPath then turns "//dev" into "/dev", and a root of
        // "/tmp/x" watches "/tmp/x/dev" and "/tmp/x/sys/class/tty".
        const QString base = root.isEmpty() ? QStringLiteral("/") : root;
        bool any = false;
        for (const char* folder : {"dev", "sys/class/tty"}) {
            const QByteArray path = QFile::encodeName(QDir::cleanPath(base + u'/' + QLatin1String(folder)));
            if (::inotify_add_watch(fd, path.constData(), kEvents) >= 0)
                any = true;
        }
        // A missing folder is tolerated; only when neither can be watched is the descriptor closed
        // and Watching false.
        if (!any) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<TSystemWatch>(new TSystemWatch(fd, settle));
    }

    ~TSystemWatch()
    {
        // The notifier goes before the descriptor it listens on is closed.
        delete notifier_;
        ::close(fd_);
    }

private:
    TSystemWatch(int fd, QTimer& settle)
        : fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read))
    {
        QObject::connect(notifier_, &QSocketNotifier::activated, &settle, [this, &settle] {
            // Each wake-up restarts the single-shot timer, so events at 0 ms and 100 ms give one
            // Changed at 350 ms.
            if (Drain())
                settle.start();
        });
    }

    // Whether any change was read.
    bool Drain()
    {
        // Events are never parsed; reading only empties the queue so the notifier stops firing.
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            // Reads until the queue is empty (EAGAIN) or read ends; EINTR retries.
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        return changed;
    }

    int fd_;
    QSocketNotifier* notifier_;
};

TPortWatcher::TPortWatcher(const QString& root, QObject* parent)
    : QObject(parent)
{
    // The timer is set up before Start, since the watch's connection restarts it.
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &TPortWatcher::Changed);
    watch_ = TSystemWatch::Start(root, settle_);
}

TPortWatcher::~TPortWatcher() = default;
