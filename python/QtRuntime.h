#pragma once

// The Qt event loop the board's waits run, inside a Python process.

namespace qrxm_py {

// Creates the application object on first use when the process has none
// (a Qt program that imports the module brings its own). Raises
// RuntimeError when called on another thread than the application's: the
// serial hand-overs and the waits run there.
void RequireApplicationThread();

} // namespace qrxm_py
