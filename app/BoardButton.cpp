/*
 * Both helpers pass a button's handler to the board-action queue inside RunHandler, either in turn
 * or ahead of everything else.
 */
#include "app/BoardButton.h"

#include "app/BoardActions.h"
#include "board/Board.h"
#include "toolkit/Application.h"

void RunBoardButton(TBoardActions& actions, const TBoard& board, std::function<void()> handler)
{
    RunHandler([&] {
        actions.Run([&board, handler = std::move(handler)] {
            // Checked when the action runs, not at the click: the port may have closed in between.
            if (board.IsOpen())
                handler();
        });
    });
}

void RunBoardButtonFirst(TBoardActions& actions, const TBoard& board, std::function<void()> handler)
{
    RunHandler([&] {
        actions.RunFirst([&board, handler = std::move(handler)] {
            if (board.IsOpen())
                handler();
        });
    });
}
