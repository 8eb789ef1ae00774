/*
 * Routes the main form's serial and board events: received bytes go straight to Exchange, and
 * board actions and top-level handlers are queued on BoardQueue inside RunHandler, with button
 * handlers skipped while Comm32 is closed.
 */
#include "app/QRXM_DB718Main.h"

#include "link/BoardActions.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "toolkit/Application.h"

void TFormEval953Main::Comm32RxChar(TCustomComm32* Sender, std::int32_t Count)
{
    Exchange->Comm32RxChar(Sender, Count);
}

void TFormEval953Main::RunBoardAction(std::function<void()> action)
{
    RunHandler([&] { BoardQueue->Run(std::move(action)); });
}

void TFormEval953Main::RunBoardButton(void (TFormEval953Main::*handler)())
{
    // The port is checked inside the action, so the handler is skipped if Comm32 is closed by the
    // time the queue runs it.
    RunBoardAction([this, handler] {
        if (Comm32->Enabled())
            (this->*handler)();
    });
}

void TFormEval953Main::RunAtTopLevel(void (TFormEval953Main::*handler)())
{
    RunAtTopLevel(std::function<void()>([this, handler] { (this->*handler)(); }));
}

void TFormEval953Main::RunAtTopLevel(std::function<void()> handler)
{
    RunHandler([&] { BoardQueue->RunAtTopLevel(std::move(handler)); });
}
