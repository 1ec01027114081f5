// Where the choice window goes: centred on the desktop's right and bottom, halves
// rounded toward zero, its own position and the desktop's left and top of no account.
#include <gtest/gtest.h>
#include <windows.h>

#include "window.h"

namespace {

TEST(CenteredPlaceTest, CentresOnTheDesktopsRightAndBottom) {
    struct Case {
        const char* what;
        RECT desktop;
        RECT window;
        int32_t x, y;
    } cases[] = {
        {"halves rounded down", {0, 0, 800, 600}, {0, 0, 505, 341}, 147, 129},
        {"window's position of no account", {0, 0, 800, 600}, {-300, 900, 205, 1241}, 147, 129},
        {"as large as the desktop", {0, 0, 800, 600}, {10, 20, 810, 620}, 0, 0},
        {"odd negative half rounded toward zero", {0, 0, 800, 600}, {0, 0, 805, 600}, -2, 0},
        {"even negative half", {0, 0, 800, 600}, {0, 0, 806, 601}, -3, 0},
        {"desktop's left and top ignored", {100, 50, 800, 600}, {0, 0, 505, 341}, 147, 129},
        {"negative desktop origin ignored", {-1024, -768, 800, 600}, {0, 0, 505, 341}, 147, 129},
        {"much larger than the desktop", {0, 0, 640, 480}, {0, 0, 1921, 1081}, -640, -300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlace place = CenteredPlace(c.desktop, c.window);
        EXPECT_EQ(place.X, c.x);
        EXPECT_EQ(place.Y, c.y);
        EXPECT_EQ(place.Width, c.window.right - c.window.left);
        EXPECT_EQ(place.Height, c.window.bottom - c.window.top);
    }
}

}  // namespace
