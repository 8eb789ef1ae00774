/*
 * Entry points that pass handlers to the board action queue, each one inside RunHandler.
 */
#include "app/QRXM_DB718Main.h"

#include "board/Board.h"
#include "app/BoardActions.h"
#include "toolkit/Application.h"

void TFormEval953Main::RunBoardAction(std::function<void()> action)
{
    RunHandler([&] { Actions().Run(std::move(action)); });
}

void TFormEval953Main::RunAtTopLevel(void (TFormEval953Main::*handler)())
{
    // Binds the member pointer to this window and forwards it to the std::function overload.
    RunAtTopLevel(std::function<void()>([this, handler] { (this->*handler)(); }));
}

void TFormEval953Main::RunAtTopLevel(std::function<void()> handler)
{
    RunHandler([&] { Actions().RunAtTopLevel(std::move(handler)); });
}
