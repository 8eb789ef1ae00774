#include "toolkit/CompactTabStyle.h"

#include <QPainter>
#include <QStyleOptionTab>

int TCompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_TabBarTabHSpace)
        return 12;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

bool TCompactTabStyle::AddsHoverTint() const
{
    // Fusion and the classic Windows look draw a hovered tab like any other;
    // the native Windows and macOS styles light it up themselves.
    const QString name = baseStyle()->name().toLower();
    return name == QLatin1String("fusion") || name == QLatin1String("windows");
}

QColor TCompactTabStyle::HoverTint(const QPalette& palette)
{
    QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
    tint.setAlpha(48);
    return tint;
}

void TCompactTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_TabBarTabShape || !AddsHoverTint())
        return;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    const QStyle::State state = option->state;
    if (!tab || !(state & State_MouseOver) || (state & State_Selected) || !(state & State_Enabled))
        return;
    // Inside the tab's outline, which is one pixel wide in both styles.
    painter->fillRect(tab->rect.adjusted(1, 1, -1, 0), HoverTint(option->palette));
}
