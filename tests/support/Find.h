#pragma once

#include <QObject>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

// The window's controls by object name, as a user's script or a screen reader
// finds them. A missing or mistyped name throws, so the test stops with the
// name in its failure instead of crashing on a null pointer.
template <class T>
T* Find(const QObject& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        const std::string what = std::string("no ") + T::staticMetaObject.className() + " named " + name + " below "
                                 + root.metaObject()->className();
        ADD_FAILURE() << what;
        throw std::runtime_error(what);
    }
    return found;
}
