#include "python/QtRuntime.h"

#include <QCoreApplication>
#include <QThread>

#include <clocale>
#include <stdexcept>
#include <string>

namespace qrxm_py {

void RequireApplicationThread()
{
    if (!QCoreApplication::instance()) {
        // Qt keeps argc and argv for the life of the object, which is the
        // life of the process.
        static int argc = 1;
        static char name[] = "qrxm";
        static char* argv[] = {name, nullptr};
        // Qt switches the C library to the user's locale; the interpreter
        // and the other modules in the process keep the one they had.
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        new QCoreApplication(argc, argv);
        std::setlocale(LC_ALL, locale.c_str());
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::runtime_error("qrxm boards are used from one thread: the one that opened the first board");
}

} // namespace qrxm_py
