#include "toolkit/Application.h"

#include "base/ProcessSignals.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <deque>
#include <exception>

#include "toolkit/DeferredIconStyle.h"

namespace {
TApplication::ErrorSink g_errorSink = nullptr;
// QT_NO_GLIB was set for the application object alone.
bool g_noGlibSet = false;
int g_openBoxes = 0;
std::deque<std::function<void()>> g_waitingBoxes;

// The window the program's boxes are centred on.
QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

void ShowNextBox()
{
    if (g_openBoxes > 0 || g_waitingBoxes.empty())
        return;
    std::function<void()> show = std::move(g_waitingBoxes.front());
    g_waitingBoxes.pop_front();
    show();
    if (!g_waitingBoxes.empty())
        QMetaObject::invokeMethod(qApp, &ShowNextBox, Qt::QueuedConnection);
}
} // namespace

int& TApplication::ChooseEventDispatcher(int& argc)
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
        g_noGlibSet = true;
    }
    return argc;
}

TOpenBox::TOpenBox()
{
    ++g_openBoxes;
}

TOpenBox::~TOpenBox()
{
    if (--g_openBoxes == 0 && !g_waitingBoxes.empty() && qApp)
        QMetaObject::invokeMethod(qApp, &ShowNextBox, Qt::QueuedConnection);
}

int TOpenBox::Count()
{
    return g_openBoxes;
}

void AfterOpenBoxes(std::function<void()> show)
{
    if (g_openBoxes == 0 && g_waitingBoxes.empty()) {
        show();
        return;
    }
    g_waitingBoxes.push_back(std::move(show));
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(ChooseEventDispatcher(argc), argv)
{
    // Programs started from here get the environment as it was.
    if (g_noGlibSet)
        qunsetenv("QT_NO_GLIB");
    g_noGlibSet = false;
    setApplicationName(QStringLiteral("qrxm-db718"));
    // No display name: Qt would append it to every dialog's caption.
    setApplicationVersion(QStringLiteral(QRXM_VERSION));
    // The platform's style, named as before, its extension arrows read when first drawn.
    setStyle(new TDeferredIconStyle(style()->name()));
    // A write to a pipe whose reader left, or past the file size limit,
    // fails where it is made and is reported there: it must not end the
    // window with the motor turning.
    IgnoreFailedWriteSignals();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const ESilentAbort&) {
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString::fromLatin1(kUnknownError));
    }
    return false;
}

void TApplication::ShowException(const QString& message)
{
    const QString text = ErrorBoxText(message);
    if (g_errorSink) {
        g_errorSink(text);
        return;
    }
    AfterOpenBoxes([text] {
        // Centred on the main window, as the program's own boxes are.
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok,
                        MainWindow());
        const TOpenBox open;
        // Once shown at its final size: the toolkit's own placement guesses
        // the frame and lands off centre.
        QTimer::singleShot(0, &box, [&box] {
            if (const QWidget* main = MainWindow())
                box.move(box.pos() + main->frameGeometry().center() - box.frameGeometry().center());
        });
        box.exec();
    });
}

void TApplication::SetErrorSink(ErrorSink sink)
{
    g_errorSink = sink;
}
