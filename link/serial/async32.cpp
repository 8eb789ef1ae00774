#include "link/serial/async32.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <iterator>

#include "link/serial/async32_backend.h"

namespace {

std::uint32_t BaudRateValue(TBaudRate rate)
{
    return rate < std::size(C32::kBaudRates) ? C32::kBaudRates[rate] : 0;  // 0 is refused by the device
}

std::uint8_t DatabitsValue(TDatabits bits)
{
    return bits <= da8 ? std::uint8_t(4 + bits) : 0;
}

void SetFlag(TDCB& dcb, std::uint32_t flag, bool on)
{
    dcb.Flags = on ? (dcb.Flags | flag) : (dcb.Flags & ~flag);
}

void SetField(TDCB& dcb, std::uint32_t mask, unsigned shift, std::uint32_t value)
{
    dcb.Flags = (dcb.Flags & ~mask) | ((value << shift) & mask);
}

// Counts the hand-overs under way, also when a handler throws.
class TDepthGuard
{
public:
    explicit TDepthGuard(int& depth)
        : FDepth(depth)
    {
        ++FDepth;
    }
    ~TDepthGuard() { --FDepth; }

private:
    int& FDepth;
};

class TFlagGuard
{
public:
    explicit TFlagGuard(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    ~TFlagGuard() { FFlag = false; }

private:
    bool& FFlag;
};

}  // namespace

std::uint32_t C32::EventMask(TC32EventType events)
{
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < std::size(kEventBits); ++i)
        if ((events >> i) & 1u)
            mask |= kEventBits[i];
    return mask;
}

bool TDCB::operator==(const TDCB& o) const
{
    return BaudRate == o.BaudRate && Flags == o.Flags && XonLim == o.XonLim && XoffLim == o.XoffLim &&
           ByteSize == o.ByteSize && Parity == o.Parity && StopBits == o.StopBits && XonChar == o.XonChar &&
           XoffChar == o.XoffChar && ErrorChar == o.ErrorChar && EofChar == o.EofChar && EvtChar == o.EvtChar;
}

std::uint32_t C32Os::LineEvents(const TLineSample& before, const TLineSample& after, std::uint32_t& errors)
{
    std::uint32_t events = 0;
    if (before.haveCounts && after.haveCounts) {
        // Counters also catch pulses shorter than the sampling interval.
        if (after.cts != before.cts)
            events |= C32::kEvCTS;
        if (after.dsr != before.dsr)
            events |= C32::kEvDSR;
        if (after.dcd != before.dcd)
            events |= C32::kEvRlsd;
        if (after.rng != before.rng)
            events |= C32::kEvRing;
        if (after.brk != before.brk) {
            events |= C32::kEvBreak;
            errors |= C32::kCeBreak;
        }
        std::uint32_t lineErrors = 0;
        if (after.frame != before.frame)
            lineErrors |= C32::kCeFrame;
        if (after.overrun != before.overrun)
            lineErrors |= C32::kCeOverrun;
        if (after.parity != before.parity)
            lineErrors |= C32::kCeRxParity;
        if (after.bufOverrun != before.bufOverrun)
            lineErrors |= C32::kCeRxOver;
        if (lineErrors) {
            events |= C32::kEvError;
            errors |= lineErrors;
        }
    } else if (before.haveModem && after.haveModem) {
        const std::uint32_t changed = before.modem ^ after.modem;
        if (changed & C32::kMsCTS)
            events |= C32::kEvCTS;
        if (changed & C32::kMsDSR)
            events |= C32::kEvDSR;
        if (changed & C32::kMsRlsd)
            events |= C32::kEvRlsd;
        if (changed & after.modem & C32::kMsRing)  // the ring starts
            events |= C32::kEvRing;
    }
    return events;
}

// ---------------------------------------------------------------- TC32Thread

TC32Thread::TC32Thread(C32Os::TCommDevice* Device, TC32EventType Events)
    : FDevice(Device)
    , hCloseEvent(std::make_unique<C32Os::TSignal>())
{
    // Normal priority, not time-critical: measured on a quiet machine, a
    // real-time monitor handed replies over later, not sooner, and under
    // load it showed no gain.
    SetPriority(tpNormal);
    FDevice->SetCommMask(C32::EventMask(Events));
    // Without a close signal the thread could never be stopped: no monitor
    // then (the port stays open, no events), and the code goes to OnOpen.
    if (hCloseEvent->Valid())
        Start();
}

TC32Thread::~TC32Thread()
{
    WaitFor();
    hCloseEvent.reset();
}

void TC32Thread::ReleaseThread()
{
    hCloseEvent->Set();
}

void TC32Thread::Execute()
{
    C32Os::TWaitResult result = C32Os::TWaitResult::Closed;
    for (;;) {
        std::uint32_t status = 0;
        result = FDevice->WaitCommEvent(*hCloseEvent, status);
        if (result != C32Os::TWaitResult::Events)
            break;  // closed, failed, or the device is gone
        // Not waited for: the device takes in what comes meanwhile, and the
        // next batch waits only if this one has not been handled by then.
        Post([this, status] { DeliverSignal(status); });
        if (Terminated()) {
            result = C32Os::TWaitResult::Closed;
            break;
        }
    }
    // The last batch's handlers still read what it brought.
    WaitPosted();
    FDevice->PurgeComm(C32::kPurgeRxAbort | C32::kPurgeRxClear);
    if (result != C32Os::TWaitResult::Closed && !Terminated())
        Synchronize([this] {
            if (OnEnded)
                OnEnded();
        });
}

void TC32Thread::DeliverSignal(std::uint32_t status)
{
    try {
        if (OnSignal)
            OnSignal(this, status);
    } catch (...) {
        // A failing handler must not end the monitor; the application's
        // top-level handler shows the failure from the event loop instead.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            std::exception_ptr error = std::current_exception();
            QMetaObject::invokeMethod(app, [error] { std::rethrow_exception(error); }, Qt::QueuedConnection);
        }
    }
}

// ------------------------------------------------------------- TCustomComm32

TCustomComm32::TCustomComm32(QObject* owner)
    : QObject(owner)
{
}

TCustomComm32::~TCustomComm32()
{
    // The owner and any derived part are gone or going: a hand-over that
    // Close still serves must not call their handlers.
    FDestroying = true;
    Close();
    ReapRetired();
}

bool TCustomComm32::Enabled() const
{
    return FDevice != nullptr;
}

C32::THandle TCustomComm32::Handle() const
{
    return FDevice ? FDevice->NativeHandle() : C32::kInvalidHandle;
}

bool TCustomComm32::MonitorRunning() const
{
    return FTC32Thread && FTC32Thread->Started() && !FTC32Thread->Finished();
}

void TCustomComm32::Open()
{
    if (FClosing) {
        // Called by a handler while Close waits for the monitor: the old
        // connection is still being taken down.
        FireOpen(0, C32Os::BusyError());
        return;
    }
    Close();
    ++FConnection;
    FGone = false;
    C32Os::SetLastError(0);
    FCommConfig = TCommConfig{};
    FDevice = C32Os::TCommDevice::Open(FDeviceName);
    if (FDevice) {
        // Only the open itself decides; a step that fails below leaves its
        // code for OnOpen and the port keeps what the device accepted.
        if (FDevice->GetCommConfig(FCommConfig))
            FDevice->SetCommState(FCommConfig.dcb);
        FDevice->SetupComm(FReadBufferSize, FWriteBufferSize);
        TCommTimeouts timeouts;
        if (FDevice->GetCommTimeouts(timeouts)) {
            timeouts.ReadIntervalTimeout = 250;
            timeouts.ReadTotalTimeoutMultiplier = 0;
            timeouts.ReadTotalTimeoutConstant = 0;
            timeouts.WriteTotalTimeoutMultiplier = 0;
            timeouts.WriteTotalTimeoutConstant = 0;
            FDevice->SetCommTimeouts(timeouts);
        }
        FDevice->GetCommState(FDCB);
        ApplyPropertiesToDCB();
        ApplyFlowControl(FDCB);
        FDevice->SetCommState(FDCB);
        if (!FSimple) {
            FTC32Thread = std::make_unique<TC32Thread>(FDevice.get(), FMonitorEvents);
            // Posted, not handed over: whoever hears of the loss may close
            // the port, which must not wait inside a hand-over for the
            // thread that asks.
            const std::uint64_t connection = FConnection;
            FTC32Thread->OnEnded = [this, connection] {
                QMetaObject::invokeMethod(this, [this, connection] { MonitorEnded(connection); },
                                          Qt::QueuedConnection);
            };
            FTC32Thread->OnSignal = [this](TC32Thread* sender, std::uint32_t status) {
                if (sender != FTC32Thread.get())
                    return;  // a batch of a connection a handler has closed
                TDepthGuard inHandOver(FHandOverDepth);
                HandleSignal(sender, status);
            };
        }
    }
    FireOpen(FDevice ? std::int32_t(FCommConfig.dwProviderSubType) : 0, C32Os::GetLastError());
}

void TCustomComm32::Close()
{
    if (FClosing)
        return;  // a handler run by the wait below; the outer call finishes
    if (!FDevice) {
        ReapRetired();
        return;
    }
    if (FHandOverDepth > 0) {
        // A handler closes: the monitor waits for this very hand-over, so it
        // cannot be waited for here. Stop it and finish once the hand-over
        // has returned; the component is closed from now on.
        if (FTC32Thread) {
            FTC32Thread->Terminate();
            FTC32Thread->ReleaseThread();
            FRetiredThreads.push_back(std::move(FTC32Thread));
        }
        FRetiredDevices.push_back(std::move(FDevice));
        QTimer::singleShot(0, this, [this] { ReapRetired(); });
        return;
    }
    TFlagGuard closing(FClosing);
    if (FTC32Thread) {
        FTC32Thread->Terminate();
        FTC32Thread->ReleaseThread();
        FTC32Thread->WaitFor();  // runs the monitor's hand-overs meanwhile
        FTC32Thread.reset();
    }
    // Unread bytes do not survive the connection, with or without a monitor.
    FDevice->PurgeComm(C32::kPurgeRxAbort | C32::kPurgeRxClear);
    FDevice.reset();
}

void TCustomComm32::ReapRetired()
{
    if (FRetiredThreads.empty() && FRetiredDevices.empty())
        return;
    if (FHandOverDepth > 0) {
        // Still inside the hand-over (a handler runs a nested loop); look
        // again a little later rather than spinning through the loop.
        QTimer::singleShot(10, this, [this] { ReapRetired(); });
        return;
    }
    // Threads first: each still uses its device until it has ended.
    std::vector<std::unique_ptr<TC32Thread>> threads;
    threads.swap(FRetiredThreads);
    threads.clear();
    std::vector<std::unique_ptr<C32Os::TCommDevice>> devices;
    devices.swap(FRetiredDevices);
    for (auto& device : devices)
        device->PurgeComm(C32::kPurgeRxAbort | C32::kPurgeRxClear);
    devices.clear();
}

void TCustomComm32::MonitorEnded(std::uint64_t connection)
{
    // A notice of a connection closed meanwhile, or reopened, is stale.
    if (!FDevice || connection != FConnection || FGone || FDestroying)
        return;
    FGone = true;
    if (OnDeviceLost)
        OnDeviceLost(this);
}

void TCustomComm32::HandleSignal(TC32Thread* /*Sender*/, std::uint32_t Status)
{
    C32Os::TCommDevice* device = FDevice.get();
    if (!device || FDestroying)
        return;
    // A batch from the monitor comes with the bytes it has just taken in:
    // no need to ask the driver for its queue lengths on every event.
    if (FTC32Thread)
        device->ClearCommErrorHeld(&FErrors, &FCT);
    else
        device->ClearCommError(&FErrors, &FCT);
    for (std::uint32_t bit : C32::kEventBits) {
        if (FDevice.get() != device)
            return;  // a handler closed or reopened the port
        if (Status & bit)
            FireEvent(bit);
    }
}

void TCustomComm32::FireEvent(std::uint32_t EventBit)
{
    switch (EventBit) {
    case C32::kEvBreak:
        if (OnBreak)
            OnBreak(this);
        break;
    case C32::kEvCTS:
        if (OnCTS)
            OnCTS(this);
        break;
    case C32::kEvDSR:
        if (OnDSR)
            OnDSR(this);
        break;
    case C32::kEvError:
        if (OnError)
            OnError(this, std::int32_t(FErrors));
        break;
    case C32::kEvRing:
        if (OnRing)
            OnRing(this);
        break;
    case C32::kEvRlsd:
        if (OnRLSD)
            OnRLSD(this);
        break;
    case C32::kEvRxChar:
        if (OnRxChar)
            OnRxChar(this, std::int32_t(FCT.cbInQue));
        break;
    case C32::kEvRxFlag:
        if (OnRxFlag)
            OnRxFlag(this);
        break;
    case C32::kEvTxEmpty:
        if (OnTxEmpty)
            OnTxEmpty(this);
        break;
    default:
        break;
    }
}

void TCustomComm32::FireOpen(std::int32_t ProviderSubType, std::int32_t Error)
{
    if (OnOpen)
        OnOpen(this, ProviderSubType, Error);
}

void TCustomComm32::ApplyFlowControl(TDCB& dcb) const
{
    struct TRow
    {
        bool cts, dsr;
        std::uint32_t dtr, rts;
        bool outX, inX;
    };
    TRow row;
    switch (FFlowControl) {
    case fcNone:
        row = {false, false, C32::kControlOn, C32::kControlOn, false, false};
        break;
    case fcCTS:
        row = {true, false, C32::kControlOn, C32::kControlHandshake, false, false};
        break;
    case fcDTR:
        row = {false, true, C32::kControlHandshake, C32::kControlOn, false, false};
        break;
    case fcSoftware:
        row = {false, false, C32::kControlOn, C32::kControlOn, true, true};
        dcb.XonChar = FXonChar;
        dcb.XoffChar = FXoffChar;
        break;
    case fcRTSToggle:
        row = {false, false, C32::kControlOn, C32::kControlToggle, false, false};
        break;
    case fcDefault:
    default:
        return;  // what the device reported stays
    }
    SetFlag(dcb, C32::kDcbOutxCtsFlow, row.cts);
    SetFlag(dcb, C32::kDcbOutxDsrFlow, row.dsr);
    SetField(dcb, C32::kDcbDtrControlMask, C32::kDcbDtrControlShift, row.dtr);
    SetField(dcb, C32::kDcbRtsControlMask, C32::kDcbRtsControlShift, row.rts);
    SetFlag(dcb, C32::kDcbOutX, row.outX);
    SetFlag(dcb, C32::kDcbInX, row.inX);
}

void TCustomComm32::ApplyPropertiesToDCB()
{
    FDCB.EvtChar = FEvtChar;
    FDCB.BaudRate = BaudRateValue(FBaudRate);
    FDCB.Parity = FParity;
    FDCB.StopBits = FStopbits;
    FDCB.ByteSize = DatabitsValue(FDatabits);
    for (unsigned i = 0; i < std::size(C32::kOptionFlags); ++i)
        SetFlag(FDCB, C32::kOptionFlags[i], (FOptions >> i) & 1u);
}

template <typename Change>
void TCustomComm32::UpdateLine(Change change)
{
    if (!FDevice)
        return;
    FDevice->GetCommState(FDCB);
    change(FDCB);
    FDevice->SetCommState(FDCB);
}

void TCustomComm32::SetBaudRate(TBaudRate value)
{
    FBaudRate = value;
    UpdateLine([value](TDCB& dcb) { dcb.BaudRate = BaudRateValue(value); });
}

void TCustomComm32::SetParity(TParity value)
{
    FParity = value;
    UpdateLine([value](TDCB& dcb) { dcb.Parity = value; });
}

void TCustomComm32::SetStopbits(TStopbits value)
{
    FStopbits = value;
    UpdateLine([value](TDCB& dcb) { dcb.StopBits = value; });
}

void TCustomComm32::SetDatabits(TDatabits value)
{
    FDatabits = value;
    UpdateLine([value](TDCB& dcb) { dcb.ByteSize = DatabitsValue(value); });
}

void TCustomComm32::SetFlowControl(TFlowControl value)
{
    FFlowControl = value;
    UpdateLine([this](TDCB& dcb) { ApplyFlowControl(dcb); });
}

void TCustomComm32::SetXonChar(char value)
{
    FXonChar = value;
    UpdateLine([value](TDCB& dcb) { dcb.XonChar = value; });
}

void TCustomComm32::SetXoffChar(char value)
{
    FXoffChar = value;
    UpdateLine([value](TDCB& dcb) { dcb.XoffChar = value; });
}

void TCustomComm32::SetOptions(TComm32Options value)
{
    FOptions = value;
    UpdateLine([value](TDCB& dcb) {
        for (unsigned i = 0; i < std::size(C32::kOptionFlags); ++i)
            SetFlag(dcb, C32::kOptionFlags[i], (value >> i) & 1u);
    });
}

std::int32_t TCustomComm32::Write(const void* Buf, std::int32_t Count)
{
    if (FIOpending) {
        // A write that ended, well or not (a failure, a purge, a closed
        // port), no longer holds back the next one.
        if (FDevice && FDevice->WriteRunning())
            return 0;
        FIOpending = false;
    }
    if (!FDevice || Count < 0 || (Count > 0 && !Buf))
        return -1;
    std::int32_t written = 0;
    switch (FDevice->Write(Buf, Count, written)) {
    case C32Os::TWriteResult::Done:
        return written;
    case C32Os::TWriteResult::Pending:
        FIOpending = true;
        return 0;
    case C32Os::TWriteResult::Failed:
    default:
        return -1;
    }
}

std::int32_t TCustomComm32::Read(void* Buf, std::int32_t Count)
{
    if (!FDevice || Count < 0 || (Count > 0 && !Buf))
        return -1;
    return FDevice->ReadQueued(Buf, Count) ? Count : -1;
}

std::int32_t TCustomComm32::InQueCount()
{
    TComStat stat;
    if (FDevice && FDevice->ClearCommError(nullptr, &stat))
        FCT = stat;
    return std::int32_t(FCT.cbInQue);
}

std::int32_t TCustomComm32::OutQueCount()
{
    TComStat stat;
    if (FDevice && FDevice->ClearCommError(nullptr, &stat))
        FCT = stat;
    return std::int32_t(FCT.cbOutQue);
}

void TCustomComm32::PurgeIn()
{
    if (FDevice)
        FDevice->PurgeComm(C32::kPurgeRxAbort | C32::kPurgeRxClear);
}

void TCustomComm32::PurgeOut()
{
    if (FDevice)
        FDevice->PurgeComm(C32::kPurgeTxAbort | C32::kPurgeTxClear);
}

bool TCustomComm32::Escape(std::uint32_t Code)
{
    return FDevice && FDevice->EscapeCommFunction(Code);
}

bool TCustomComm32::DTR(bool State)
{
    return Escape(State ? C32::kSetDtr : C32::kClrDtr);
}

bool TCustomComm32::RTS(bool State)
{
    return Escape(State ? C32::kSetRts : C32::kClrRts);
}

bool TCustomComm32::Break(bool State)
{
    const bool done = Escape(State ? C32::kSetBreak : C32::kClrBreak);
    if (FDevice)
        FDevice->PurgeComm(C32::kPurgeTxAbort | C32::kPurgeRxAbort | C32::kPurgeTxClear | C32::kPurgeRxClear);
    return done;
}

bool TCustomComm32::XON(bool State)
{
    return Escape(State ? C32::kSetXon : C32::kSetXoff);
}

bool TCustomComm32::GetCtrlStatus(std::uint32_t& CtrlStatus)
{
    std::uint32_t status = 0;
    if (!FDevice || !FDevice->GetCommModemStatus(status))
        return false;
    CtrlStatus = status;
    return true;
}

bool TCustomComm32::GetModemLine(int Index)
{
    static constexpr std::uint32_t bits[4] = {C32::kMsCTS, C32::kMsDSR, C32::kMsRing, C32::kMsRlsd};
    std::uint32_t status = 0;
    if (Index < 1 || Index > 4 || !FDevice || !FDevice->GetCommModemStatus(status))
        return false;
    return (status & bits[Index - 1]) != 0;
}

bool TCustomComm32::CTS()
{
    return GetModemLine(1);
}

bool TCustomComm32::DSR()
{
    return GetModemLine(2);
}

bool TCustomComm32::RING()
{
    return GetModemLine(3);
}

bool TCustomComm32::RLSD()
{
    return GetModemLine(4);
}
