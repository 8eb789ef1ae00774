#pragma once

#include <QLabel>
#include <QPixmap>

// The 49 x 65 logo of the chip's current-reduction feature, drawn by the
// program for a screen with `ratio` device pixels per pixel.
QPixmap LowHeatLogo(qreal ratio = 1.0);

// The image control that shows the logo. Its picture is drawn anew when the
// window reaches a screen of another density, so it never shows scaled.
class TLogoImage : public QLabel
{
    Q_OBJECT
public:
    explicit TLogoImage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
