#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include "toolkit/Application.h"
#include "toolkit/CompactTabStyle.h"

namespace {

QImage Drawn(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// The application's style is the platform's, and the page tabs, which
// ask for the application's style by name, are drawn on the same one; the
// extension arrows it reads only when drawn look as the platform's do.
TEST(ApplicationStyle, IsThePlatformsAndDrawsItsExtensionArrows)
{
    QStyle* style = QApplication::style();
    const QProxyStyle native;
    const QString name = native.baseStyle()->name();
    ASSERT_FALSE(name.isEmpty());
    const auto* proxy = qobject_cast<const QProxyStyle*>(style);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->baseStyle()->name(), name);
    EXPECT_EQ(TCompactTabStyle(style->name()).baseStyle()->name(), name);
    std::unique_ptr<QStyle> platform(QStyleFactory::create(name));
    ASSERT_TRUE(platform);
    for (const QStyle::StandardPixmap arrow :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style->standardIcon(arrow);
        EXPECT_FALSE(deferred.isNull());
        const QImage drawn = Drawn(deferred);
        EXPECT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn, Drawn(platform->standardIcon(arrow))) << arrow;
        // A copy, as a button keeps, draws the same.
        const QIcon copy = deferred;
        EXPECT_EQ(Drawn(copy), drawn);
    }
    // Other icons are the platform's own.
    EXPECT_EQ(Drawn(style->standardIcon(QStyle::SP_MessageBoxWarning)),
              Drawn(platform->standardIcon(QStyle::SP_MessageBoxWarning)));
}
