#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "link/ModuleExchange.h"
#include "support/SilenceAfter.h"
#include "support/StartFile.h"
#include "support/WindowHarness.h"
#include "toolkit/TFileDialog.h"

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

inline bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush();
}

// Runs fn as an event of the loop, so that a failure leaving it reaches the
// application's top-level handler the way a menu pick's failure does.
inline void RunAsEvent(QObject* receiver, std::function<void()> fn)
{
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

// Answers every file dialog with one name (or Cancel) and remembers which
// dialogs asked; the real dialogs come back when it goes.
class DialogAnswer
{
public:
    explicit DialogAnswer(std::optional<QString> answer)
    {
        TFileDialog::SetHook([this, answer](const TFileDialog& dialog) {
            titles.push_back(dialog.Title());
            return answer;
        });
    }
    ~DialogAnswer() { TFileDialog::SetHook({}); }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    std::vector<QString> titles;
};

