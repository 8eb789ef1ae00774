#pragma once

#include <functional>

#include "board/Board.h"
#include "link/ModuleExchange.h"
#include "support/WindowHarness.h"

// Makes the module fall silent once `answered` exchanges have ended. The
// switch happens on the window's thread between two exchanges, before the
// next frame is written, so the cut is exact whatever the machine's speed.
class SilenceAfter
{
public:
    SilenceAfter(WindowHarness& h, int answered)
        : exchange_(h.window->Board().Exchange()), previous_(exchange_.OnIdle)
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
    TExchange& exchange_;
    std::function<void()> previous_;
    int ended_ = 0;
};
