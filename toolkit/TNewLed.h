#pragma once

#include <QWidget>

enum TLedColor {
    lcBlack, lcDarkGray, lcRed, lcDarkRed, lcGreen, lcDarkGreen, lcYellow, lcDarkYellow,
    lcBlue, lcDarkBlue, lcPurple, lcDarkPurple, lcCyan, lcDarkCyan
};

QColor LedRgb(TLedColor color);
QString LedColorName(TLedColor color);  // "dark cyan", also the lamp's accessible description

// A round indicator lamp in one of fourteen colours.
class TNewLed : public QWidget
{
    Q_OBJECT
public:
    explicit TNewLed(QWidget* parent = nullptr);

    TLedColor LedColor() const { return color_; }
    void SetLedColor(TLedColor color);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TLedColor color_ = lcDarkGray;
};
