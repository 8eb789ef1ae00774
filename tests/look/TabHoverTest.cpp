// The tab under the mouse pointer is drawn lit where the base style has no
// hover look of its own.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QTabBar>
#include <gtest/gtest.h>

#include "toolkit/CompactTabStyle.h"

namespace {

// Paints only the tab shape for an 80×20 tab onto a white image, so two states can be compared
// pixel for pixel. State_Enabled is always set, and extra adds hover or selection.
QImage DrawTab(TCompactTabStyle& style, QTabBar& bar, QStyle::State extra)
{
    QStyleOptionTab option;
    option.initFrom(&bar);
    option.rect = QRect(0, 0, 80, 20);
    option.shape = QTabBar::RoundedNorth;
    option.text = QStringLiteral("CHOPCONF");
    option.state = QStyle::State_Enabled | extra;
    QImage image(80, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_TabBarTabShape, &option, &painter, &bar);
    return image;
}

TEST(TabHover, AHoveredTabIsTintedAndTheSelectedOneIsNot)
{
    // Uses Fusion as the base, for which AddsHoverTint must report true.
    TCompactTabStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(style.AddsHoverTint());
    QTabBar bar;
    EXPECT_NE(DrawTab(style, bar, QStyle::State_MouseOver), DrawTab(style, bar, {}));
    // Hover must add nothing once the tab is selected.
    EXPECT_EQ(DrawTab(style, bar, QStyle::State_MouseOver | QStyle::State_Selected),
              DrawTab(style, bar, QStyle::State_Selected));
    // The style's horizontal tab padding is fixed at 12 pixels.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar), 12);
}

} // namespace
