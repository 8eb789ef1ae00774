#pragma once

#include <QWidget>

// A transparent caption drawn rotated by 90 degrees, reading bottom to top.
class TRotatedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TRotatedLabel(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetFontColor(const QColor& color);
    QColor FontColor() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor color_ = Qt::red;
};
