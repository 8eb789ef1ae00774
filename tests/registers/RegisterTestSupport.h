#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTabWidget>
#include <functional>
#include <ostream>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "link/ModuleExchange.h"
#include "support/WindowHarness.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Runs fn as an event of the loop, so that a failure leaving it reaches the
// application's top-level handler the way a menu pick's failure does.
inline void RunAsEvent(QObject* receiver, std::function<void()> fn)
{
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

// Makes the module fall silent once `answered` exchanges have ended. The
// switch happens on the window's thread between two exchanges, before the
// next frame is written, so the cut is exact whatever the machine's speed.
class SilenceAfter
{
public:
    SilenceAfter(WindowHarness& h, int answered)
        : exchange_(*h.window->Exchange), previous_(exchange_.OnIdle)
    {
        TSimModule* sim = &h.sim;
        if (answered == 0)
            sim->SetSilent(true);
        exchange_.OnIdle = [this, sim, answered] {
            if (previous_)
                previous_();
            if (++ended_ == answered)
                sim->SetSilent(true);
        };
    }
    ~SilenceAfter() { exchange_.OnIdle = previous_; }
    SilenceAfter(const SilenceAfter&) = delete;
    SilenceAfter& operator=(const SilenceAfter&) = delete;

private:
    TModuleExchange& exchange_;
    std::function<void()> previous_;
    int ended_ = 0;
};

inline std::vector<ModuleCommand> SetFrames(std::initializer_list<std::pair<uint8_t, int32_t>> writes)
{
    std::vector<ModuleCommand> frames;
    for (const auto& [parameter, value] : writes)
        frames.push_back(Frame(kCmdSetParameter, parameter, value));
    return frames;
}
