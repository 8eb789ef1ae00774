// Every number the window can show fits its box or edit, with Tahoma and
// with the stand-in face, and the value boxes keep all four sunken edges.

#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>

#include "motion/NumberFormat.h"
#include "support/WindowHarness.h"
#include "toolkit/PictureDensity.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"
#include "toolkit/TextFit.h"

namespace {

// true: the stand-in face a machine without Tahoma shows.
class EveryFace : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            qputenv("QRXM_STANDIN_FONT", "1");
        else
            qunsetenv("QRXM_STANDIN_FONT");
    }
    void TearDown() override { qunsetenv("QRXM_STANDIN_FONT"); }
};

std::string Name(const QWidget* w, const QString& text)
{
    return w->objectName().toStdString() + " \"" + text.toStdString() + "\"";
}

// The longest texts of the result boxes' number format: both signs, fixed
// form just below 100000, scientific form with five digits and a
// three-digit exponent; and what the calculators give at their extremes.
QStringList CalculatorTexts()
{
    const double velocityLimit = 131000.0;               // the velocity edit's range
    const double int32Limit = 2147483648.0;              // a velocity typed past it
    return {FormatCalcValue(99999.4),           FormatCalcValue(-99999.4),
            FormatCalcValue(8.88884e307),       FormatCalcValue(-8.88884e307),
            FormatCalcValue(-8.8888e-5),        FormatCalcValue(7407360.0),
            FormatCalcValue(-velocityLimit * 2 * 60), FormatCalcValue(-int32Limit * 2 * 60),
            FormatCalcValue(std::numeric_limits<double>::quiet_NaN()),
            FormatCalcValue(-std::numeric_limits<double>::infinity())};
}

TEST_P(EveryFace, ValueBoxesShowTheLongestNumbersWhole)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const QRect statusBox(165, 60, 36, 17);
    const struct { TStaticText* box; QStringList texts;
    } rows[] = {
        {Find<TStaticText>(w, "StaticDrvStatusMStep"), {QStringLiteral("65535"), QStringLiteral("0")}},
        {Find<TStaticText>(w, "StaticDrvStatusLW"), {QStringLiteral("65535")}},
        {Find<TStaticText>(w, "StaticDrvStatusAT"), {QStringLiteral("255")}},
        {Find<TStaticText>(w, "StaticCurrentRMS"), CalculatorTexts()},
        {Find<TStaticText>(w, "StaticCurrentPeak"), CalculatorTexts()},
        {Find<TStaticText>(w, "StaticMotorRPM"), CalculatorTexts()},
        {Find<TStaticText>(w, "StaticMotorRPS"), CalculatorTexts()},
    };
    for (const auto& row : rows) {
        const QRect place = row.box->geometry();
        for (const QString& text : row.texts) {
            row.box->setText(text);
            const TTextFit fit = row.box->Fit();
            EXPECT_TRUE(fit.fits) << Name(row.box, text);
            EXPECT_LE(TextWidth(row.box->TextFont(), text), row.box->TextRect().width()) << Name(row.box, text);
            EXPECT_GE(fit.pixelSize, 8) << Name(row.box, text) << ": still readable";
            EXPECT_LE(QFontMetrics(row.box->TextFont()).height(), row.box->TextRect().height() + 2)
                << Name(row.box, text);
            row.box->grab();
        }
        EXPECT_EQ(row.box->geometry(), place) << "the layout stays: " << row.box->objectName().toStdString();
    }
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusMStep")->geometry(), statusBox);
    // A short number keeps the window's font and the inner margins.
    Find<TStaticText>(w, "StaticMotorRPM")->setText(QStringLiteral("18.750"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->Fit().pixelSize, PixelSizeOf(w.font()));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPM")->Fit().margin, TStaticText::kMargin);
}

// Drawn into the window at each screen ratio, every value box keeps its
// shadow along the top and left and its light along the bottom and right,
// each as thick as one pixel of the window rounds to. The boxes stand at
// places that fall between device pixels at 1.25, 1.5 and 1.75.
TEST_P(EveryFace, ValueBoxesAreSunkenOnAllFourSidesAtEveryRatio)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QWidget* client = w.centralWidget();
    int boxes = 0;
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        const int t = std::max(1, qRound(ratio));
        for (int page = 0; page < Find<QTabWidget>(w, "PageControl")->count(); ++page) {
            h.ShowPage(Find<QTabWidget>(w, "PageControl")->widget(page));
            QImage image(PicturePixels(client->size(), ratio), QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            client->render(&image);
            for (TStaticText* box : w.findChildren<TStaticText*>()) {
                if (!box->isVisible())
                    continue;
                ++boxes;
                box->setText(QStringLiteral("-8.8888E307"));  // a text that fills the box
                client->render(&image);
                const QRect place(box->mapTo(client, QPoint(0, 0)), box->size());
                // The device pixels whose centres lie inside the box.
                const int left = qRound(place.left() * ratio);
                const int top = qRound(place.top() * ratio);
                const int right = qRound((place.left() + place.width()) * ratio) - 1;
                const int bottom = qRound((place.top() + place.height()) * ratio) - 1;
                const QRgb dark = box->palette().color(QPalette::Dark).rgb();
                const QRgb light = box->palette().color(QPalette::Light).rgb();
                int wrong = 0;
                for (int i = 0; i < t; ++i) {
                    for (int x = left; x <= right - t; ++x)
                        wrong += (image.pixel(x, top + i) != dark) + (image.pixel(x, bottom - i) != light);
                    for (int y = top; y <= bottom - t; ++y)
                        wrong += (image.pixel(left + i, y) != dark) + (image.pixel(right - i, y) != light);
                }
                EXPECT_EQ(wrong, 0) << box->objectName().toStdString() << " at " << ratio
                                    << ": shadow on top and left, light on bottom and right";
            }
        }
    }
    EXPECT_EQ(boxes, 5 * 7);
}

TEST_P(EveryFace, EditsShowTheirExtremeValuesUnscrolled)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const QRect positionPlace = Find<TSpinEdit>(w, "EditPosition")->geometry();
    int edits = 0;
    const auto check = [&](QAbstractSpinBox* edit, const QStringList& texts, auto setText) {
        ++edits;
        QLineEdit* line = edit->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        for (const QString& text : texts) {
            setText(text);
            EXPECT_LE(LineEditTextNeed(line->font(), text), LineEditTextRoom(line)) << Name(edit, text);
            // Drawn with the cursor at the end, the first digit still sits at the left edge.
            line->end(false);
            edit->grab();
            EXPECT_EQ(line->cursorPositionAt(QPoint(1, line->height() / 2)), 0) << Name(edit, text) << " scrolled";
            EXPECT_GE(PixelSizeOf(line->font()), 8) << Name(edit, text);
        }
        setText(QStringLiteral("0"));
    };
    for (TSpinEdit* edit : w.findChildren<TSpinEdit*>())
        check(edit, edit->ExtremeTexts(), [edit](const QString& t) { edit->SetText(t); });
    for (TFloatSpinEdit* edit : w.findChildren<TFloatSpinEdit*>())
        check(edit, edit->ExtremeTexts(), [edit](const QString& t) { edit->SetText(t); });
    EXPECT_GE(edits, 13);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditPosition")->ExtremeTexts(),
              QStringList({QStringLiteral("-2147483648"), QStringLiteral("2147483647")}));
    EXPECT_EQ(Find<TSpinEdit>(w, "EditPosition")->geometry(), positionPlace);
    // Only where the digits need it: a narrow range keeps the window's font.
    EXPECT_EQ(Find<TSpinEdit>(w, "EditStepDirAcceleration")->findChild<QLineEdit*>()->font().pixelSize(),
              PixelSizeOf(w.font()));
}

// Step/Dir's four edits in a column: one font while their values fit,
// however long the longest value of each range; a longer value gets a
// smaller font and shows whole, and the font comes back with a short one.
TEST_P(EveryFace, StepDirEditsShareTheWindowsFont)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabStepDir"));
    const char* names[] = {"EditStepDirAcceleration", "EditStepDirVelocity", "EditPosition", "EditStopOnStall"};
    const auto fontOf = [&](const char* name) { return Find<TSpinEdit>(w, name)->findChild<QLineEdit*>()->font(); };
    for (const char* value : {"0", "51200", "-131000"}) {
        for (const char* name : names) {
            Find<TSpinEdit>(w, name)->SetText(QString::fromLatin1(value));
            EXPECT_EQ(PixelSizeOf(fontOf(name)), PixelSizeOf(w.font())) << name << " \"" << value << "\"";
            EXPECT_EQ(fontOf(name).family(), w.font().family()) << name;
        }
    }
    TSpinEdit* position = Find<TSpinEdit>(w, "EditPosition");
    QLineEdit* line = position->findChild<QLineEdit*>();
    position->SetText(QStringLiteral("-2147483648"));
    EXPECT_LE(LineEditTextNeed(line->font(), line->text()), LineEditTextRoom(line));
    position->SetText(QStringLiteral("12"));
    EXPECT_EQ(PixelSizeOf(line->font()), PixelSizeOf(w.font())) << "the window's font again";
}

INSTANTIATE_TEST_SUITE_P(Look, EveryFace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StandInFace" : "Tahoma";
                         });

TEST(TextFit, KeepsTheFontThenDropsTheMarginsThenShrinks)
{
    QFont font = QFont();
    font.setPixelSize(11);
    const QString text = QStringLiteral("-2.5770E011");
    const int width = TextWidth(font, text);
    const TTextFit roomy = FitText(font, text, width + 4, 2);
    EXPECT_EQ(roomy.pixelSize, 11);
    EXPECT_EQ(roomy.margin, 2);
    const TTextFit tight = FitText(font, text, width, 2);
    EXPECT_EQ(tight.pixelSize, 11);
    EXPECT_EQ(tight.margin, 0);
    const TTextFit small = FitText(font, text, width - 1, 2);
    EXPECT_TRUE(small.fits);
    EXPECT_LT(small.pixelSize, 11);
    EXPECT_EQ(small.margin, 0);
    QFont smaller = font;
    smaller.setPixelSize(small.pixelSize);
    EXPECT_LE(TextWidth(smaller, text), width - 1);
    const TTextFit none = FitText(font, text, 3, 2);
    EXPECT_FALSE(none.fits);
    EXPECT_EQ(none.pixelSize, kMinFitPixelSize);
}

} // namespace
