/*
 * Binds page-switch keys on a tab widget's window, each finding its target with AdjacentPage; the
 * enabled flags of the pages are read afresh on every key press.
 */
#include "toolkit/PageKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

int AdjacentPage(int current, int step, const std::vector<bool>& enabled)
{
    const int count = int(enabled.size());
    if (count == 0 || step == 0)
        return current;
    const int dir = step > 0 ? 1 : -1;
    int page = current;
    // At most count steps: the last lands back on current, so when only current is enabled it
    // stays put.
    for (int pass = 0; pass < count; ++pass) {
        // Adding count before the second % keeps the index non-negative: with 4 pages, going back
        // from page 0 gives ((0-1)%4+4)%4 = 3.
        page = ((page + dir) % count + count) % count;
        if (enabled[std::size_t(page)])
            return page;
    }
    return current;
}

void InstallPageKeys(QTabWidget* pages)
{
    QWidget* window = pages->window();
    const auto go = [pages](int step) {
        std::vector<bool> enabled;
        for (int i = 0; i < pages->count(); ++i)
            enabled.push_back(pages->isTabEnabled(i));
        pages->setCurrentIndex(AdjacentPage(pages->currentIndex(), step, enabled));
    };
    // Shift+Tab arrives as Backtab; both spellings are bound.
    const struct {
        QKeyCombination key;
        int step;
    } keys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(QKeySequence(k.key), window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, pages, [go, step = k.step] { go(step); });
    }
}
