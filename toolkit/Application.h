#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

#include "base/Failures.h"
#include "base/Messages.h"

// The application title, used for the task-bar entry and as caption of error boxes.
inline const char* const kApplicationTitle = "QRXM-DB-718";

// The application object. Every exception that escapes an event handler is
// shown in the standard error box and the loop goes on with the next event.
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error the way an uncaught one is shown. Tests replace it so
    // that no modal box blocks them; the text passed is already ruled.
    static void ShowException(const QString& message);

    using ErrorSink = void (*)(const QString& text);
    static void SetErrorSink(ErrorSink sink);  // nullptr restores the box

private:
    // Chooses Qt's own event dispatcher over GLib's, unless QT_NO_GLIB is
    // set either way: every wait for a reply passes through it, and it does
    // less per pass. Returns argc for the base class.
    static int& ChooseEventDispatcher(int& argc);
};

// Message boxes come one at a time, each placed as the others. Every modal
// box holds a TOpenBox while it shows; AfterOpenBoxes runs `show` at once
// when no box is open, else from the event loop once the last one has closed.
class TOpenBox
{
public:
    TOpenBox();
    ~TOpenBox();
    TOpenBox(const TOpenBox&) = delete;
    TOpenBox& operator=(const TOpenBox&) = delete;
    static int Count();
};
void AfterOpenBoxes(std::function<void()> show);

// Runs an event handler the way the application object would: a failure that
// leaves it is shown in the error box. Catching here keeps exceptions from
// unwinding through the toolkit's own event delivery.
template <typename Handler>
void RunHandler(Handler&& handler)
{
    try {
        handler();
    } catch (const ESilentAbort&) {
    } catch (const std::exception& e) {
        TApplication::ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        TApplication::ShowException(QString::fromLatin1(kUnknownError));
    }
}
