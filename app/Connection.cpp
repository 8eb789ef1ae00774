#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include <algorithm>

#include "app/calc/SpeedGroup.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "app/registers/RegisterPage.h"
#include "app/stepdir/StepDirPage.h"
#include "board/Board.h"
#include "link/PortDiscovery.h"
#include "link/PortWatcher.h"
#include "toolkit/Application.h"
#include "base/Messages.h"

namespace {

// Marks the items that discovery made; the paths given to the window stay.
constexpr const char* kDiscovered = "discovered";

} // namespace

void TFormEval953Main::DiscoverPorts()
{
    RefreshPorts();
    if (portWatcher_)
        return;
    // The menu shows the ports present when it opens, and follows plugging
    // while it is closed too.
    portWatcher_ = new TPortWatcher(discoveryRoot_, this);
    portWatcher_->setObjectName(QStringLiteral("PortWatcher"));
    connect(portWatcher_, &TPortWatcher::Changed, this, [this] { RunHandler([this] { RefreshPorts(); }); });
    connect(ItemInterfaceOpen, &QMenu::aboutToShow, this, [this] { RunHandler([this] { RefreshPorts(); }); });
}

void TFormEval953Main::RefreshPorts()
{
    const QStringList entries = ::DiscoverPorts(discoveryRoot_);
    QList<QAction*> old;
    QList<QAction*> given;
    for (QAction* item : ItemInterfaceOpen->actions())
        (item->property(kDiscovered).toBool() ? old : given) << item;

    QList<QAction*> wanted;
    for (const QString& entry : entries) {
        const auto same = std::find_if(old.begin(), old.end(), [&](const QAction* item) {
            return item->property("entry").toString() == entry;
        });
        if (same != old.end()) {
            wanted << *same;
            old.erase(same);
            continue;
        }
        QAction* item = AddPortItem(entry);
        item->setProperty(kDiscovered, true);
        wanted << item;
    }
    for (QAction* gone : old) {
        if (gone == CheckedMenuItem && board_->IsOpen()) {
            wanted << gone;  // the open connection's item stays while it is open
            continue;
        }
        if (gone == CheckedMenuItem)
            CheckedMenuItem = nullptr;
        PortItems->removeAction(gone);
        ItemInterfaceOpen->removeAction(gone);
        gone->deleteLater();
    }
    if (ItemInterfaceOpen->actions() == wanted + given)
        return;
    for (QAction* item : wanted)
        ItemInterfaceOpen->removeAction(item);
    ItemInterfaceOpen->insertActions(given.isEmpty() ? nullptr : given.first(), wanted);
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
    item->setEnabled(!board_->IsOpen());  // a port plugged in while connected waits its turn
    PortItems->addAction(item);
    ItemInterfaceOpen->addAction(item);
    // A click alone does not check the item; only a successful open does.
    // The item may vanish with its port before a queued click runs.
    connect(item, &QAction::triggered, this, [this, item] {
        item->setChecked(item == CheckedMenuItem && board_->IsOpen());
        RunBoardAction([this, chosen = QPointer<QAction>(item)] {
            if (chosen && !board_->IsOpen())
                PortItemClick(chosen);
        });
    });
    return item;
}

void TFormEval953Main::PortItemClick(QAction* Sender)
{
    // Ports given on the command line carry their path; discovered ones are /dev names.
    const QString path = Sender->data().toString();
    if (!board_->Open(path.isEmpty() ? PortDevicePath(Sender->property("entry").toString()) : path)) {
        ShowMessageForm(QString::fromLatin1(kCouldNotOpenPort), TMessageKind::Error,
                        TMessageButtons(TMessageButton::OK), 0);
        return;
    }
    Sender->setChecked(true);
    CheckedMenuItem = Sender;
    for (QAction* item : ItemInterfaceOpen->actions())
        item->setEnabled(false);
    ItemInterfaceClose->setEnabled(true);
    SetBoardControlsEnabled(true);
    SendOwedStop();
    for (RegisterGroup group : kRegisterGroups)
        RegisterPage(group).BtnGetClick();
    PageControlChange();
}

void TFormEval953Main::SendOwedStop()
{
    if (!owedStop_ || owedStop_->path != board_->PortPath())
        return;
    const TMotionValues stop(owedStop_->acceleration);
    board_->Stop(stop);
    owedStop_.reset();
    stepDirPage_->Speed().CbMotorFullStepsChange();
    RunAtTopLevel([this, path = board_->PortPath()] {
        ShowMessageForm(QStringLiteral("The sweep had left the motor on %1 turning when it was unplugged; it has "
                                       "been stopped now.")
                            .arg(path),
                        TMessageKind::Information, TMessageButtons(TMessageButton::OK), 0);
    });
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

void TFormEval953Main::PortUnplugged(const QString& path)
{
    // Closed as Interface > Close closes it: a wait in progress ends quietly,
    // the poll stops, a recording ends complete. Said once, at the top level.
    BtnCloseClick();
    RefreshPorts();
    RunAtTopLevel([path] {
        // After a box that is open, never on top of it.
        AfterOpenBoxes([path] {
            ShowMessageForm(QStringLiteral("The module on %1 was unplugged.").arg(path), TMessageKind::Error,
                            TMessageButtons(TMessageButton::OK), 0);
        });
    });
}
