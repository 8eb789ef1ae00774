/*
 * Builds one register page from the shared field table. Each field of the page's group gets a
 * check box, list or spin box plus a caption label, and is entered in the shared TRegisterFields;
 * every column is then widened to one common width. The Get and Set buttons hand the board
 * exchange to RunBoardButton. Two handlers keep dependent fields consistent: the chopper-mode list
 * enables one of two field groups, and the interpolation check box locks the MRes list.
 * SetTabOrder chains the left column, the buttons, the apart fields and then the caller's widgets.
 */
#include "app/registers/RegisterPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/BoardButton.h"
#include "app/Widgets.h"
#include "app/registers/RegisterFields.h"
#include "toolkit/TSpinEdit.h"

namespace {

constexpr int kTop = 12;
constexpr int kRowPitch = 28;
constexpr int kLeftX = 12;
constexpr int kApartX = 300;   // CHOPCONF's right column
constexpr int kControlWidth = 92;
constexpr int kNarrowWidth = 76;  // CHOPCONF's left column leaves room for the right one
constexpr int kButtonTop = 200;

// An explicit labelName wins. Otherwise the control name loses four leading characters when it
// starts with "Edit" and two otherwise, then gets "Lbl" in front: EditX and CbX both give LblX.
QString LabelObjectName(const FieldDef& def)
{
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
    const int x = def.column == 0 ? kLeftX : kApartX;
    // Row 2 lands at y = 12 + 2*28 = 68; column 0 sits at x 12, and any other column at x 300.
    const int y = kTop + def.row * kRowPitch;
    const int width = def.group == RegisterGroup::ChopConf && def.column == 0 ? kNarrowWidth : kControlWidth;
    QWidget* control = nullptr;
    label = nullptr;
    switch (def.kind) {
    case FieldKind::Check: {
        auto* check = new QCheckBox(caption, page);
        // A check box carries its own caption, so it gets no label; it sits 2 pixels below the row
        // top.
        check->move(x, y + 2);
        check->adjustSize();
        control = check;
        break;
    }
    case FieldKind::List: {
        auto* list = new QComboBox(page);
        for (const char* item : def.items)
            list->addItem(QString::fromUtf8(item));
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
        // The label sits 6 pixels right of the control and 3 down; FitColumn moves it again once
        // the column's width is known.
        label->move(x + width + 6, y + 3);
        label->adjustSize();
        label->setBuddy(control);
    }
    return control;
}

// A list as wide as its longest item needs, in whatever font the window
// ended up with ("const. Toff" is cut off in a narrow box); the fields of a
// column keep one width, so their captions stay in line.
void FitColumn(const TRegisterFields& shown, RegisterGroup group, int column)
{
    // The width is the largest current control width, and for lists also their size hint, which
    // follows the longest item in the current font. Check boxes are skipped.
    int width = 0;
    std::vector<const FieldDef*> fields;
    for (const FieldDef& def : Fields()) {
        if (def.group != group || def.column != column || def.kind == FieldKind::Check)
            continue;
        QWidget* control = shown.Control(def.id);
        width = std::max(width, control->width());
        if (def.kind == FieldKind::List)
            width = std::max(width, control->sizeHint().width());
        fields.push_back(&def);
    }
    for (const FieldDef* def : fields) {
        QWidget* control = shown.Control(def->id);
        // Each list and spin box of the column takes that width, and its label moves to keep the
        // 6-pixel gap.
        control->resize(width, control->height());
        if (QLabel* label = shown.Label(def->id))
            label->move(control->x() + width + 6, label->y());
    }
}

} // namespace

TRegisterPage::TRegisterPage(RegisterGroup group, TRegisterFields& fields, TBoard& board, TBoardActions& actions,
                             QWidget* parent)
    : QWidget(parent), group_(group), fields_(fields), board_(board), actions_(actions)
{
    setObjectName(QString::fromLatin1(TabName(group)));
    setAutoFillBackground(true);
    BuildFields();
    BuildButtons();
}

void TRegisterPage::BuildFields()
{
    for (const FieldDef& def : Fields()) {
        if (def.group != group_)
            continue;
        QLabel* label = nullptr;
        QWidget* control = MakeField(def, this, label);
        fields_.Enter(def.id, control, label);
    }
    // Runs only after every field exists, because a column's width depends on all of its controls.
    FitColumn(fields_, group_, 0);
    FitColumn(fields_, group_, 1);
    if (Holds(FieldId::TestMode)) {
        // DRVCONF's test-mode box stands alone at the top right.
        QWidget* tst = fields_.Control(FieldId::TestMode);
        // Right-aligns the test-mode box so that its right edge is at x 505.
        tst->move(505 - tst->width(), kTop + 2);
    }

    // A list's handler answers the user's pick only (activated), never an
    // index set by the program; a check box's answers every change of state.
    if (Holds(FieldId::Chm)) {
        connect(static_cast<QComboBox*>(fields_.Control(FieldId::Chm)), &QComboBox::activated, this,
                [this] { CbChopConfChmChange(); });
        CbChopConfChmChange();  // the const. Toff group starts disabled
    }
    if (Holds(FieldId::Intpol))
        connect(static_cast<QCheckBox*>(fields_.Control(FieldId::Intpol)), &QCheckBox::toggled, this,
                [this] { CheckDrvCtrlIntpolClick(); });
}

void TRegisterPage::BuildButtons()
{
    get_ = MakeButton(this, GetButtonName(group_), QStringLiteral("&Get"), {kLeftX, kButtonTop, 75, 25});
    set_ = MakeButton(this, SetButtonName(group_), QStringLiteral("&Set"), {426, kButtonTop, 75, 25});
    // Each click hands the page's exchange to RunBoardButton, together with the shared actions and
    // board.
    connect(get_, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnGetClick(); }); });
    connect(set_, &QPushButton::clicked, this, [this] { RunBoardButton(actions_, board_, [this] { BtnSetClick(); }); });
}

void TRegisterPage::SetTabOrder(const std::vector<QWidget*>& after)
{
    std::vector<QWidget*> chain;
    for (FieldId id : PageLeftColumn(group_))
        chain.push_back(fields_.Control(id));
    chain.push_back(get_);
    chain.push_back(set_);
    for (FieldId id : PageApart(group_))
        chain.push_back(fields_.Control(id));
    chain.insert(chain.end(), after.begin(), after.end());
    // Links each widget to the next one; with fewer than two widgets nothing is set.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TRegisterPage::CbChopConfChmChange()
{
    // Returns at once on a page without the CHM field.
    if (!Holds(FieldId::Chm))
        return;
    const int mode = fields_.FieldValue(FieldId::Chm);
    const auto enable = [this](ChopperMode m, bool on) {
        for (FieldId id : ModeFields(m)) {
            fields_.Control(id)->setEnabled(on);
            if (QLabel* label = fields_.Label(id))
                label->setEnabled(on);
        }
    };
    // Mode 0 enables the standard fields and disables the const-Toff fields, and mode 1 does the
    // reverse; any other value, including -1 for no selection, disables both groups.
    enable(ChopperMode::Standard, mode == 0);
    enable(ChopperMode::ConstToff, mode == 1);
}

void TRegisterPage::CheckDrvCtrlIntpolClick()
{
    if (!Holds(FieldId::Intpol))
        return;
    QWidget* mres = fields_.Control(FieldId::MRes);
    QLabel* mresLabel = fields_.Label(FieldId::MRes);
    // While interpolation is on, MRes is forced to index 4 and locked together with its label.
    // Switching it off unlocks them but keeps whatever index is shown.
    if (fields_.FieldValue(FieldId::Intpol) != 0) {
        static_cast<QComboBox*>(mres)->setCurrentIndex(4);
        mres->setEnabled(false);
        mresLabel->setEnabled(false);
    } else {
        mres->setEnabled(true);
        mresLabel->setEnabled(true);
    }
}
