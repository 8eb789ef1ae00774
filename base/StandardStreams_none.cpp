#include "base/StandardStreams.h"

// Where the system gives no way to tell a closed descriptor, there is
// nothing to take: the streams stay as the caller left them.
void OpenClosedStandardStreams()
{
}
