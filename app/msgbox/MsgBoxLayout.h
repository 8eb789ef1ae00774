#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

// Kinds, buttons and the geometry of the program's message dialog. Everything
// here is a function of measured font figures, so the layout can be checked
// without a window.

enum class TMessageKind { Warning, Error, Information, Confirmation, Custom };

enum class TMessageButton { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Continue, Help };

inline constexpr int kMessageButtonCount = 12;

// A set of button kinds; iteration order is always the table order above.
class TMessageButtons
{
public:
    constexpr TMessageButtons() = default;
    constexpr TMessageButtons(TMessageButton b) : bits_(bit(b)) {}
    constexpr TMessageButtons(std::initializer_list<TMessageButton> list)
    {
        for (TMessageButton b : list)
            bits_ |= bit(b);
    }

    constexpr bool contains(TMessageButton b) const { return (bits_ & bit(b)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    int count() const;
    std::vector<TMessageButton> list() const;  // table order
    constexpr std::uint16_t bits() const { return bits_; }

    constexpr TMessageButtons operator|(TMessageButtons o) const { return fromBits(bits_ | o.bits_); }
    constexpr TMessageButtons& operator|=(TMessageButtons o)
    {
        bits_ |= o.bits_;
        return *this;
    }
    constexpr bool operator==(TMessageButtons o) const { return bits_ == o.bits_; }
    constexpr bool operator!=(TMessageButtons o) const { return bits_ != o.bits_; }

private:
    static constexpr std::uint16_t bit(TMessageButton b) { return std::uint16_t(1u << static_cast<int>(b)); }
    static constexpr TMessageButtons fromBits(unsigned bits)
    {
        TMessageButtons s;
        s.bits_ = std::uint16_t(bits);
        return s;
    }
    std::uint16_t bits_ = 0;
};

constexpr TMessageButtons operator|(TMessageButton a, TMessageButton b)
{
    return TMessageButtons(a) | TMessageButtons(b);
}

// The push button's object name, its caption ("&" marks the access key) and
// the code the dialog answers when it closes the dialog (0: it does not).
QString MessageButtonName(TMessageButton b);
QString MessageButtonCaption(TMessageButton b);
int MessageButtonAnswer(TMessageButton b);

QString MessageKindCaption(TMessageKind kind);  // Custom gives the application title
bool MessageKindHasIcon(TMessageKind kind);

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

QString StripAccelerators(QString caption);

// Width of the average character ("A".."Z", "a".."z" div 52) and the height of that line.
QSize MeasureAverageChar(const QFontMetrics& fm);

// The text's extent when broken at word boundaries to half the screen width,
// tabs expanded. A word wider than that widens the result. The label paints
// with MessageTextFlags too, so what is measured is what is drawn.
int MessageTextFlags(Qt::LayoutDirection direction);
QSize MeasureMessageText(const QFontMetrics& fm, const QString& text, int screenWidth,
                         Qt::LayoutDirection direction = Qt::LeftToRight);

// Fills the entries of the requested kinds that are still 0 with the caption's
// one-line width plus 8; filled entries are kept whatever the font is now.
using TButtonWidths = std::array<int, kMessageButtonCount>;
void FillButtonWidths(TButtonWidths& widths, TMessageButtons buttons, const QFontMetrics& fm);

struct TMessageLayoutInput
{
    int charWidth = 0;   // w
    int lineHeight = 0;  // h
    int screenWidth = 0;
    int screenHeight = 0;
    TButtonWidths buttonWidths{};  // caption widths of the kinds (cached); only requested kinds count
    QSize textSize;
    bool hasIcon = false;
    TMessageButtons buttons;
    QSize frameExtra{0, 0};  // window size minus client size
    bool rightToLeft = false;
};

struct TMessageButtonPlace
{
    TMessageButton kind;
    QRect rect;
};

struct TMessageLayout
{
    int horzMargin = 0;
    int vertMargin = 0;
    int horzSpacing = 0;
    int vertSpacing = 0;
    int buttonSpacing = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    QSize iconText;       // icon and text together
    int buttonRowWidth = 0;
    QSize client;
    QPoint windowPos;     // top left of the frame, centred on the screen
    std::optional<QRect> image;
    QRect message;
    std::vector<TMessageButtonPlace> buttonPlaces;  // table order
    std::optional<TMessageButton> defaultButton;
    std::optional<TMessageButton> cancelButton;
};

TMessageLayout LayoutMessageForm(const TMessageLayoutInput& in);
