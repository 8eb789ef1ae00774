#include "cli/BatchMode.h"
#include "launch/WindowModule.h"
#include "base/StandardStreams.h"

int main(int argc, char** argv)
{
    // Before anything opens a file that a closed stream would lend its number to.
    OpenClosedStandardStreams();
    // Sub-commands run on Qt Core alone; the window's libraries are loaded
    // only for the window.
    if (IsBatchCommand(argc, argv))
        return RunBatchMode(argc, argv);
    return RunWindowModule(argc, argv);
}
