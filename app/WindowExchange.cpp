#include "app/QRXM_DB718Main.h"

#include "board/Board.h"
#include "link/BoardActions.h"
#include "toolkit/Application.h"

void TFormEval953Main::RunBoardAction(std::function<void()> action)
{
    RunHandler([&] { board_->Actions().Run(std::move(action)); });
}

void TFormEval953Main::RunBoardButton(void (TFormEval953Main::*handler)())
{
    RunBoardAction([this, handler] {
        if (board_->IsOpen())
            (this->*handler)();
    });
}

void TFormEval953Main::RunBoardButtonFirst(void (TFormEval953Main::*handler)())
{
    RunHandler([&] {
        board_->Actions().RunFirst([this, handler] {
            if (board_->IsOpen())
                (this->*handler)();
        });
    });
}

void TFormEval953Main::RunAtTopLevel(void (TFormEval953Main::*handler)())
{
    RunAtTopLevel(std::function<void()>([this, handler] { (this->*handler)(); }));
}

void TFormEval953Main::RunAtTopLevel(std::function<void()> handler)
{
    RunHandler([&] { board_->Actions().RunAtTopLevel(std::move(handler)); });
}
