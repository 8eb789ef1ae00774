// Every access key (Alt+letter) of the window reaches one control: on each
// page, the controls the user can see never share one, or Alt+letter only
// moves the focus between them.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/WindowHarness.h"

namespace {

// The access keys the visible controls of the window hold, each with the
// controls that claim it: buttons and check boxes, labels that focus a
// buddy, group box titles, the page tabs and the menu bar.
std::map<QString, std::vector<std::string>> VisibleAccessKeys(TFormEval953Main& w)
{
    std::map<QString, std::vector<std::string>> keys;
    const auto add = [&](const QString& text, const QString& who) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            keys[key.toString()].push_back((who + u' ' + text).toStdString());
    };
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button->text(), button->objectName());
        else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            add(label->text(), label->objectName());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            add(group->title(), group->objectName());
    }
    QTabBar* tabs = Find<QTabWidget>(w, "PageControl")->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
        add(tabs->tabText(i), QStringLiteral("tab"));
    for (QAction* menu : w.menuBar()->actions())
        add(menu->text(), QStringLiteral("menu"));
    return keys;
}

TEST(AccessKeys, NoTwoVisibleControlsShareOneOnAnyPage)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    int keysSeen = 0;
    for (int i = 0; i < Find<QTabWidget>(w, "PageControl")->count(); ++i) {
        QWidget* page = Find<QTabWidget>(w, "PageControl")->widget(i);
        h.ShowPage(page);
        ASSERT_TRUE(page->isVisible());
        SCOPED_TRACE(page->objectName().toStdString());
        for (const auto& [key, owners] : VisibleAccessKeys(w)) {
            ++keysSeen;
            std::string list;
            for (const std::string& owner : owners)
                list += "\n  " + owner;
            EXPECT_EQ(owners.size(), 1u) << key.toStdString() << " is shared by" << list;
        }
    }
    EXPECT_GT(keysSeen, 0) << "the walk found no access keys at all";
}

// Stop keeps Alt+S on Step/Dir; the stall field's label takes Alt+T and
// still reads "Stop on  stall (pps):".
TEST(AccessKeys, AltSIsStopOnStepDir)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabStepDir"));
    const auto keys = VisibleAccessKeys(w);
    const QString altS = QKeySequence(Qt::ALT | Qt::Key_S).toString();
    const QString altT = QKeySequence(Qt::ALT | Qt::Key_T).toString();
    ASSERT_EQ(keys.count(altS), 1u);
    EXPECT_EQ(keys.at(altS), std::vector<std::string>{"BtnStepDirStop &Stop"});
    ASSERT_EQ(keys.count(altT), 1u);
    EXPECT_EQ(keys.at(altT), std::vector<std::string>{"LblStopOnStall S&top on  stall (pps):"});
    EXPECT_EQ(Find<QLabel>(w, "LblStopOnStall")->buddy()->objectName(), QStringLiteral("EditStopOnStall"));
}

} // namespace
