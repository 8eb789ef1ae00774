#pragma once

#include <QWidget>
#include <vector>

#include "config/FieldTable.h"

class QPushButton;
class TBoard;
class TBoardActions;
class TRegisterFields;

// One register page (DRVCTRL, CHOPCONF, AMPTRIM, LWCSCONF, DRVCONF), built
// from the field table: its group's fields with their captions, and Get and
// Set, whose buttons carry the group's names (BtnDrvCtrlGet, BtnLWSConfSet, ...).
// The page enters its fields into `fields`, which the Get and Set read and
// write whole: a Set builds each write from every field shown at that moment.
class TRegisterPage : public QWidget
{
    Q_OBJECT
public:
    TRegisterPage(RegisterGroup group, TRegisterFields& fields, TBoard& board, TBoardActions& actions,
                  QWidget* parent);

    RegisterGroup Group() const { return group_; }
    QPushButton* GetButton() const { return get_; }
    QPushButton* SetButton() const { return set_; }

    // Focus runs down the left column, then Get and Set, then the fields
    // placed apart, then `after` (a calculator group shown on the page).
    void SetTabOrder(const std::vector<QWidget*>& after = {});

    // Each Get sets its fields as their replies arrive, and each Set reads a
    // field when its write goes out; a missing reply raises and skips the
    // rest, Exchanged included.
    void BtnGetClick();
    void BtnSetClick();

    // CHOPCONF: the fields of the chopper mode not chosen are disabled, labels too.
    void CbChopConfChmChange();
    // DRVCTRL: interpolation works at 16 microsteps, which MRES then shows, locked.
    void CheckDrvCtrlIntpolClick();

signals:
    // A Get or Set has run to its end: what is derived from the exchanged
    // values (the calculators) follows.
    void Exchanged();

private:
    bool Holds(FieldId id) const { return Field(id).group == group_; }
    void BuildFields();
    void BuildButtons();

    RegisterGroup group_;
    TRegisterFields& fields_;
    TBoard& board_;
    TBoardActions& actions_;
    QPushButton* get_ = nullptr;
    QPushButton* set_ = nullptr;
};
