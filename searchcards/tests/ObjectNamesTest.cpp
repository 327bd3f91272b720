// The "Look in" label's list of names cut to its width: whole names and
// "...", never a trailing comma or a name cut short while one fits.
#include <gtest/gtest.h>

#include <string>

#include "ObjectNames.h"
#include "SearchUiFixture.h"
#include "platform/fonts.h"
#include "platform/gdi.h"

namespace {

class ObjectNamesTest : public searchui_test::SearchUiTest {};

int Width(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    return int(size.cx);
}

TEST_F(ObjectNamesTest, WholeNamesThenEllipsisWithinTheWidth) {
    HDC dc = CreateCompatibleDC(nullptr);
    const std::string names = "Laws, Decrees of the government, Orders, Letters";
    const int all = Width(dc, names);
    struct Case {
        int width;
        std::string shown;
    } cases[] = {
        {all, names},
        {all - 1, "Laws, Decrees of the government, Orders..."},
        {Width(dc, "Laws, Decrees of the government..."), "Laws, Decrees of the government..."},
        {Width(dc, "Laws, Decrees of the government...") - 1, "Laws..."},
        {Width(dc, "Law..."), "Law..."},
        {0, "..."},
    };
    for (const Case& c : cases) {
        const std::string shown = FitObjectNames(dc, names, c.width);
        EXPECT_EQ(shown, c.shown) << c.width;
        EXPECT_EQ(shown.find(",..."), std::string::npos);
        if (c.width > Width(dc, "...")) {
            EXPECT_LE(Width(dc, shown), c.width) << shown;
        }
    }
    DeleteDC(dc);
}

}  // namespace
