/*
 * Measures text and chooses a pixel size and margin so that a text fits a fixed width. FitText
 * first tries the font as given with margins, then without them, then a pixel smaller at a time
 * down to kMinFitPixelSize. The line edit helpers give the room a QLineEdit's style leaves for its
 * text and the width a text needs there.
 */
#include "toolkit/TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {

QFont WithPixelSize(QFont font, int px)
{
    font.setPixelSize(px);
    return font;
}

} // namespace

int PixelSizeOf(const QFont& font)
{
    // pixelSize() is -1 for a font given in points, so QFontInfo supplies the resolved size.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

int TextWidth(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    const int advance = fm.horizontalAdvance(text);
    const QRect ink = fm.tightBoundingRect(text);
    // Ink can reach past the advance, as with an italic overhang; the ink's right edge is counted
    // from a pen at 0.
    return std::max(advance, ink.isEmpty() ? 0 : ink.right() + 1);
}

TTextFit FitText(const QFont& font, const QString& text, int room, int margin)
{
    const int base = PixelSizeOf(font);
    if (TextWidth(font, text) <= room - 2 * margin)
        return {base, margin, true};
    // Starts again at the base size because the margin-less try at that size has not been made
    // yet: with room 40 and margin 2, a 38-pixel text fails 36 but fits here at base.
    for (int px = base; px >= kMinFitPixelSize; --px) {
        if (TextWidth(WithPixelSize(font, px), text) <= room)
            return {px, 0, true};
    }
    // Even when nothing fits, the smallest size is returned so the caller still draws.
    return {kMinFitPixelSize, 0, false};
}

int LineEditTextRoom(const QLineEdit* edit)
{
    QStyleOptionFrame panel;
    panel.initFrom(edit);
    panel.rect = edit->rect();
    panel.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
    r = r.marginsRemoved(edit->textMargins());
    // Negative text margins widen r before the inner margins come off: contents 60 with margins of
    // -2 give 64, less 4, so 60.
    return r.width() - 2 * kLineEditInnerMargin;
}

int LineEditTextNeed(const QFont& font, const QString& text)
{
    // The line edit scrolls unless the advance and a cursor pixel fit.
    return QFontMetrics(font).horizontalAdvance(text) + 1;
}
