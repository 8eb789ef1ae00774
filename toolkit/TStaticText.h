#pragma once

#include <QString>
#include <QWidget>

#include "toolkit/TextFit.h"

// A read-only value box of fixed size with a sunken one-pixel border. A text
// too wide for the box is drawn without the inner margins, then in a
// smaller font, so a number is never cut. Screen readers get the label's
// caption as its name and the text shown as its value and text, and hear
// about every change of it.
class TStaticText : public QWidget
{
    Q_OBJECT
public:
    explicit TStaticText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

    // How the current text is drawn: font size and margins for this width.
    TTextFit Fit() const;
    QRect TextRect() const;  // where the text goes, inside the border and margins
    QFont TextFont() const;

    static constexpr int kBorder = 1;
    static constexpr int kMargin = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
