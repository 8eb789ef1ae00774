#pragma once

#include <exception>

// A failure that ends a handler without a message: the user called off what
// the handler was doing. Kept apart from the application object so that
// code without a window can raise and catch it.
class ESilentAbort : public std::exception
{
};
