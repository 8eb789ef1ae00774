#include "cli/BatchMode.h"
#include "launch/WindowModule.h"

int main(int argc, char** argv)
{
    // Sub-commands run on Qt Core alone; the window's libraries are loaded
    // only for the window.
    if (IsBatchCommand(argc, argv))
        return RunBatchMode(argc, argv);
    return RunWindowModule(argc, argv);
}
