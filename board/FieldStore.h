#pragma once

#include "config/FieldTable.h"

// Where a register group's Get puts its values and its Set takes them from.
// Read is called at the moment an exchange is built, Write as its reply has
// come in; the window's store is its settings fields, with their rules.
class TFieldStore
{
public:
    virtual ~TFieldStore() = default;
    // List index (-1 with no selection), spin value, check 0 or 1.
    virtual int Read(FieldId id) const = 0;
    // What the field holds afterwards is read back with Read.
    virtual void Write(FieldId id, int value) = 0;
};

// Field values held in memory, with the rules of the window's fields: a list
// shows no selection for an index outside its items, a spin clamps, a check
// is 0 or 1.
class TValueStore : public TFieldStore
{
public:
    explicit TValueStore(const RegisterValues& values = StartValues())
        : values(values)
    {
    }
    int Read(FieldId id) const override { return values[id]; }
    void Write(FieldId id, int value) override { values[id] = FieldValueAfterSet(id, value); }

    RegisterValues values;
};
