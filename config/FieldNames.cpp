/*
 * Maps register groups and fields to and from the names the configuration file uses, and words the
 * range messages for them. Each lookup walks the field table anew, so names and ranges always
 * follow the table. TST, the only row without a key, is named "Tst" here.
 */
#include "config/FieldNames.h"

#include <QStringList>

std::optional<RegisterGroup> GroupFromName(const QString& name)
{
    // The page caption is tried first so that LWCSCONF also selects LWSCONF. All matching is exact
    // and case-sensitive.
    if (name == QLatin1String(TabCaption(RegisterGroup::LwsConf)))
        return RegisterGroup::LwsConf;
    for (RegisterGroup group : kRegisterGroups) {
        if (name == QLatin1String(GroupName(group)))
            return group;
    }
    return std::nullopt;
}

QString GroupNameText(RegisterGroup group)
{
    return QString::fromLatin1(GroupName(group));
}

QString GroupNameList(bool withPageCaptions)
{
    QStringList names;
    for (RegisterGroup group : kRegisterGroups) {
        QString name = GroupNameText(group);
        const QString caption = QString::fromLatin1(TabCaption(group));
        if (withPageCaptions && caption != name)
            name += QStringLiteral(" (or %1)").arg(caption);
        names << name;
    }
    return names.join(QStringLiteral(", "));
}

std::vector<FieldId> GroupFields(RegisterGroup group)
{
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.group == group)
            out.push_back(f.id);
    }
    return out;
}

QString FieldKey(FieldId id)
{
    const char* key = Field(id).iniKey;
    return key ? QString::fromLatin1(key) : QStringLiteral("Tst");
}

std::optional<FieldId> FieldFromKey(RegisterGroup group, const QString& key)
{
    for (FieldId id : GroupFields(group)) {
        // A key is matched only within the given group.
        if (FieldKey(id) == key)
            return id;
    }
    return std::nullopt;
}

std::pair<int, int> FieldValueRange(FieldId id)
{
    const FieldDef& f = Field(id);
    if (f.kind == FieldKind::List)
        return {0, static_cast<int>(f.items.size()) - 1};
    return {f.minimum, f.maximum};
}

QString FieldValueProblem(FieldId id, int value)
{
    const auto [minimum, maximum] = FieldValueRange(id);
    // Both ends of the range are included.
    if (value >= minimum && value <= maximum)
        return QString();
    return FieldValueOutside(id, QString::number(value));
}

QString FieldValueOutside(FieldId id, const QString& valueText)
{
    const auto [minimum, maximum] = FieldValueRange(id);
    // The first arg call fills %1, %2 and %3 at once. The numbers then fill %4 and %5.
    return QStringLiteral("%1 %2 = %3 is outside %4..%5")
        .arg(QString::fromLatin1(GroupName(Field(id).group)), FieldKey(id), valueText)
        .arg(minimum)
        .arg(maximum);
}

QString ChopperModeName(ChopperMode mode)
{
    // Any mode other than ConstToff names item 0, "standard".
    return ItemText(FieldId::Chm, mode == ChopperMode::ConstToff ? 1 : 0);
}
