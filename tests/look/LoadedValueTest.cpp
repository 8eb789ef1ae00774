// A loaded value longer than its box shows from its first digit, in the
// sense resistor field and in the full-steps box alike.

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "windowfiles/ConfigTestSupport.h"
#include "toolkit/TSpinEdit.h"

namespace {

TEST(LoadedValues, LongValuesShowFromTheirFirstDigit)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.953"));
    ASSERT_TRUE(WriteAll(path, "[Special]\r\nRsense=0.123456789\r\nFullsteps=16777215\r\n"));
    {
        DialogAnswer answer(path);
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileLoad")->trigger(); });
    }
    ASSERT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.123456789"));
    ASSERT_EQ(Find<QComboBox>(w, "CbMotorFullSteps")->currentText(), QStringLiteral("16777215"));
    const struct { QWidget* page; QLineEdit* text;
    } rows[] = {
        {Find<QWidget>(w, "TabLwsConf"), Find<TFloatSpinEdit>(w, "EditRSense")->findChild<QLineEdit*>()},
        {Find<QWidget>(w, "TabStepDir"), Find<QComboBox>(w, "CbMotorFullSteps")->lineEdit()},
    };
    for (const auto& row : rows) {
        h.ShowPage(row.page);
        row.text->grab();  // lays the text out as the screen shows it
        const int shown = row.text->cursorPositionAt(QPoint(1, row.text->height() / 2));
        EXPECT_EQ(shown, 0) << row.text->parentWidget()->objectName().toStdString() << " shows \""
                            << row.text->text().mid(shown).toStdString() << "\" at its left edge";
    }
}

} // namespace
