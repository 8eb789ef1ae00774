/*
 * Hands out the two tool-bar extension arrows as icons whose engine asks the base style for the
 * real icon only when something first paints, sizes or queries it. standardIcon makes a new engine
 * for each request, and each engine keeps its own copy once read.
 */
#include "toolkit/DeferredIconStyle.h"

#include <QIconEngine>
#include <QPainter>

#include <optional>

namespace {

class TDeferredIconEngine final : public QIconEngine
{
public:
    TDeferredIconEngine(const QProxyStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    // A clone copies style_, which_ and any icon already read; a clone made before the first read
    // reads the icon itself.
    QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }

private:
    // Reads the icon on the first call and keeps it after that; going through baseStyle() skips
    // this proxy's standardIcon, which would only hand back another deferred engine.
    const QIcon& Icon()
    {
        if (!icon_)
            icon_ = style_->baseStyle()->standardIcon(which_);
        return *icon_;
    }

    const QProxyStyle* style_;  // the application's, which outlives its widgets
    QStyle::StandardPixmap which_;
    std::optional<QIcon> icon_;
};

}  // namespace

QIcon TDeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new TDeferredIconEngine(this, icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}
