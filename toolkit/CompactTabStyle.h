#pragma once

#include <QProxyStyle>

// The page tabs: narrower padding, so eight tabs fit a 521-pixel tab
// control, and a highlight on the tab under the mouse pointer where the
// base style draws none of its own.
class TCompactTabStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

    // True when the base style shows no hovered tab, so we tint it ourselves.
    bool AddsHoverTint() const;
    static QColor HoverTint(const QPalette& palette);
};
