#pragma once

// Serial port component: opens one device exclusively, sends without making
// the user-interface thread wait, hands out bytes already received, and runs
// a monitor thread that hands each batch of line events to the
// user-interface thread, where the handlers fire.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/TThread.h"

enum TBaudRate : std::uint8_t {
    cbr110,
    cbr300,
    cbr600,
    cbr1200,
    cbr2400,
    cbr4800,
    cbr9600,
    cbr14400,
    cbr19200,
    cbr38400,
    cbr56000,
    cbr57600,
    cbr115200,
    cbr128000,
    cbr256000
};
enum TParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : std::uint8_t { sb10, sb15, sb20 };
enum TDatabits : std::uint8_t { da4, da5, da6, da7, da8 };
enum TFlowControl : std::uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault, fcRTSToggle };
enum TComm32Option : std::uint8_t { osParityCheck, osDsrSensitivity, osIgnoreXOff, osErrorChar, osNullStrip };
enum TC32EventState : std::uint8_t {
    evBreak,
    evCTS,
    evDSR,
    evError,
    evRing,
    evRlsd,
    evRxChar,
    evRxFlag,
    evTxEmpty
};

// Sets: bit n stands for the member with ordinal n.
using TComm32Options = std::uint8_t;
using TC32EventType = std::uint16_t;
inline constexpr TC32EventType kAllC32Events = 511;

constexpr TComm32Options OptionSet(TComm32Option o) { return TComm32Options(1u << o); }
constexpr TC32EventType EventSet(TC32EventState e) { return TC32EventType(1u << e); }
constexpr bool InSet(TComm32Options set, TComm32Option o) { return (set >> o) & 1u; }
constexpr bool InSet(TC32EventType set, TC32EventState e) { return (set >> e) & 1u; }

namespace C32 {

// Event bits of one wait, one per TC32EventState (the device's numbering,
// not the ordinal).
inline constexpr std::uint32_t kEvRxChar = 0x0001;
inline constexpr std::uint32_t kEvRxFlag = 0x0002;
inline constexpr std::uint32_t kEvTxEmpty = 0x0004;
inline constexpr std::uint32_t kEvCTS = 0x0008;
inline constexpr std::uint32_t kEvDSR = 0x0010;
inline constexpr std::uint32_t kEvRlsd = 0x0020;
inline constexpr std::uint32_t kEvBreak = 0x0040;
inline constexpr std::uint32_t kEvError = 0x0080;
inline constexpr std::uint32_t kEvRing = 0x0100;

// Event bit of each TC32EventState, in ordinal order; also the order in
// which the handlers of one batch fire.
inline constexpr std::uint32_t kEventBits[9] = {kEvBreak, kEvCTS, kEvDSR, kEvError, kEvRing,
                                                kEvRlsd, kEvRxChar, kEvRxFlag, kEvTxEmpty};
std::uint32_t EventMask(TC32EventType events);

// Line-error flags.
inline constexpr std::uint32_t kCeRxOver = 0x0001;  // receive queue full, bytes lost
inline constexpr std::uint32_t kCeOverrun = 0x0002;
inline constexpr std::uint32_t kCeRxParity = 0x0004;
inline constexpr std::uint32_t kCeFrame = 0x0008;
inline constexpr std::uint32_t kCeBreak = 0x0010;

// Modem status bits.
inline constexpr std::uint32_t kMsCTS = 0x0010;
inline constexpr std::uint32_t kMsDSR = 0x0020;
inline constexpr std::uint32_t kMsRing = 0x0040;
inline constexpr std::uint32_t kMsRlsd = 0x0080;

// Escape function codes.
inline constexpr std::uint32_t kSetXoff = 1;
inline constexpr std::uint32_t kSetXon = 2;
inline constexpr std::uint32_t kSetRts = 3;
inline constexpr std::uint32_t kClrRts = 4;
inline constexpr std::uint32_t kSetDtr = 5;
inline constexpr std::uint32_t kClrDtr = 6;
inline constexpr std::uint32_t kSetBreak = 8;
inline constexpr std::uint32_t kClrBreak = 9;

// Purge flags.
inline constexpr std::uint32_t kPurgeTxAbort = 0x0001;
inline constexpr std::uint32_t kPurgeRxAbort = 0x0002;
inline constexpr std::uint32_t kPurgeTxClear = 0x0004;
inline constexpr std::uint32_t kPurgeRxClear = 0x0008;

// Flags word of the line settings.
inline constexpr std::uint32_t kDcbBinary = 0x0001;
inline constexpr std::uint32_t kDcbParity = 0x0002;
inline constexpr std::uint32_t kDcbOutxCtsFlow = 0x0004;
inline constexpr std::uint32_t kDcbOutxDsrFlow = 0x0008;
inline constexpr std::uint32_t kDcbDtrControlMask = 0x0030;
inline constexpr unsigned kDcbDtrControlShift = 4;
inline constexpr std::uint32_t kDcbDsrSensitivity = 0x0040;
inline constexpr std::uint32_t kDcbTxContinueOnXoff = 0x0080;
inline constexpr std::uint32_t kDcbOutX = 0x0100;
inline constexpr std::uint32_t kDcbInX = 0x0200;
inline constexpr std::uint32_t kDcbErrorChar = 0x0400;
inline constexpr std::uint32_t kDcbNull = 0x0800;
inline constexpr std::uint32_t kDcbRtsControlMask = 0x3000;
inline constexpr unsigned kDcbRtsControlShift = 12;
inline constexpr std::uint32_t kDcbAbortOnError = 0x4000;

inline constexpr std::uint32_t kControlOff = 0;
inline constexpr std::uint32_t kControlOn = 1;
inline constexpr std::uint32_t kControlHandshake = 2;
inline constexpr std::uint32_t kControlToggle = 3;  // RTS only

// Option flag of each TComm32Option, in ordinal order.
inline constexpr std::uint32_t kOptionFlags[5] = {kDcbParity, kDcbDsrSensitivity, kDcbTxContinueOnXoff,
                                                  kDcbErrorChar, kDcbNull};

inline constexpr std::uint32_t kBaudRates[15] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Parity and stop-bits codes of the line settings.
inline constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4;
inline constexpr std::uint8_t kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2;

// Provider subtype of a serial line.
inline constexpr std::int32_t kProviderRs232 = 1;

// Device handle value meaning "no port".
using THandle = std::intptr_t;
inline constexpr THandle kInvalidHandle = -1;

}  // namespace C32

// Line settings as the device keeps them. Members the platform has no
// meaning for are kept as given and reported back.
struct TDCB
{
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;

    bool operator==(const TDCB& o) const;
    bool operator!=(const TDCB& o) const { return !(*this == o); }
};

struct TCommConfig
{
    TDCB dcb;
    std::uint32_t dwProviderSubType = 0;
};

struct TComStat
{
    std::uint32_t Flags = 0;
    std::uint32_t cbInQue = 0;
    std::uint32_t cbOutQue = 0;
};

struct TCommTimeouts
{
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

namespace C32Os {
class TCommDevice;
class TSignal;
}  // namespace C32Os

class TC32Thread;

class TCustomComm32 : public QObject
{
public:
    explicit TCustomComm32(QObject* owner = nullptr);
    ~TCustomComm32() override;
    TCustomComm32(const TCustomComm32&) = delete;
    TCustomComm32& operator=(const TCustomComm32&) = delete;

    // Closes first, then opens DeviceName; OnOpen fires at the end in every
    // case. Success is read afterwards with Enabled().
    void Open();
    void Close();
    bool Enabled() const;

    // Bytes written at once, 0 when the write goes on in the background or
    // an earlier one still does (nothing of Buf is sent then), -1 on failure.
    std::int32_t Write(const void* Buf, std::int32_t Count);
    // Count bytes already received, or -1 (fewer queued, or no port) with
    // the queue left as it was. Never waits.
    std::int32_t Read(void* Buf, std::int32_t Count);
    std::int32_t InQueCount();
    std::int32_t OutQueCount();
    void PurgeIn();
    void PurgeOut();

    bool DTR(bool State);
    bool RTS(bool State);
    bool Break(bool State);
    bool XON(bool State);
    bool GetCtrlStatus(std::uint32_t& CtrlStatus);
    bool CTS();
    bool DSR();
    bool RING();
    bool RLSD();

    C32::THandle Handle() const;
    // The monitor thread exists and has not ended by itself (device gone).
    bool MonitorRunning() const;
    // OnDeviceLost has fired for the open port.
    bool DeviceGone() const { return FDevice && FGone; }

    void HandleSignal(TC32Thread* Sender, std::uint32_t Status);
    virtual void FireEvent(std::uint32_t EventBit);
    virtual void FireOpen(std::int32_t ProviderSubType, std::int32_t Error);
    void ApplyFlowControl(TDCB& dcb) const;

    // Properties.
    QString DeviceName() const { return FDeviceName; }
    void SetDeviceName(const QString& value) { FDeviceName = value; }
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    TStopbits Stopbits() const { return FStopbits; }
    void SetStopbits(TStopbits value);
    TDatabits Databits() const { return FDatabits; }
    void SetDatabits(TDatabits value);
    TC32EventType MonitorEvents() const { return FMonitorEvents; }
    void SetMonitorEvents(TC32EventType value) { FMonitorEvents = value; }
    std::int32_t ReadBufferSize() const { return FReadBufferSize; }
    void SetReadBufferSize(std::int32_t value) { FReadBufferSize = value; }
    std::int32_t WriteBufferSize() const { return FWriteBufferSize; }
    void SetWriteBufferSize(std::int32_t value) { FWriteBufferSize = value; }
    TFlowControl FlowControl() const { return FFlowControl; }
    void SetFlowControl(TFlowControl value);
    char XonChar() const { return FXonChar; }
    void SetXonChar(char value);
    char XoffChar() const { return FXoffChar; }
    void SetXoffChar(char value);
    char EvtChar() const { return FEvtChar; }
    void SetEvtChar(char value) { FEvtChar = value; }
    TComm32Options Options() const { return FOptions; }
    void SetOptions(TComm32Options value);
    bool Simple() const { return FSimple; }
    void SetSimple(bool value) { FSimple = value; }

    // Records of the last queries, for whoever wants the details.
    const TDCB& DCB() const { return FDCB; }
    const TComStat& ComStat() const { return FCT; }
    std::uint32_t Errors() const { return FErrors; }
    bool IOPending() const { return FIOpending; }

    std::function<void(TCustomComm32* Sender, std::int32_t ProviderSubType, std::int32_t Error)> OnOpen;
    std::function<void(TCustomComm32* Sender)> OnBreak;
    std::function<void(TCustomComm32* Sender)> OnCTS;
    std::function<void(TCustomComm32* Sender)> OnDSR;
    std::function<void(TCustomComm32* Sender, std::int32_t Errors)> OnError;
    std::function<void(TCustomComm32* Sender)> OnRing;
    std::function<void(TCustomComm32* Sender)> OnRLSD;
    std::function<void(TCustomComm32* Sender, std::int32_t Count)> OnRxChar;
    std::function<void(TCustomComm32* Sender)> OnRxFlag;
    std::function<void(TCustomComm32* Sender)> OnTxEmpty;
    // Fires once on the user-interface thread, soon after the monitor has
    // ended because the device went away (unplugged, hung up, failed); the
    // port stays open until Close. Not a Win32 event: the monitor's own end.
    std::function<void(TCustomComm32* Sender)> OnDeviceLost;

private:
    // Writes the line settings of the properties into FDCB (open step 5.5).
    void ApplyPropertiesToDCB();
    // A property of the line changed: re-read, change, apply while open.
    template <typename Change>
    void UpdateLine(Change change);
    bool GetModemLine(int Index);
    bool Escape(std::uint32_t Code);
    void ReapRetired();
    void MonitorEnded(std::uint64_t connection);

    std::unique_ptr<C32Os::TCommDevice> FDevice;  // no port when empty
    TComStat FCT;
    TDCB FDCB;
    TCommConfig FCommConfig;
    std::unique_ptr<TC32Thread> FTC32Thread;
    std::uint32_t FErrors = 0;
    bool FIOpending = false;
    QString FDeviceName = QStringLiteral("COM2");
    TBaudRate FBaudRate = cbr9600;
    TParity FParity = paNone;
    TStopbits FStopbits = sb10;
    TDatabits FDatabits = da8;
    TC32EventType FMonitorEvents = kAllC32Events;
    std::int32_t FReadBufferSize = 4096;
    std::int32_t FWriteBufferSize = 2048;
    TFlowControl FFlowControl = fcDefault;
    char FXonChar = 17;
    char FXoffChar = 19;
    char FEvtChar = 0;
    TComm32Options FOptions = 0;
    bool FSimple = false;
    std::uint64_t FConnection = 0;  // counts the opens, so a late notice finds its own
    bool FGone = false;

    // Handlers run inside a hand-over, which the monitor thread waits for
    // before it ends; a Close from there cannot wait for that thread, so the old connection
    // is parked here and finished once the hand-over is over.
    int FHandOverDepth = 0;
    bool FClosing = false;
    bool FDestroying = false;
    std::vector<std::unique_ptr<TC32Thread>> FRetiredThreads;
    std::vector<std::unique_ptr<C32Os::TCommDevice>> FRetiredDevices;
};

class TComm32 : public TCustomComm32
{
public:
    explicit TComm32(QObject* owner = nullptr)
        : TCustomComm32(owner)
    {
    }
};

// The event monitor of an open port. It waits for line events and hands
// each batch to the user-interface thread through OnSignal, without waiting
// for it unless the batch before is still queued.
class TC32Thread : public TThread
{
public:
    TC32Thread(C32Os::TCommDevice* Device, TC32EventType Events);
    ~TC32Thread() override;  // waits for the run body, then frees the close signal

    void ReleaseThread();  // wakes the thread out of its wait for good
    std::function<void(TC32Thread* Sender, std::uint32_t Status)> OnSignal;
    // Handed over to the user-interface thread as the monitor ends by itself
    // (not by a close): the device went away or its wait failed.
    std::function<void()> OnEnded;

protected:
    void Execute() override;

private:
    void DeliverSignal(std::uint32_t status);

    C32Os::TCommDevice* FDevice;
    std::unique_ptr<C32Os::TSignal> hCloseEvent;
};
