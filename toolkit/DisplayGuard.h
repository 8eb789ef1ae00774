#pragma once

// While this lives, a fatal error of Qt's (which, while the application
// object is made, means the platform found no display to connect to) ends
// the program with a word on what it needs and exit status 1 instead of an
// abort and a core dump.
class TDisplayGuard
{
public:
    TDisplayGuard();
    ~TDisplayGuard();
    TDisplayGuard(const TDisplayGuard&) = delete;
    TDisplayGuard& operator=(const TDisplayGuard&) = delete;
};

// "the window needs a display, and none could be opened (DISPLAY is not set); ..."
const char* NoDisplayMessage();
