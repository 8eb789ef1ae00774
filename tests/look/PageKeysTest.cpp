#include <gtest/gtest.h>

#include "toolkit/PageKeys.h"

// Round past either end, over the pages that cannot be shown.
TEST(PageKeys, AdjacentPageSkipsDisabledPagesAndGoesRound)
{
    const std::vector<bool> all(8, true);
    const std::vector<bool> some = {true, false, true, false, false, true};
    const std::vector<bool> one = {false, true, false};
    const struct {
        const std::vector<bool>* enabled;
        int current, step, page;
    } cases[] = {
        {&all, 0, 1, 1},  {&all, 7, 1, 0},   {&all, 0, -1, 7}, {&all, 3, -1, 2},
        {&some, 0, 1, 2}, {&some, 2, 1, 5},  {&some, 5, 1, 0}, {&some, 0, -1, 5}, {&some, 5, -1, 2},
        {&one, 1, 1, 1},  {&one, 1, -1, 1},  {&one, 0, 1, 1},  // a disabled current page is left for the next
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdjacentPage(c.current, c.step, *c.enabled), c.page) << c.current << " by " << c.step;
    EXPECT_EQ(AdjacentPage(0, 1, {}), 0);
}
