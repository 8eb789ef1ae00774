#pragma once

#include <functional>

class TBoard;
class TBoardActions;

// A button's handler that talks to the module runs now or queues behind the
// board action that runs (TBoardActions::Run); it does nothing once the port
// is gone by the time it runs.
void RunBoardButton(TBoardActions& actions, const TBoard& board, std::function<void()> handler);
// Stop's handler never waits behind other work (TBoardActions::RunFirst).
void RunBoardButtonFirst(TBoardActions& actions, const TBoard& board, std::function<void()> handler);
