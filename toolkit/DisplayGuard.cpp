/*
 * Swaps Qt's message handler for one that passes every non-fatal message on and turns a fatal one
 * into a one-line reason on standard error and exit status 1. The guard's constructor installs it
 * and keeps the replaced handler in g_previous; the destructor puts that handler back.
 */
#include "toolkit/DisplayGuard.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_previous = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (g_previous)
            g_previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        return;
    }
    // Qt's own text speaks of reinstalling; what helps is a display.
    std::fprintf(stderr, "qrxm-db718: %s\n", NoDisplayMessage());
    std::fflush(stderr);
    // _Exit skips exit handlers and static destructors, so the flush above is what gets the text
    // out.
    std::_Exit(1);
}

// An empty value counts as unset.
bool Unset(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

} // namespace

const char* NoDisplayMessage()
{
    if (Unset("DISPLAY") && Unset("WAYLAND_DISPLAY"))
        return "the window needs a display, and none is given (DISPLAY and WAYLAND_DISPLAY are not set); "
               "the sub-commands run without one (qrxm-db718 --help)";
    return "the window needs a display, and the one given could not be opened; "
           "the sub-commands run without one (qrxm-db718 --help)";
}

TDisplayGuard::TDisplayGuard()
{
    g_previous = qInstallMessageHandler(OnMessage);
}

TDisplayGuard::~TDisplayGuard()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}
