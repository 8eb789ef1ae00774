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

// What a save of the start settings writes.
inline const QByteArray kStartFile =
    "[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=0\r\n\r\n"
    "[CHOPCONF]\r\nTbl=0\r\nChm=0\r\nHDec=0\r\nHEnd=0\r\nHStr=1\r\nTOff=0\r\nFDMode=0\r\nSinOffset=0\r\n"
    "FDTime=0\r\nRndTF=0\r\n\r\n"
    "[AMPTRIM]\r\nATIMin=0\r\nATDn=0\r\nATMax=0\r\nATUp=0\r\nATMin=0\r\n\r\n"
    "[LWSCONF]\r\nSFilt=0\r\nLWThreshold=0\r\nCS=0\r\n\r\n"
    "[DRVCONF]\r\nSlpH=0\r\nSlpL=0\r\nDiss2G=0\r\nTS2G=0\r\nSDOff=0\r\nVSense=0\r\n\r\n"
    "[Special]\r\nRsense=0.33\r\nFullsteps=200\r\nVelocity=0\r\nAcceleration=0\r\n";
