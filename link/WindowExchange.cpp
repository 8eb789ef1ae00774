#include "app/QRXM_DB718Main.h"

#include "link/ModuleExchange.h"

void TFormEval953Main::Comm32RxChar(TCustomComm32* Sender, std::int32_t Count)
{
    Exchange->Comm32RxChar(Sender, Count);
}
