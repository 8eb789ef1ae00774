#include "app/QRXM_DB718Main.h"

#include "link/ModuleExchange.h"

bool TFormEval953Main::ExecuteCommand(std::uint16_t address, std::uint8_t command, std::uint8_t type,
                                      std::uint8_t motor, std::int32_t value, bool wait, bool fail)
{
    return Exchange->ExecuteCommand(address, command, type, motor, value, wait, fail);
}

void TFormEval953Main::Comm32RxChar(TCustomComm32* Sender, std::int32_t Count)
{
    Exchange->Comm32RxChar(Sender, Count);
}
