#pragma once

#include <QWidget>
#include <functional>

class QPainter;

// A plain drawing surface whose paint handler is assigned by the owner.
class TPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(TPaintBox* Sender)> OnPaint;
    QPainter* Canvas() const { return canvas_; }  // valid only inside OnPaint
    void SetOpaque(bool opaque);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainter* canvas_ = nullptr;
};
