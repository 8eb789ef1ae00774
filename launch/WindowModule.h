#pragma once

// The window lives in a library of its own, loaded only when the window
// opens: the sub-commands then map no Qt Gui, Widgets or Charts library and
// start as fast as any Qt Core program. The library is looked for beside the
// program (the build tree), then where the package installs it.

// Loads the window's library and runs the window; returns its exit status,
// or prints why the library cannot be loaded and returns 1.
int RunWindowModule(int argc, char** argv);
