/*
 * Reads and writes the settings fields' values through the widgets entered for each field id,
 * turning each control kind into a plain int and back. FieldValue and SetFieldValue cast the
 * stored control by the kind the field table gives, so the control entered for a field has to be
 * of that kind.
 */
#include "app/registers/RegisterFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "toolkit/TSpinEdit.h"

void TRegisterFields::Enter(FieldId id, QWidget* control, QLabel* label)
{
    controls_[Index(id)] = control;
    labels_[Index(id)] = label;
}

int TRegisterFields::FieldValue(FieldId id) const
{
    QWidget* control = Control(id);
    switch (Field(id).kind) {
    case FieldKind::List:
        return static_cast<QComboBox*>(control)->currentIndex();
    case FieldKind::Check:
        return static_cast<QCheckBox*>(control)->isChecked() ? 1 : 0;
    case FieldKind::Spin: {
        // A typed value stays as typed until focus leaves; keep it within int.
        const std::int64_t v = static_cast<TSpinEdit*>(control)->Value();
        // A spin value beyond int's range becomes INT_MIN or INT_MAX rather than wrapping.
        return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    }
    }
    return 0;
}

void TRegisterFields::SetFieldValue(FieldId id, int value)
{
    QWidget* control = Control(id);
    switch (Field(id).kind) {
    case FieldKind::List: {
        auto* list = static_cast<QComboBox*>(control);
        // An index outside the items leaves the list with no selection.
        list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
        break;
    }
    case FieldKind::Check:
        static_cast<QCheckBox*>(control)->setChecked(value != 0);
        break;
    case FieldKind::Spin:
        static_cast<TSpinEdit*>(control)->SetValue(value);
        break;
    }
}

RegisterValues TRegisterFields::CurrentValues() const
{
    RegisterValues values;
    // Fields are visited in id order, so v is indexed by field id.
    for (int i = 0; i < FieldCount; ++i)
        values.v[static_cast<std::size_t>(i)] = FieldValue(static_cast<FieldId>(i));
    return values;
}
