/*
 * Checks the message box layout. LayoutMessageForm takes font figures (average character width w,
 * line height h), the screen size, cached button widths, the text size, an icon flag and a button
 * set. From these it builds the client size, window position, icon, message and button rectangles,
 * and the default and cancel choices. A table of hand-worked cases drives the main test. Further
 * tests cover button order, default and cancel picks, MulDiv rounding, the width cache kept by
 * FillButtonWidths, and text wrapping in MeasureMessageText.
 */
#include <gtest/gtest.h>

#include "app/msgbox/MsgBoxLayout.h"

#include <QFont>
#include <QFontMetrics>

namespace {

using B = TMessageButton;

// Builds a width cache indexed by each button's enum value; buttons not named stay 0, as in an
// unfilled cache.
TButtonWidths widths(std::initializer_list<std::pair<B, int>> entries)
{
    TButtonWidths w{};
    for (auto [b, v] : entries)
        w[static_cast<std::size_t>(b)] = v;
    return w;
}

// One hand-worked case: the input, then every figure the layout must give. The image and the
// default and cancel choices are empty when there is no icon or no such pick.
struct LayoutCase
{
    const char* name;
    TMessageLayoutInput in;
    // expected
    int buttonWidth, buttonHeight;
    QSize client;
    QPoint windowPos;
    std::optional<QRect> image;
    QRect message;
    std::vector<QRect> buttons;
    std::optional<B> defaultButton, cancelButton;
};

// By default there is no extra frame size and the text runs left to right.
TMessageLayoutInput input(int w, int h, QSize screen, TButtonWidths bw, QSize text, bool icon, TMessageButtons buttons,
                          QSize frame = QSize(0, 0), bool rtl = false)
{
    TMessageLayoutInput in;
    in.charWidth = w;
    in.lineHeight = h;
    in.screenWidth = screen.width();
    in.screenHeight = screen.height();
    in.buttonWidths = bw;
    in.textSize = text;
    in.hasIcon = icon;
    in.buttons = buttons;
    in.frameExtra = frame;
    in.rightToLeft = rtl;
    return in;
}

// Figures worked by hand from the layout rules: margins 8w/4 and 8h/8,
// spacings 10w/4 and 10h/8, button 50w/4 x 14h/8, gap 4w/4, all rounded.
const std::vector<LayoutCase>& cases()
{
    // First case: w = 6 and h = 13 give margins 12 and 13 and a 75 × 23 button (13·14/8 = 22.75 →
    // 23). The message starts at 12 + 32 + 15 = 59, so the client is 59 + 120 + 12 = 191 wide. The
    // button row sits at 45 + 16 = 61, and the window is centred with its frame: (1920 − 191 −
    // 8)/2 = 860.5 → 861.
    static const std::vector<LayoutCase> c = {
        {"error_ok_with_frame",
         input(6, 13, {1920, 1080}, widths({{B::OK, 25}}), {120, 13}, true, B::OK, {8, 30}),
         75, 23, {191, 97}, {861, 477}, QRect(12, 13, 32, 32), QRect(59, 13, 120, 13),
         {QRect(58, 61, 75, 23)}, B::OK, B::OK},
        {"yes_no_cancel_long_text",
         input(7, 16, {1280, 1024}, widths({{B::Yes, 30}, {B::No, 25}, {B::Cancel, 50}}), {600, 48}, true,
               {B::Yes, B::No, B::Cancel}),
         88, 28, {678, 128}, {301, 448}, QRect(14, 16, 32, 32), QRect(64, 16, 600, 48),
         {QRect(200, 84, 88, 28), QRect(295, 84, 88, 28), QRect(390, 84, 88, 28)}, B::Yes, B::Cancel},
        {"no_icon_wide_caption_sets_button_width",
         input(5, 11, {800, 600}, widths({{B::Abort, 40}, {B::Retry, 38}, {B::Ignore, 100}}), {40, 11}, false,
               {B::Ignore, B::Abort, B::Retry}),
         100, 19, {330, 66}, {235, 267}, std::nullopt, QRect(10, 11, 40, 11),
         {QRect(10, 36, 100, 19), QRect(115, 36, 100, 19), QRect(220, 36, 100, 19)}, B::Retry, std::nullopt},
        {"no_buttons_keeps_row_height",
         input(6, 13, {1024, 768}, widths({{B::OK, 25}}), {200, 26}, true, {}),
         75, 23, {271, 97}, {377, 336}, QRect(12, 13, 32, 32), QRect(59, 13, 200, 26),
         {}, std::nullopt, std::nullopt},
        {"unrequested_cache_entries_ignored",
         input(6, 13, {1024, 768}, widths({{B::OK, 25}, {B::YesToAll, 300}}), {10, 13}, false, {B::Yes, B::No}),
         75, 23, {180, 78}, {422, 345}, std::nullopt, QRect(12, 13, 10, 13),
         {QRect(12, 42, 75, 23), QRect(93, 42, 75, 23)}, B::Yes, B::No},
        {"right_to_left_mirrors_text_and_icon",
         input(6, 13, {1920, 1080}, widths({{B::OK, 25}}), {120, 13}, true, B::OK, {0, 0}, true),
         75, 23, {191, 97}, {865, 492}, QRect(147, 13, 32, 32), QRect(12, 13, 120, 13),
         {QRect(58, 61, 75, 23)}, B::OK, B::OK},
    };
    return c;
}

} // namespace

TEST(MessageLayout, GeometryFromFontFigures)
{
    for (const LayoutCase& c : cases()) {
        // Names the failing case in every failure message that follows.
        SCOPED_TRACE(c.name);
        const TMessageLayout l = LayoutMessageForm(c.in);
        EXPECT_EQ(l.buttonWidth, c.buttonWidth);
        EXPECT_EQ(l.buttonHeight, c.buttonHeight);
        EXPECT_EQ(l.client, c.client);
        EXPECT_EQ(l.windowPos, c.windowPos);
        EXPECT_EQ(l.image, c.image);
        EXPECT_EQ(l.message, c.message);
        // Stops this case on a count mismatch so that the loop below never indexes past either
        // vector.
        ASSERT_EQ(l.buttonPlaces.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(l.buttonPlaces[i].rect, c.buttons[i]) << "button " << i;
        EXPECT_EQ(l.defaultButton, c.defaultButton);
        EXPECT_EQ(l.cancelButton, c.cancelButton);
    }
}

TEST(MessageLayout, ButtonsAreLaidOutInTableOrderWhateverTheRequestOrder)
{
    // An all-zero width cache still gives every requested button a place; only the order of kinds
    // is checked.
    const TMessageLayout l = LayoutMessageForm(
        input(6, 13, {1024, 768}, {}, {10, 13}, false, {B::Help, B::Cancel, B::Yes, B::Continue, B::No}));
    std::vector<B> order;
    for (const auto& p : l.buttonPlaces)
        order.push_back(p.kind);
    EXPECT_EQ(order, (std::vector<B>{B::Yes, B::No, B::Cancel, B::Continue, B::Help}));
}

TEST(MessageLayout, DefaultAndCancelChoices)
{
    struct Row
    {
        TMessageButtons buttons;
        std::optional<B> def, cancel;
    };
    // Each row gives the picks expected for a button set. With OK present, OK is the default even
    // beside Yes while No stays the cancel. Sets such as Continue with Help get neither.
    const Row rows[] = {
        {{B::Yes, B::No}, B::Yes, B::No},
        {{B::Abort, B::Retry, B::Ignore}, B::Retry, std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {{B::OK, B::Cancel}, B::OK, B::Cancel},
        {{B::Yes, B::No, B::OK}, B::OK, B::No},
        {{B::Yes, B::No, B::Cancel}, B::Yes, B::Cancel},
        {{B::Retry, B::Cancel}, B::Retry, B::Cancel},
        {{B::Continue, B::Help}, std::nullopt, std::nullopt},
        {{B::All, B::NoToAll, B::YesToAll}, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.buttons.bits());
        const TMessageLayout l = LayoutMessageForm(input(6, 13, {1024, 768}, {}, {10, 13}, true, r.buttons));
        EXPECT_EQ(l.defaultButton, r.def);
        EXPECT_EQ(l.cancelButton, r.cancel);
    }
}

TEST(MessageLayout, MulDivRoundsHalvesAwayFromZero)
{
    // The trailing comments give the exact quotients that are rounded.
    EXPECT_EQ(MulDiv(10, 7, 4), 18);   // 17.5
    EXPECT_EQ(MulDiv(14, 11, 8), 19);  // 19.25
    EXPECT_EQ(MulDiv(10, 11, 8), 14);  // 13.75
    EXPECT_EQ(MulDiv(-10, 7, 4), -18);
    EXPECT_EQ(MulDiv(50, 1 << 20, 4), 50 * (1 << 18));  // no overflow in the product
    // A zero divisor yields 0 instead of failing.
    EXPECT_EQ(MulDiv(1, 2, 0), 0);
}

TEST(MessageLayout, CachedWidthsSurviveAnotherFont)
{
    TButtonWidths cache{};
    QFont small;
    small.setPixelSize(8);
    QFont big;
    big.setPixelSize(40);
    FillButtonWidths(cache, {B::Yes, B::Continue}, QFontMetrics(small));
    const int yes = cache[static_cast<std::size_t>(B::Yes)];
    // A measured width is the caption's single-line bounding width plus 8 pixels.
    EXPECT_EQ(yes, QFontMetrics(small).boundingRect(QRect(), Qt::TextSingleLine, "Yes").width() + 8);
    // No was not requested, so its entry stays unmeasured at 0.
    EXPECT_EQ(cache[static_cast<std::size_t>(B::No)], 0);

    FillButtonWidths(cache, {B::Yes, B::No}, QFontMetrics(big));
    // An entry already filled is kept even though the font is now five times larger.
    EXPECT_EQ(cache[static_cast<std::size_t>(B::Yes)], yes);
    EXPECT_GT(cache[static_cast<std::size_t>(B::No)], yes);  // measured now, in the big font
}

TEST(MessageLayout, TextWrapsAtHalfTheScreenAndLongWordsWiden)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const QString words = QString("word ").repeated(200).trimmed();
    // With an 800-pixel screen the text wraps at 400. The widest line must fall short of 400 by
    // less than one "word " advance, and 200 words need more than five lines.
    const QSize wrapped = MeasureMessageText(fm, words, 800);
    EXPECT_LE(wrapped.width(), 400);
    EXPECT_GT(wrapped.width(), 400 - fm.horizontalAdvance("word ") - 1);
    EXPECT_GT(wrapped.height(), 5 * fm.height());

    const QString longWord(200, u'W');
    // A word with no break point cannot wrap, so it widens the text past half the screen and stays
    // one average line high.
    const QSize wide = MeasureMessageText(fm, longWord, 800);
    EXPECT_EQ(wide.width(), fm.horizontalAdvance(longWord));
    EXPECT_GT(wide.width(), 400);
    EXPECT_EQ(wide.height(), MeasureAverageChar(fm).height());

    // A tab advances to the next tab stop, as when painted.
    EXPECT_GT(MeasureMessageText(fm, "a\tb", 800).width(), MeasureMessageText(fm, "a b", 800).width());
}
