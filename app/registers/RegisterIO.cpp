#include "app/registers/RegisterPage.h"

#include "app/registers/RegisterFields.h"
#include "board/Board.h"

// Each Get sets its fields as their replies arrive, and each Set reads a
// field when its write goes out; a missing reply raises and skips the rest
// of the handler, the derived state included. The derived state follows
// what was exchanged, not what the fields show by then: an edit made after
// its field's exchange has not reached the module.

namespace {

// The settings fields as the board's store: each value read when its
// exchange is built, each reply put in with the field's own rules, and the
// chopper-mode rule run once CHM is set.
class TPageStore : public TFieldStore
{
public:
    TPageStore(TRegisterFields& fields, TRegisterPage& page)
        : fields_(fields), page_(page)
    {
    }
    int Read(FieldId id) const override { return fields_.FieldValue(id); }
    void Write(FieldId id, int value) override
    {
        fields_.SetFieldValue(id, value);
        if (id == FieldId::Chm)
            page_.CbChopConfChmChange();
    }

private:
    TRegisterFields& fields_;
    TRegisterPage& page_;
};

} // namespace

void TRegisterPage::BtnGetClick()
{
    TPageStore store(fields_, *this);
    board_.GetGroup(group_, store);
    emit Exchanged();
}

void TRegisterPage::BtnSetClick()
{
    TPageStore store(fields_, *this);
    board_.SetGroup(group_, store);
    emit Exchanged();
}
