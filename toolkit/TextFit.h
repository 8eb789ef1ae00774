#pragma once

#include <QFont>
#include <QString>

class QLineEdit;

// How a text is drawn in a box of fixed width: the font's pixel size and
// the inner margin on each side.
struct TTextFit {
    int pixelSize = 0;
    int margin = 0;
    bool fits = false;  // false: even the smallest size is too wide
};

// The smallest pixel size FitText goes down to.
inline constexpr int kMinFitPixelSize = 7;

// Pixel size of a font, also for one given in points.
int PixelSizeOf(const QFont& font);

// Width of the ink of `text`, from the pen position to the rightmost pixel,
// never less than its advance.
int TextWidth(const QFont& font, const QString& text);

// Fits `text` into `room` pixels (the box less its frame): first with the
// font as it is and `margin` on each side, then without the margins, then
// with the font a pixel smaller at a time.
TTextFit FitText(const QFont& font, const QString& text, int room, int margin);

// The pixels QLineEdit keeps free on each side of its text; negative text
// margins of this size give them to the text.
inline constexpr int kLineEditInnerMargin = 2;

// Pixels a line edit has for its text without scrolling it, as the line
// edit reckons them.
int LineEditTextRoom(const QLineEdit* edit);
// Width a line edit needs for `text` in `font` to show it unscrolled.
int LineEditTextNeed(const QFont& font, const QString& text);
