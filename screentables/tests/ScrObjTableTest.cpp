// The screen table's model: loading through the screen list, the row index
// and the lookups between objects, cells and caret positions, placements
// and shared borders.
#include <random>

#include "TableFixture.h"
#include "core/Error.h"
#include "testsupport/RaisedBy.h"

namespace table_test {
namespace {

TEST_F(TableTest, LoadsAsScreenTableWhoseCellsItOwns) {
    ScrObjTable& t = Load(Grid(3, 2));
    EXPECT_EQ(t.RowCount(), 3u);
    EXPECT_EQ(t.Count(), 6u);
    t.EnsureLayout(false);
    for (uint32_t i = 0; i < t.Count(); i++) EXPECT_EQ(t.ObjectAt(int(i))->owner, static_cast<ScrObjOwner*>(&t));
}

}  // namespace
}  // namespace table_test
