#pragma once

#include <QString>

#include <exception>

// A failure that ends a handler without a message: the user called off what
// the handler was doing. Kept apart from the application object so that
// code without a window can raise and catch it.
class ESilentAbort : public std::exception
{
};

// Text shown by the top-level error box (and printed by the command line): a
// message whose last character sorts above '.' gains a full stop, so "The
// board does not respond!" stays as it is.
QString ErrorBoxText(const QString& message);
