#pragma once

#include <array>

#include "config/FieldTable.h"

class QLabel;
class QWidget;

// The settings fields of the five register pages by field: the file
// handlers, the export and the board's store read and write all of them
// at once. Each page enters its controls as it builds them.
class TRegisterFields
{
public:
    void Enter(FieldId id, QWidget* control, QLabel* label);

    QWidget* Control(FieldId id) const { return controls_[Index(id)]; }
    QLabel* Label(FieldId id) const { return labels_[Index(id)]; }  // nullptr for check boxes

    int FieldValue(FieldId id) const;           // list index (-1 none), spin value, check 0/1
    void SetFieldValue(FieldId id, int value);  // with the controls' own rules
    RegisterValues CurrentValues() const;

private:
    static std::size_t Index(FieldId id) { return static_cast<std::size_t>(id); }
    std::array<QWidget*, FieldCount> controls_{};
    std::array<QLabel*, FieldCount> labels_{};
};
