/*
 * Runs the real main window against a simulated module and records error boxes and message dialogs
 * instead of showing them. The constructor clears both records and installs the hooks before it
 * starts the module and builds the window. It then adds the module's device path as a port item
 * and, if asked, triggers it to connect.
 */
#include "support/WindowHarness.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/Application.h"

std::vector<QString>& WindowHarness::ErrorBoxes()
{
    // These are function-local statics so that the capture-free hook lambdas can reach them; each
    // harness clears them when it is constructed.
    static std::vector<QString> boxes;
    return boxes;
}

std::vector<QString>& WindowHarness::Messages()
{
    static std::vector<QString> messages;
    return messages;
}

WindowHarness::WindowHarness(bool connect)
{
    ErrorBoxes().clear();
    Messages().clear();
    TApplication::SetErrorSink([](const QString& text) { ErrorBoxes().push_back(text); });
    SetMessageFormHook([](TMessageForm& form) {
        Messages().push_back(form.Message->text());
        return 1;
    });
    QString error;
    if (!sim.Start(&error))
        ADD_FAILURE() << "simulated module did not start: " << error.toStdString();
    window = std::make_unique<TFormEval953Main>(emptySysfs_.path());
    simItem = window->AddPortPath(sim.DevicePath(), QStringLiteral("Simulated module"));
    window->show();
    if (connect)
        Connect();
}

WindowHarness::~WindowHarness()
{
    // The window is destroyed first, while the module still answers and the hooks still record.
    window.reset();
    sim.Stop();
    SetMessageFormHook({});
    TApplication::SetErrorSink(nullptr);
}

void WindowHarness::Connect()
{
    simItem->trigger();
}

void WindowHarness::Click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowHarness::ShowPage(QWidget* page)
{
    Find<QTabWidget>(*window, "PageControl")->setCurrentWidget(page);
}

