#include "toolkit/Application.h"

#include <QMessageBox>
#include <csignal>
#include <exception>

namespace {
TApplication::ErrorSink g_errorSink = nullptr;
// QT_NO_GLIB was set for the application object alone.
bool g_noGlibSet = false;
}

int& TApplication::ChooseEventDispatcher(int& argc)
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
        g_noGlibSet = true;
    }
    return argc;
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
    // A write to a pipe whose reader left, or past the file size limit,
    // fails where it is made and is reported there: it must not end the
    // window with the motor turning.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const ESilentAbort&) {
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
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
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok);
    box.exec();
}

void TApplication::SetErrorSink(ErrorSink sink)
{
    g_errorSink = sink;
}
