// What the user types or pastes into the sense resistor field: a decimal
// comma is the point, and nothing makes the text longer than six
// characters; a loaded value is exempt. Text cannot be dropped there.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "board/Board.h"
#include "support/WindowHarness.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

class RSenseInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.ShowPage(Find<QWidget>(w, "TabLwsConf"));
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
        Find<TFloatSpinEdit>(w, "EditRSense")->setFocus();
        text = Find<TFloatSpinEdit>(w, "EditRSense")->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
    }

    // Starts from `shown` with the cursor at the end, as after a click there.
    void Start(const QString& shown)
    {
        Find<TFloatSpinEdit>(w, "EditRSense")->SetText(shown);
        text->end(false);
    }

    void Paste(const QString& clip)
    {
        QGuiApplication::clipboard()->setText(clip);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    }

    WindowHarness h{false};
    TFormEval953Main& w = *h.window;
    QLineEdit* text = nullptr;
};

TEST_F(RSenseInput, ADecimalCommaIsThePoint)
{
    const struct { const char* how; std::function<void()> enter; } ways[] = {
        {"typed", [] { QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0,15")); }},
        {"typed on the keypad",
         [] {
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus, Qt::Key_0, Qt::KeypadModifier);
             QTest::keyClick(focus, Qt::Key_Comma, Qt::KeypadModifier);
             QTest::keyClick(focus, Qt::Key_1, Qt::KeypadModifier);
             QTest::keyClick(focus, Qt::Key_5, Qt::KeypadModifier);
         }},
        {"pasted", [this] { Paste(QStringLiteral("0,15")); }},
    };
    for (const auto& way : ways) {
        Start(QString());
        way.enter();
        EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.15")) << way.how;
        EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Value(), 0.15) << way.how;
    }
    // The currents follow the value: 1.9375 A peak with 0.15 ohms, 300 mV and CS 31.
    w.Board().DerivedForTests().SenseVoltage = 0.30;
    w.Board().DerivedForTests().CurrentScale = 31;
    Start(QString());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0,15"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("1.938"));
}

TEST_F(RSenseInput, PastingStopsAtSixCharactersAsTypingDoes)
{
    const struct { const char* start; const char* entered; const char* shown; } rows[] = {
        {"", "0.123456789", ""},         // eleven characters: refused whole
        {"", "0.1234", "0.1234"},        // six fit
        {"0.12", "345", "0.12"},         // seven with what is there
        {"0.12", "34", "0.1234"},
    };
    for (const auto& row : rows) {
        Start(QString::fromLatin1(row.start));
        Paste(QString::fromLatin1(row.entered));
        EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QString::fromLatin1(row.shown))
            << "pasted " << row.entered;
    }
    // A paste replacing a selection counts what stays.
    Start(QStringLiteral("0.3300"));
    text->selectAll();
    Paste(QStringLiteral("0.15"));
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.15"));
    // The context menu's Paste takes the same way.
    Start(QStringLiteral("0.1"));
    QGuiApplication::clipboard()->setText(QStringLiteral("23456"));
    text->paste();
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.1"));
    // A spin edit takes no drops, so dragged text never gets there.
    EXPECT_FALSE(Find<TFloatSpinEdit>(w, "EditRSense")->acceptDrops());
    EXPECT_FALSE(text->acceptDrops());
}

TEST_F(RSenseInput, ALoadedLongValueStaysWholeAndCanBeShortened)
{
    Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0.123456789);  // as a load puts it in
    ASSERT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.123456789"));
    text->end(false);
    Paste(QStringLiteral("1"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.123456789"))
        << "nothing added to a text already too long";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.12345678"));
    text->setSelection(4, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.1278"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.1278"))
        << "six characters: typing still stops";
}

} // namespace
