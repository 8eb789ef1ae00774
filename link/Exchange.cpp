/*
 * The shared half of the module exchange: fixed-address wrappers over ExecuteCommand, the single
 * mapping from how a reply wait ended to a result or exception, and the record of an abandoned
 * request that decides whether the next request must drain the line first.
 */
#include "link/Exchange.h"

int32_t TExchange::GetParameter(uint8_t parameter)
{
    ExecuteCommand(kModuleAddress, kCmdGetParameter, parameter, kMotor, 0, true, true);
    return ReplyValue(RxData);
}

void TExchange::SetParameter(uint8_t parameter, int32_t value)
{
    ExecuteCommand(kModuleAddress, kCmdSetParameter, parameter, kMotor, value, true, true);
}

void TExchange::Execute(uint8_t command, uint8_t type, int32_t value)
{
    ExecuteCommand(kModuleAddress, command, type, kMotor, value, true, true);
}

bool TExchange::Finish(TReplyEnd end, uint8_t command, uint8_t type, bool fail)
{
    const bool answered = end == TReplyEnd::Answered;
    if (answered)
        ++Answered;
    // OnIdle runs before any of the exceptions below, so it fires on every end, failed ones
    // included.
    if (OnIdle)
        OnIdle();
    // A cancel without `fail` just returns false, while an interrupt throws whatever `fail` says.
    if (end == TReplyEnd::Cancelled && fail)
        throw EExchangeCancelled();
    if (end == TReplyEnd::Interrupted)
        throw EWaitInterrupted();
    if (!answered && fail)
        throw EBoardNotResponding(command, type);
    return answered;
}

bool TExchange::MustDrainBefore(uint8_t command)
{
    if (!abandoned_.pending)
        return false;
    if (TickDiffAbs(TickCount(), abandoned_.sentAt) >= LateReplyBoundMs()) {
        abandoned_.pending = false;
        return false;
    }
    // Another command's reply is told apart by its echo of the command.
    return abandoned_.command == command;
}

std::function<TExchange::TWaitVerdict()> TExchange::ReplyWaitCheck()
{
    if (!WaitCheck)
        return nullptr;
    return [this] {
        const TWaitVerdict verdict = WaitCheck();
        // Stop and Closed become Go here, so only an interrupt or a lost port ends a wait for a
        // reply.
        return verdict == TWaitVerdict::Interrupt || verdict == TWaitVerdict::Lost ? verdict : TWaitVerdict::Go;
    };
}
