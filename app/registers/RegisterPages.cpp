/*
 * Builds the register pages' settings fields from the field table and keeps them in two arrays
 * indexed by field id, one of controls and one of caption labels, where check boxes have a null
 * label because they carry their own caption. BuildRegisterPages makes every field and evens each
 * page's column widths. It then wires the chopper-mode and interpolation handlers and creates each
 * page's Get and Set buttons. SetRegisterTabOrder reads those buttons, so it must run afterwards.
 * FieldValue and SetFieldValue turn a control into one int and back according to its kind, and
 * CurrentValues gathers every field into one RegisterValues snapshot.
 */
#include "app/QRXM_DB718Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "app/Widgets.h"
#include "toolkit/Application.h"
#include "toolkit/TSpinEdit.h"

namespace {

// Layout in pixels: a field's top is kTop plus its row times kRowPitch, so row 3 sits at 12 + 3 ×
// 28 = 96; column 0 starts at kLeftX and any other column at kApartX.
constexpr int kTop = 12;
constexpr int kRowPitch = 28;
constexpr int kLeftX = 12;
constexpr int kApartX = 300;   // CHOPCONF's right column
constexpr int kControlWidth = 92;
constexpr int kNarrowWidth = 76;  // CHOPCONF's left column leaves room for the right one
constexpr int kButtonTop = 200;

QString LabelObjectName(const FieldDef& def)
{
    // The table's own label name wins; otherwise the name is derived from the control name by
    // dropping a leading "Edit" (4 characters) or else the first 2 characters, then prefixing
    // "Lbl", so "EditFoo" and "CbFoo" both give "LblFoo".
    if (def.labelName)
        return QString::fromLatin1(def.labelName);
    QString name = QString::fromLatin1(def.controlName);
    name.remove(0, name.startsWith(QLatin1String("Edit")) ? 4 : 2);
    return QStringLiteral("Lbl") + name;
}

// One settings field with its caption, at its row and column.
QWidget* MakeField(const FieldDef& def, QWidget* page, QLabel*& label)
{
    const QString caption = QString::fromUtf8(def.caption);
    // Only column 0 goes to the left; any other column value lands at kApartX.
    const int x = def.column == 0 ? kLeftX : kApartX;
    const int y = kTop + def.row * kRowPitch;
    // Only CHOPCONF's left column starts narrow, and FitColumn may still widen it to its widest
    // list.
    const int width = def.group == RegisterGroup::ChopConf && def.column == 0 ? kNarrowWidth : kControlWidth;
    QWidget* control = nullptr;
    label = nullptr;
    switch (def.kind) {
    case FieldKind::Check: {
        auto* check = new QCheckBox(caption, page);
        // A check box has no separate label and is placed 2 pixels below the row top that lists
        // and spins use.
        check->move(x, y + 2);
        check->adjustSize();
        control = check;
        break;
    }
    case FieldKind::List: {
        auto* list = new QComboBox(page);
        for (const char* item : def.items)
            list->addItem(QString::fromUtf8(item));
        // For a list, def.start is an item index; for a spin it is the start value.
        list->setCurrentIndex(def.start);
        list->setGeometry(x, y, width, 21);
        control = list;
        break;
    }
    case FieldKind::Spin: {
        auto* spin = new TSpinEdit(page);
        spin->SetRange(def.minimum, def.maximum);
        spin->SetValue(def.start);
        spin->setGeometry(x, y, width, 22);
        control = spin;
        break;
    }
    }
    control->setObjectName(QString::fromLatin1(def.controlName));
    control->setAccessibleName(caption);
    if (def.kind != FieldKind::Check) {
        label = new QLabel(caption, page);
        label->setObjectName(LabelObjectName(def));
        // The label goes 6 pixels past the control's right edge; FitColumn repeats this offset
        // after it changes the width.
        label->move(x + width + 6, y + 3);
        label->adjustSize();
        // As buddy, the control takes focus when the caption's mnemonic is used.
        label->setBuddy(control);
    }
    return control;
}

// A list as wide as its longest item needs, in whatever font the window
// ended up with ("const. Toff" is cut off in a narrow box); the fields of a
// column keep one width, so their captions stay in line.
void FitColumn(const std::array<QWidget*, FieldCount>& controls, const std::array<QLabel*, FieldCount>& labels,
               RegisterGroup group, int column)
{
    // The first pass takes the widest current width among the column's non-check fields, and for
    // lists also the size hint, which follows the items and the font. The second pass gives every
    // field that width and re-places its label. For example, two widths of 92 and a list hinting
    // 110 make all three 110 wide. A column with no such fields changes nothing.
    int width = 0;
    std::vector<const FieldDef*> fields;
    for (const FieldDef& def : Fields()) {
        if (def.group != group || def.column != column || def.kind == FieldKind::Check)
            continue;
        QWidget* control = controls[static_cast<std::size_t>(def.id)];
        width = std::max(width, control->width());
        if (def.kind == FieldKind::List)
            width = std::max(width, control->sizeHint().width());
        fields.push_back(&def);
    }
    for (const FieldDef* def : fields) {
        QWidget* control = controls[static_cast<std::size_t>(def->id)];
        control->resize(width, control->height());
        if (QLabel* label = labels[static_cast<std::size_t>(def->id)])
            label->move(control->x() + width + 6, label->y());
    }
}

template <typename T>
T* As(const std::array<QWidget*, FieldCount>& controls, FieldId id)
{
    // The field's kind is not checked here; the caller picks T to match that field's table entry.
    return static_cast<T*>(controls[static_cast<std::size_t>(id)]);
}

} // namespace

QWidget* TFormEval953Main::RegisterPage(RegisterGroup group) const
{
    // The group's enum value is used directly as the tab index.
    return registerTabs_[static_cast<std::size_t>(group)];
}

QWidget* TFormEval953Main::FieldControl(FieldId id) const
{
    return FieldControls[static_cast<std::size_t>(id)];
}

QLabel* TFormEval953Main::FieldLabel(FieldId id) const
{
    return FieldLabels[static_cast<std::size_t>(id)];
}

void TFormEval953Main::BuildRegisterPages()
{
    // Each field goes onto its group's page, and both arrays are filled at its id; every later
    // lookup by FieldId relies on this loop.
    for (const FieldDef& def : Fields()) {
        QLabel* label = nullptr;
        const auto i = static_cast<std::size_t>(def.id);
        FieldControls[i] = MakeField(def, RegisterPage(def.group), label);
        FieldLabels[i] = label;
    }
    // Widths are evened only once every field exists, because FitColumn reads all controls of a
    // column.
    for (RegisterGroup group : kRegisterGroups) {
        FitColumn(FieldControls, FieldLabels, group, 0);
        FitColumn(FieldControls, FieldLabels, group, 1);
    }
    // DRVCONF's test-mode box stands alone at the top right.
    QWidget* tst = FieldControls[static_cast<std::size_t>(FieldId::TestMode)];
    // The box is placed by its right edge: its left is 505 minus its own width, so a wider box
    // grows leftwards.
    tst->move(505 - tst->width(), kTop + 2);

    // The controls the handlers below reach by name; the rest by field.
    const auto& c = FieldControls;
    CheckDrvCtrlIntpol = As<QCheckBox>(c, FieldId::Intpol);
    CbDrvCtrlMRes = As<QComboBox>(c, FieldId::MRes);
    CbChopConfChm = As<QComboBox>(c, FieldId::Chm);
    const auto label = [this](FieldId id) { return FieldLabels[static_cast<std::size_t>(id)]; };
    LblDrvCtrlMRes = label(FieldId::MRes);

    // A list's handler answers the user's pick only (activated), never an
    // index set by the program; a check box's answers every change of state.
    connect(CbChopConfChm, &QComboBox::activated, this, [this] { CbChopConfChmChange(); });
    connect(CheckDrvCtrlIntpol, &QCheckBox::toggled, this, [this] { CheckDrvCtrlIntpolClick(); });
    // Setting the start index never emits activated, so this explicit call is what first applies
    // the mode rule to the fields.
    CbChopConfChmChange();  // the const. Toff group starts disabled

    // Each row pairs a group with the member pointers to fill and the handlers to bind, so one
    // loop makes the buttons of all five pages.
    struct Buttons { RegisterGroup group; QPushButton** get; QPushButton** set;
                     void (TFormEval953Main::*onGet)(); void (TFormEval953Main::*onSet)(); };
    const Buttons buttons[] = {
        {RegisterGroup::DrvCtrl, &BtnDrvCtrlGet, &BtnDrvCtrlSet,
         &TFormEval953Main::BtnDrvCtrlGetClick, &TFormEval953Main::BtnDrvCtrlSetClick},
        {RegisterGroup::ChopConf, &BtnChopConfGet, &BtnChopConfSet,
         &TFormEval953Main::BtnChopConfGetClick, &TFormEval953Main::BtnChopConfSetClick},
        {RegisterGroup::AmpTrim, &BtnAmpTrimGet, &BtnAmpTrimSet,
         &TFormEval953Main::BtnAmpTrimGetClick, &TFormEval953Main::BtnAmpTrimSetClick},
        {RegisterGroup::LwsConf, &BtnLWSConfGet, &BtnLWSConfSet,
         &TFormEval953Main::BtnLWSConfGetClick, &TFormEval953Main::BtnLWSConfSetClick},
        {RegisterGroup::DrvConf, &BtnDrvConfGet, &BtnDrvConfSet,
         &TFormEval953Main::BtnDrvConfGetClick, &TFormEval953Main::BtnDrvConfSetClick},
    };
    for (const Buttons& b : buttons) {
        QWidget* page = RegisterPage(b.group);
        *b.get = MakeButton(page, GetButtonName(b.group), QStringLiteral("&Get"), {kLeftX, kButtonTop, 75, 25});
        *b.set = MakeButton(page, SetButtonName(b.group), QStringLiteral("&Set"), {426, kButtonTop, 75, 25});
        // Each connection captures its own row's handler by value, because the row table goes out
        // of scope when this function returns.
        connect(*b.get, &QPushButton::clicked, this, [this, f = b.onGet] { RunBoardButton(f); });
        connect(*b.set, &QPushButton::clicked, this, [this, f = b.onSet] { RunBoardButton(f); });
    }
}

// Focus runs down the left column, then Get and Set, then the fields placed
// apart; the pages' own builders for the calculator groups come after.
void TFormEval953Main::SetRegisterTabOrder()
{
    // Reads the button members, so it needs BuildRegisterPages to have set them first.
    struct PageButtons { RegisterGroup group; QPushButton* get; QPushButton* set; };
    const PageButtons pages[] = {
        {RegisterGroup::DrvCtrl, BtnDrvCtrlGet, BtnDrvCtrlSet},
        {RegisterGroup::ChopConf, BtnChopConfGet, BtnChopConfSet},
        {RegisterGroup::AmpTrim, BtnAmpTrimGet, BtnAmpTrimSet},
        {RegisterGroup::LwsConf, BtnLWSConfGet, BtnLWSConfSet},
        {RegisterGroup::DrvConf, BtnDrvConfGet, BtnDrvConfSet},
    };
    for (const PageButtons& p : pages) {
        // The chain is built as left-column fields, Get, Set, then the fields apart, plus
        // EditRSense for LWSCONF; each neighbouring pair is then linked.
        std::vector<QWidget*> chain;
        for (FieldId id : PageLeftColumn(p.group))
            chain.push_back(FieldControls[static_cast<std::size_t>(id)]);
        chain.push_back(p.get);
        chain.push_back(p.set);
        for (FieldId id : PageApart(p.group))
            chain.push_back(FieldControls[static_cast<std::size_t>(id)]);
        if (p.group == RegisterGroup::LwsConf)
            chain.push_back(EditRSense);
        for (std::size_t i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

int TFormEval953Main::FieldValue(FieldId id) const
{
    QWidget* control = FieldControls[static_cast<std::size_t>(id)];
    // The table's kind for the field chooses the cast, so the control must be the one MakeField
    // built for that kind.
    switch (Field(id).kind) {
    case FieldKind::List:
        return static_cast<QComboBox*>(control)->currentIndex();
    case FieldKind::Check:
        return static_cast<QCheckBox*>(control)->isChecked() ? 1 : 0;
    case FieldKind::Spin: {
        // A typed value stays as typed until focus leaves; keep it within int.
        const std::int64_t v = static_cast<TSpinEdit*>(control)->Value();
        // For example, 3000000000 becomes 2147483647 instead of wrapping when narrowed.
        return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    }
    }
    // This return is reached only for a kind outside the three cases.
    return 0;
}

void TFormEval953Main::SetFieldValue(FieldId id, int value)
{
    QWidget* control = FieldControls[static_cast<std::size_t>(id)];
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

RegisterValues TFormEval953Main::CurrentValues() const
{
    RegisterValues values;
    // Fields are read in id order, so values.v[i] belongs to FieldId i.
    for (int i = 0; i < FieldCount; ++i)
        values.v[static_cast<std::size_t>(i)] = FieldValue(static_cast<FieldId>(i));
    return values;
}

void TFormEval953Main::CbChopConfChmChange()
{
    // Index 0 enables only the Standard fields and index 1 only the ConstToff ones; any other
    // index, including -1 for no selection, disables both. A field listed under both modes ends
    // with the ConstToff setting, because that call runs last.
    const int mode = CbChopConfChm->currentIndex();
    const auto enable = [this](ChopperMode m, bool on) {
        for (FieldId id : ModeFields(m)) {
            FieldControls[static_cast<std::size_t>(id)]->setEnabled(on);
            if (QLabel* label = FieldLabels[static_cast<std::size_t>(id)])
                label->setEnabled(on);
        }
    };
    enable(ChopperMode::Standard, mode == 0);
    enable(ChopperMode::ConstToff, mode == 1);
}

void TFormEval953Main::CheckDrvCtrlIntpolClick()
{
    // When checked, MRES is set to index 4 before it is disabled, so it holds that index while
    // locked; unchecking enables it again but keeps its current index. Because toggled also fires
    // for SetFieldValue, a Get that turns the box on locks MRES as well.
    if (CheckDrvCtrlIntpol->isChecked()) {
        CbDrvCtrlMRes->setCurrentIndex(4);
        CbDrvCtrlMRes->setEnabled(false);
        LblDrvCtrlMRes->setEnabled(false);
    } else {
        CbDrvCtrlMRes->setEnabled(true);
        LblDrvCtrlMRes->setEnabled(true);
    }
}
