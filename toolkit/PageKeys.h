#pragma once

#include <vector>

class QTabWidget;

// Ctrl+Tab and Ctrl+PgDn go to the next page of `pages`, Ctrl+Shift+Tab and
// Ctrl+PgUp to the one before, from every control of its window. The keys
// reach no control first: a list would take Ctrl+Tab for a search and a
// list or spin edit Ctrl+PgUp/PgDn for a change of its value.
void InstallPageKeys(QTabWidget* pages);

// The page `step` (+1 or -1) away from `current` among those `enabled`,
// going round past either end; `current` when no other page is enabled. Pure.
int AdjacentPage(int current, int step, const std::vector<bool>& enabled);
