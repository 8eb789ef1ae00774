#pragma once

// The register groups and fields by the names the configuration file gives
// them: sections DRVCTRL ... DRVCONF (the tab caption LWCSCONF is taken for
// LWSCONF) and their keys (Intpol, MStepRes, TOff, LWThreshold, CS, ...).
// TST, which the file does not store, is "Tst".

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "config/FieldTable.h"

std::optional<RegisterGroup> GroupFromName(const QString& name);
QString GroupNameText(RegisterGroup group);
// "DRVCTRL, CHOPCONF, AMPTRIM, LWSCONF, DRVCONF"; with the page captions,
// "... LWSCONF (or LWCSCONF), ..." where a page says it otherwise.
QString GroupNameList(bool withPageCaptions = false);

// Every field of the group, in page order; the CHOPCONF fields of both modes.
std::vector<FieldId> GroupFields(RegisterGroup group);
std::optional<FieldId> FieldFromKey(RegisterGroup group, const QString& key);
QString FieldKey(FieldId id);

// Why the value does not fit the field (a list index outside its items, a
// spin value outside its range, a check other than 0 or 1); empty when it
// fits.
QString FieldValueProblem(FieldId id, int value);
// "LWSCONF CS = 40 is outside 0..31", the value as the caller writes it.
QString FieldValueOutside(FieldId id, const QString& valueText);
// The values the field takes, lowest and highest.
std::pair<int, int> FieldValueRange(FieldId id);

// "const. Toff" or "standard": the chopper mode a CHOPCONF field belongs to.
QString ChopperModeName(ChopperMode mode);
