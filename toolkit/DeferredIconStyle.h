#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, except that the menu bar's
// and tool bars' extension arrows are read when first drawn. Every menu bar
// asks for its arrow as it is made, and reading it loads every image-format
// plug-in before the window's first drawing, where the arrow never shows.
class TDeferredIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};
