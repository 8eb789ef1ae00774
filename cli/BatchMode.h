#pragma once

// The command-line sub-commands (export, apply, read, status), run on a
// window that is never shown so they share every rule with the window.
bool IsBatchCommand(int argc, char** argv);
int RunBatchMode(int argc, char** argv);
