#include "cli/BatchMode.h"

bool IsBatchCommand(int, char**)
{
    return false;
}

int RunBatchMode(int, char**)
{
    return 2;
}
