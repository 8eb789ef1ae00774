/*
 * Gives error box text its closing full stop; an empty message passes through unchanged.
 */
#include "base/Failures.h"

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
