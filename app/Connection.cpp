#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/msgbox/QRXLMsgBox.h"
#include "board/Board.h"
#include "link/PortDiscovery.h"
#include "toolkit/Application.h"

void TFormEval953Main::DiscoverPorts()
{
    for (const QString& entry : ::DiscoverPorts(discoveryRoot_))
        AddPortItem(entry);
}

QAction* TFormEval953Main::AddPortPath(const QString& path, const QString& description)
{
    QAction* item = AddPortItem(description.isEmpty() ? path : path + u' ' + description);
    item->setData(path);  // the path whole, blanks and all
    return item;
}

QAction* TFormEval953Main::AddPortItem(const QString& caption)
{
    // A device's description may hold "&", which a menu would take for an access key.
    auto* item = new QAction(QString(caption).replace(u'&', QStringLiteral("&&")), ItemInterfaceOpen);
    item->setProperty("entry", caption);
    item->setCheckable(true);
    PortItems->addAction(item);
    ItemInterfaceOpen->addAction(item);
    // A click alone does not check the item; only a successful open does.
    connect(item, &QAction::triggered, this, [this, item] {
        item->setChecked(item == CheckedMenuItem && board_->IsOpen());
        RunBoardAction([this, item] {
            if (!board_->IsOpen())
                PortItemClick(item);
        });
    });
    return item;
}

void TFormEval953Main::PortItemClick(QAction* Sender)
{
    // Ports given on the command line carry their path; discovered ones are /dev names.
    const QString path = Sender->data().toString();
    if (!board_->Open(path.isEmpty() ? PortDevicePath(Sender->property("entry").toString()) : path)) {
        ShowMessageForm(QStringLiteral("Could not open port!"), TMessageKind::Error,
                        TMessageButtons(TMessageButton::OK), 0);
        return;
    }
    Sender->setChecked(true);
    CheckedMenuItem = Sender;
    for (QAction* item : ItemInterfaceOpen->actions())
        item->setEnabled(false);
    ItemInterfaceClose->setEnabled(true);
    SetBoardControlsEnabled(true);
    BtnDrvCtrlGetClick();
    BtnChopConfGetClick();
    BtnAmpTrimGetClick();
    BtnLWSConfGetClick();
    BtnDrvConfGetClick();
    PageControlChange();
}

void TFormEval953Main::BtnCloseClick()
{
    // The exchange that waits (the connect's, a Get's, the poll's) ends now,
    // and its handler quietly: its reply cannot come any more.
    board_->Close();
    StopStatusRecording();
    for (QAction* item : ItemInterfaceOpen->actions())
        item->setEnabled(true);
    ItemInterfaceClose->setEnabled(false);
    if (CheckedMenuItem)
        CheckedMenuItem->setChecked(false);
    SetBoardControlsEnabled(false);
}
