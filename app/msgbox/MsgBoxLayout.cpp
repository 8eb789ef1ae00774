/*
 * Works out a message box's geometry from font measurements alone, with no widget involved. A
 * table indexed by TMessageButton gives each button kind its name, its caption with an &
 * accelerator and its answer number, and TMessageButtons is a bit set over those kinds. Callers
 * measure the average character and the message text and fill in button widths. LayoutMessageForm
 * then turns dialog units into pixels, sizes the client area and centres the window on screen. It
 * also places icon and text, mirrored right to left, chooses the default and cancel buttons and
 * lays out a centred row of buttons.
 */
#include "app/msgbox/MsgBoxLayout.h"

#include "toolkit/Application.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct TButtonInfo
{
    const char* name;
    const char* caption;
    int answer;
};

// info() indexes this table with the enum's value, so the entries must stay in TMessageButton's
// order.
constexpr std::array<TButtonInfo, kMessageButtonCount> kButtons = {{
    {"Yes", "&Yes", 6},
    {"No", "&No", 7},
    {"OK", "&OK", 1},
    {"Cancel", "&Cancel", 2},
    {"Abort", "&Abort", 3},
    {"Retry", "&Retry", 4},
    {"Ignore", "&Ignore", 5},
    {"All", "A&ll", 8},
    {"NoToAll", "No to all", 9},
    {"YesToAll", "Yes to all", 10},
    {"Continue", "C&ontinue", 11},
    {"Help", "&Help", 0},
}};

const TButtonInfo& info(TMessageButton b)
{
    return kButtons[static_cast<std::size_t>(b)];
}

} // namespace

int TMessageButtons::count() const
{
    int n = 0;
    // Each step clears the lowest set bit, so bits 0b1010 take two steps and give 2.
    for (unsigned v = bits_; v; v &= v - 1)
        ++n;
    return n;
}

std::vector<TMessageButton> TMessageButtons::list() const
{
    std::vector<TMessageButton> out;
    // Table order is also the left-to-right order in which LayoutMessageForm places the buttons.
    for (int i = 0; i < kMessageButtonCount; ++i)
        if (contains(static_cast<TMessageButton>(i)))
            out.push_back(static_cast<TMessageButton>(i));
    return out;
}

QString MessageButtonName(TMessageButton b)
{
    return QString::fromLatin1(info(b).name);
}

QString MessageButtonCaption(TMessageButton b)
{
    return QString::fromLatin1(info(b).caption);
}

int MessageButtonAnswer(TMessageButton b)
{
    return info(b).answer;
}

QString MessageKindCaption(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::Warning: return QStringLiteral("Warning");
    case TMessageKind::Error: return QStringLiteral("Error");
    case TMessageKind::Information: return QStringLiteral("Information");
    case TMessageKind::Confirmation: return QStringLiteral("Confirmation");
    case TMessageKind::Custom: break;
    }
    return QString::fromLatin1(kApplicationTitle);
}

bool MessageKindHasIcon(TMessageKind kind)
{
    return kind != TMessageKind::Custom;
}

// Multiplies in 64 bits and rounds half away from zero: MulDiv(10, 7, 4) is 70 / 4 = 17.5, giving
// 18, and MulDiv(-10, 7, 4) gives -18; a zero divisor yields 0.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const long long q = (std::llabs(p) + half) / std::llabs(c);
    return static_cast<int>(negative ? -q : q);
}

QString StripAccelerators(QString caption)
{
    return caption.remove(u'&');
}

QSize MeasureAverageChar(const QFontMetrics& fm)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QSize line = fm.boundingRect(QRect(), Qt::TextSingleLine, letters).size();
    // The width is the advance of all 52 letters divided by 52, truncated by integer division.
    return QSize(fm.horizontalAdvance(letters) / 52, line.height());
}

int MessageTextFlags(Qt::LayoutDirection direction)
{
    // Tabs are only expanded when the text runs from its aligned edge.
    const int edge = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    return edge | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
}

QSize MeasureMessageText(const QFontMetrics& fm, const QString& text, int screenWidth,
                         Qt::LayoutDirection direction)
{
    // The text wraps at half the screen width, so the measured height grows with the number of
    // wrapped lines.
    return fm.boundingRect(QRect(0, 0, screenWidth / 2, 0), MessageTextFlags(direction), text).size();
}

void FillButtonWidths(TButtonWidths& widths, TMessageButtons buttons, const QFontMetrics& fm)
{
    for (TMessageButton b : buttons.list()) {
        int& entry = widths[static_cast<std::size_t>(b)];
        // A nonzero entry set beforehand is kept; captions are measured without the &, which is
        // not drawn, and get 8 pixels more.
        if (entry == 0)
            entry = fm.boundingRect(QRect(), Qt::TextSingleLine, StripAccelerators(MessageButtonCaption(b))).width() + 8;
    }
}

TMessageLayout LayoutMessageForm(const TMessageLayoutInput& in)
{
    TMessageLayout l;
    const int w = in.charWidth;
    const int h = in.lineHeight;
    // Horizontal units are quarters of the average character width and vertical ones eighths of
    // the line height: with w 7 and h 16, margins are 14 and 16, spacings 18 and 20, and buttons
    // 88 x 28 with 7 between them.
    l.horzMargin = MulDiv(8, w, 4);
    l.vertMargin = MulDiv(8, h, 8);
    l.horzSpacing = MulDiv(10, w, 4);
    l.vertSpacing = MulDiv(10, h, 8);
    l.buttonHeight = MulDiv(14, h, 8);
    l.buttonSpacing = MulDiv(4, w, 4);
    l.buttonWidth = MulDiv(50, w, 4);

    const std::vector<TMessageButton> kinds = in.buttons.list();
    for (TMessageButton b : kinds)
        l.buttonWidth = std::max(l.buttonWidth, in.buttonWidths[static_cast<std::size_t>(b)]);

    const QSize text = in.textSize;
    if (in.hasIcon)
        l.iconText = QSize(text.width() + l.horzSpacing + 32, std::max(text.height(), 32));
    else
        l.iconText = text;

    const int n = static_cast<int>(kinds.size());
    // For example, two buttons 88 wide with spacing 7 make a row of 183.
    l.buttonRowWidth = n == 0 ? 0 : n * l.buttonWidth + (n - 1) * l.buttonSpacing;

    l.client = QSize(std::max(l.iconText.width(), l.buttonRowWidth) + 2 * l.horzMargin,
                     l.iconText.height() + l.buttonHeight + l.vertSpacing + 2 * l.vertMargin);

    const QSize window = l.client + in.frameExtra;
    l.windowPos = QPoint(in.screenWidth / 2 - window.width() / 2, in.screenHeight / 2 - window.height() / 2);

    // Right to left, the text is mirrored to the right-hand side; the icon
    // goes with it, else it would cover the start of a long text.
    int iconLeft = l.horzMargin;
    // With an icon, this puts the text horzSpacing + 32 right of the margin, past the icon;
    // without one, the text starts at the margin.
    int textLeft = l.iconText.width() - text.width() + l.horzMargin;
    if (in.rightToLeft) {
        iconLeft = l.client.width() - l.horzMargin - 32;
        textLeft = l.client.width() - textLeft - text.width();
    }
    if (in.hasIcon)
        l.image = QRect(iconLeft, l.vertMargin, 32, 32);
    l.message = QRect(QPoint(textLeft, l.vertMargin), text);

    // When none of OK, Yes or Retry is present, defaultButton keeps the value TMessageLayout
    // starts with.
    if (in.buttons.contains(TMessageButton::OK))
        l.defaultButton = TMessageButton::OK;
    else if (in.buttons.contains(TMessageButton::Yes))
        l.defaultButton = TMessageButton::Yes;
    else if (in.buttons.contains(TMessageButton::Retry))
        l.defaultButton = TMessageButton::Retry;

    if (in.buttons.contains(TMessageButton::Cancel))
        l.cancelButton = TMessageButton::Cancel;
    else if (in.buttons.contains(TMessageButton::No))
        l.cancelButton = TMessageButton::No;
    else if (in.buttons.contains(TMessageButton::OK))
        l.cancelButton = TMessageButton::OK;

    // The row is centred in the client area and starts vertSpacing below the icon and text: a
    // client 300 wide with a 183 row starts at x 58.
    int x = (l.client.width() - l.buttonRowWidth) / 2;
    const int y = l.iconText.height() + l.vertMargin + l.vertSpacing;
    for (TMessageButton b : kinds) {
        l.buttonPlaces.push_back({b, QRect(x, y, l.buttonWidth, l.buttonHeight)});
        x += l.buttonWidth + l.buttonSpacing;
    }
    return l;
}
