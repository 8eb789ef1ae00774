#include "monitor/GraphHistory.h"

#include <cstring>

void TGraphHistory::Append(uint16_t loadWatch, uint8_t ampTrim)
{
    if (TimeStep < LastIndex) {
        ++TimeStep;
    } else {
        // A TimeStep beyond the last index would write past the lines.
        TimeStep = LastIndex;
        std::memmove(ATLine.data(), ATLine.data() + 1, LastIndex * sizeof(ATLine[0]));
        std::memmove(LWLine.data(), LWLine.data() + 1, LastIndex * sizeof(LWLine[0]));
    }
    LWLine[TimeStep] = loadWatch;
    ATLine[TimeStep] = ampTrim;
}
