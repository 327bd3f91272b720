// Sorting document lists: the method chosen, the orders of both methods,
// partial sorts and the lists that show them.
#include <algorithm>
#include <cctype>

#include "SortFixture.h"
#include "database/app/DataBaseYield.h"
#include "testsupport/RaisedBy.h"

namespace sort_test {
namespace {

class SortDocsTest : public SortTest {
protected:
    // n documents named "F00", "F01", ... in the first volume.
    std::vector<uint32_t> Fillers(int n, const char* prefix = "F") {
        std::vector<uint32_t> out;
        Batch();
        for (int i = 0; i < n; ++i) {
            char name[16];
            snprintf(name, sizeof name, "%s%03d", prefix, i);
            out.push_back(Add(Volume(0), {name}));
        }
        Flush();
        return out;
    }
};

TEST_F(SortDocsTest, MethodByListLength) {
    Open({"one.db4"});
    std::vector<uint32_t> all = Fillers(1000);
    // Shuffled names, so that the order is not the number order.
    const ShortArray byName = Fields({kName});
    DocArray nine = Set({all[900], all[5], all[500], all[1], all[2], all[3], all[4], all[6], all[7]});
    SortDocs shortList(&byName, &nine, nullptr, database.get(), nullptr, 0);
    EXPECT_EQ(shortList.ReadLimit(), 100u);
    EXPECT_FALSE(shortList.UsesKeyArray());
    EXPECT_EQ(Order(shortList),
              (std::vector<uint32_t>{all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[500], all[900]}));

    std::vector<uint32_t> hundred(all.begin() + 300, all.begin() + 400);
    DocArray list = Set(hundred);
    SortDocs longList(&byName, &list, nullptr, database.get(), nullptr, 0);
    EXPECT_TRUE(longList.UsesKeyArray());
    EXPECT_EQ(Order(longList), hundred);
    while (longList.Refresh() != SortDocs::kIdle) {
    }
    int32_t first = -1, last = -1;
    EXPECT_EQ(longList.GetSortedRange(first, last), SortDocs::kAllSorted);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 99);

    Open({"small.db4"});
    Fillers(30);
    DocArray few = Set({});
    database->AllDocuments(few);
    SortDocs small(&byName, &few, nullptr, database.get(), nullptr, 0);
    EXPECT_EQ(small.ReadLimit(), 10u);
    EXPECT_TRUE(small.UsesKeyArray());
}

TEST_F(SortDocsTest, SeveralValuesAndDocumentsWithout) {
    Open({"one.db4"});
    const uint32_t p = Add(Volume(0), {"A1"});
    const uint32_t x = Add(Volume(0), {"B", "D"});
    const uint32_t q = Add(Volume(0), {"C"});
    const uint32_t y = Add(Volume(0), {"F", "G"});  // F alone, G right after
    const uint32_t r = Add(Volume(0), {"H"});
    const uint32_t z1 = Add(Volume(0), {});
    const uint32_t z2 = Add(Volume(0), {});
    const uint32_t z3 = Add(Volume(0), {});
    std::vector<uint32_t> k = Fillers(6, "K");
    DocArray all;
    database->AllDocuments(all);
    const ShortArray byName = Fields({kName});

    SortDocs keys(&byName, &all, nullptr, database.get(), nullptr, 0);
    ASSERT_TRUE(keys.UsesKeyArray());
    std::vector<uint32_t> expected{p, x, q, x, y, r};
    expected.insert(expected.end(), k.begin(), k.end());
    expected.insert(expected.end(), {z2, z3, z1});  // without a name: the first one last
    EXPECT_EQ(Order(keys), expected);
    EXPECT_EQ(keys.GetAt(1), Check("B"));
    EXPECT_EQ(keys.GetAt(3), Check("D"));
    EXPECT_EQ(keys.GetAt(4), Check("G"));
    EXPECT_EQ(keys.GetAt(expected.size() - 1), 0);
    EXPECT_EQ(CodeOf([&] { keys.GetAt(uint32_t(expected.size())); }), kErrBounds);

    // Read one by one: every value once, and those without in number order.
    DocArray few = Set({y, z1, z2, x});
    SortDocs read(&byName, &few, nullptr, database.get(), nullptr, 0);
    ASSERT_FALSE(read.UsesKeyArray());
    EXPECT_EQ(Order(read), (std::vector<uint32_t>{x, x, y, y, z1, z2}));
}

TEST_F(SortDocsTest, EqualValuesAndFurtherFields) {
    Open({"one.db4"});
    const PackedDate day = MakePackedDate(2001, 5, 5);
    const uint32_t d5 = Add(Volume(0), {"SAME"}, day);
    const uint32_t d7 = Add(Volume(0), {"SAME"}, MakePackedDate(2000, 1, 1));
    const uint32_t d9 = Add(Volume(0), {"SAME"}, MakePackedDate(2002, 1, 1));
    const uint32_t c = Add(Volume(0), {"C"}, day);
    const uint32_t a = Add(Volume(0), {"A"}, day);
    std::vector<uint32_t> fillers = Fillers(10);
    DocArray all;
    database->AllDocuments(all);
    const ShortArray byName = Fields({kName});

    // One field, key array: the run in number order, its first one last.
    SortDocs keys(&byName, &all, nullptr, database.get(), nullptr, 0);
    ASSERT_TRUE(keys.UsesKeyArray());
    std::vector<uint32_t> order = Order(keys);
    EXPECT_EQ(std::vector<uint32_t>(order.end() - 3, order.end()), (std::vector<uint32_t>{d7, d9, d5}));

    // Record tree: in the order added, reversed when walking down.
    DocArray three = Set({d5, d7, d9});
    SortDocs up(&byName, &three, nullptr, database.get(), nullptr, 0);
    SortDocs down(&byName, &three, nullptr, database.get(), nullptr, 1);
    EXPECT_EQ(Order(up), (std::vector<uint32_t>{d5, d7, d9}));
    EXPECT_EQ(Order(down), (std::vector<uint32_t>{d9, d7, d5}));

    // Equal names ordered by date; equal dates by name.
    const ShortArray nameDate = Fields({kName, kDate});
    SortDocs nested(&nameDate, &all, nullptr, database.get(), nullptr, 0);
    order = Order(nested);
    EXPECT_EQ(std::vector<uint32_t>(order.end() - 3, order.end()), (std::vector<uint32_t>{d7, d5, d9}));
    DocArray five = Set({d5, d9, c, a, d7});
    SortDocs nestedRead(&nameDate, &five, nullptr, database.get(), nullptr, 0);
    ASSERT_FALSE(nestedRead.UsesKeyArray());
    EXPECT_EQ(Order(nestedRead), (std::vector<uint32_t>{a, c, d7, d5, d9}));
    const ShortArray dateName = Fields({kDate, kName});
    SortDocs byDate(&dateName, &all, nullptr, database.get(), nullptr, 0);
    order = Order(byDate);
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 5), (std::vector<uint32_t>{d7, a, c, d5, d9}));
    // The fillers, without a date, come last in name order.
    EXPECT_EQ(std::vector<uint32_t>(order.begin() + 5, order.end()), fillers);
}

TEST_F(SortDocsTest, BothMethodsAndBothEndsAgreeOnTwoFields) {
    Open({"one.db4", "two.db4"});
    struct Row {
        uint32_t number;
        std::string name;
        PackedDate date;
    };
    std::vector<Row> rows;
    static const char* const names[] = {"OAK", "ASH", "elm", "Fir", "ASHEN"};
    Batch();
    for (int i = 0; i < 40; ++i) {
        // Five names over forty documents; no two share name and date.
        const std::string name = names[(i * 7) % 5];
        const PackedDate date = MakePackedDate(2000 + (i * 13) % 40, 1 + i % 12, 1);
        rows.push_back({Add(Volume(uint32_t(i % 2)), {name}, date), name, date});
    }
    Flush();
    auto upper = [](std::string text) {
        for (char& c : text) c = char(toupper(c));
        return text;
    };
    auto expected = [&](std::vector<Row> subset) {
        std::sort(subset.begin(), subset.end(), [&](const Row& a, const Row& b) {
            if (upper(a.name) != upper(b.name)) return upper(a.name) < upper(b.name);
            return ComparePackedDates(a.date, b.date) < 0;
        });
        std::vector<uint32_t> out;
        for (const Row& r : subset) out.push_back(r.number);
        return out;
    };
    const ShortArray nameDate = Fields({kName, kDate});
    DocArray all;
    for (const Row& r : rows) all.Insert(r.number);
    SortDocs head(&nameDate, &all, nullptr, database.get(), nullptr, 0);
    ASSERT_TRUE(head.UsesKeyArray());
    EXPECT_EQ(Order(head), expected(rows));
    SortDocs tail(&nameDate, &all, nullptr, database.get(), &kTailAnchor, 0);
    ASSERT_TRUE(tail.UsesKeyArray());
    std::vector<uint32_t> fromEnd(all.Count());
    for (uint32_t i = uint32_t(all.Count()); i-- > 0;) fromEnd[i] = tail.GetDocument(i);
    EXPECT_EQ(fromEnd, expected(rows));

    std::vector<Row> nine(rows.begin() + 3, rows.begin() + 12);
    DocArray few;
    for (const Row& r : nine) few.Insert(r.number);
    SortDocs read(&nameDate, &few, nullptr, database.get(), nullptr, 0);
    ASSERT_FALSE(read.UsesKeyArray());
    EXPECT_EQ(Order(read), expected(nine));
}

// A long walk switches to a bitmap of the list part way (or finds the
// numbers too far apart for one): the order holds across the switch, from
// either end, in a list with gaps and with documents the area lacks.
TEST_F(SortDocsTest, LongWalksKeepTheirOrderWhereTheListBitmapStarts) {
    Open({"one.db4"});
    const std::vector<uint32_t> all = Fillers(1200);
    const uint32_t far = Add(Volume(0), {"F0600A"}, 0, all.back() + 400000);
    auto nameOf = [&](uint32_t n) {
        if (n == far) return std::string("F0600A");
        char name[16];
        snprintf(name, sizeof name, "F%03d", int(std::find(all.begin(), all.end(), n) - all.begin()));
        return std::string(name);
    };
    const ShortArray byName = Fields({kName});
    struct Case {
        const char* what;
        int every;     // every n-th filler is listed
        bool withFar;  // numbers too far apart for a bitmap
    };
    for (const Case& c : {Case{"every third", 3, false}, Case{"every one", 1, false}, Case{"far apart", 3, true},
                          Case{"every seventh, far apart", 7, true}}) {
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < all.size(); i += size_t(c.every)) expected.push_back(all[i]);
        if (c.withFar) expected.push_back(far);
        const DocArray list = Set(expected);
        std::sort(expected.begin(), expected.end(),
                  [&](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
        for (const SortAnchor* anchor : {static_cast<const SortAnchor*>(nullptr), &kTailAnchor}) {
            DocArray listed(list);
            SortDocs sort(&byName, &listed, nullptr, database.get(), anchor, 0);
            ASSERT_TRUE(sort.UsesKeyArray()) << c.what;
            std::vector<uint32_t> got(size_t(list.Count()));
            if (anchor) {
                for (uint32_t i = uint32_t(got.size()); i-- > 0;) got[i] = sort.GetDocument(i);
            } else {
                got = Order(sort);
            }
            EXPECT_EQ(got, expected) << c.what << (anchor ? ", from the end" : "");
        }
    }
}

TEST_F(SortDocsTest, ByWeightUnsortedAndEmpty) {
    Open({"one.db4"});
    std::vector<uint32_t> d = Fillers(4);
    TermWeights weights;
    weights.Add({d[0], 5}, 0);
    weights.Add({d[1], 9}, 0);
    weights.Add({d[2], 5}, 0);
    DocArray list = Set(d);
    const ShortArray byWeight = Fields({ShortArray::kByWeight});
    SortDocs weighted(&byWeight, &list, &weights, database.get(), nullptr, 0);
    EXPECT_EQ(Order(weighted), (std::vector<uint32_t>{d[1], d[0], d[2], d[3]}));
    int32_t first = -1, last = -1;
    EXPECT_EQ(weighted.GetSortedRange(first, last), SortDocs::kAllSorted);
    EXPECT_EQ(last, 3);

    const ShortArray none = Fields({});
    SortDocs unsorted(&none, &list, nullptr, database.get(), nullptr, 0);
    EXPECT_EQ(unsorted.State(), SortDocs::kUnsorted);
    EXPECT_EQ(Order(unsorted), d);

    DocArray empty;
    SortDocs nothing(&byWeight, &empty, &weights, database.get(), nullptr, 0);
    EXPECT_EQ(nothing.State(), SortDocs::kIdle);
    EXPECT_EQ(nothing.Count(), 0u);
    EXPECT_EQ(nothing.GetDocument(0), 0u);

    // A field set of another area: the sort gives up and lists unsorted.
    const ShortArray otherArea = Fields({kName}, search_test::kOtherArea);
    SortDocs wrong(&otherArea, &list, nullptr, database.get(), nullptr, 0);
    EXPECT_EQ(wrong.State(), SortDocs::kUnsorted);
    EXPECT_EQ(Order(wrong), d);
}

// A list of the tests that shows a partial sort.
class TestList : public SortPartUser {
public:
    TestList(DataBase* database, const ShortArray& fields, const DocArray& documents)
        : database(database), fields(fields), documents(documents) {
        positions = &rows;
        Resort(&kHeadAnchor, -1);
    }
    void Resort(const SortAnchor* a, int32_t) override {
        owned = std::make_unique<SortPartDocs>(&fields, &documents, nullptr, database, a, 0);
        sort = owned.get();
        anchor = *a;
        resorts.push_back(*a);
    }
    uint32_t DocumentCount() override { return uint32_t(documents.Count()); }
    void RunToPause() {
        while (sort->Refresh() != SortDocs::kIdle) {
        }
    }

    DataBase* database;
    ShortArray fields;
    DocArray documents;
    SortListPositions rows;
    std::unique_ptr<SortPartDocs> owned;
    std::vector<SortAnchor> resorts;
};

TEST_F(SortDocsTest, PartialSortsStopAndGoOnByTen) {
    Open({"one.db4"});
    std::vector<uint32_t> d = Fillers(60);
    std::reverse(d.begin(), d.end());
    DocArray list = Set(d);
    const ShortArray byName = Fields({kName});
    TestList view(database.get(), byName, list);
    view.RunToPause();
    int32_t first = -1, last = -1;
    EXPECT_EQ(view.sort->GetSortedRange(first, last), SortDocs::kIdle);
    EXPECT_EQ(view.sort->SavedState(), SortDocs::kWalking);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 10);
    view.sort->SortMore();
    view.RunToPause();
    view.sort->GetSortedRange(first, last);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(view.owned->Window(), 20u);
    for (int32_t i = 0; i <= last; ++i) EXPECT_EQ(view.sort->PlacedAt(uint32_t(i)), d[size_t(59 - i)]);

    // Locate finds the current document in the final range.
    view.rows.currentDocument = d[59 - 7];
    EXPECT_EQ(view.Locate(), 7);
    view.rows.currentDocument = 0;
    EXPECT_EQ(view.Locate(), -1);

    // Into the last third of the last page of 60 rows: the sort starts
    // again from the tail, filling the list from its end.
    SortAnchor out{};
    int32_t target = 58;
    EXPECT_EQ(view.Scroll(out, &list, 0, 9, target, 0), 1);
    EXPECT_EQ(out, kTailAnchor);
    EXPECT_EQ(view.resorts.back(), kTailAnchor);
    view.RunToPause();
    EXPECT_EQ(view.owned->GetDocument(59), d[0]);
    EXPECT_EQ(view.owned->GetDocument(58), d[1]);
    int32_t top = -1, bottom = -1;
    EXPECT_EQ(view.GetVisibleRange(top, bottom), SortDocs::kIdle);
    EXPECT_EQ(bottom, 59);
    EXPECT_EQ(top, 49);

    // Just above the final range of a sort filling upwards from the end:
    // it sorts on; scrolling back to the top takes the head anchor again.
    target = top - 2;
    EXPECT_EQ(view.Scroll(out, &list, 40, 49, target, 0), 0);
    target = 1;
    EXPECT_EQ(view.Scroll(out, &list, 0, 9, target, 0), 1);
    EXPECT_EQ(view.resorts.back(), kHeadAnchor);

    // Far from both ends: a new sort around the target's document, which
    // here has the 31st name of 60.
    view.RunToPause();
    target = 30;
    EXPECT_EQ(view.Scroll(out, &list, 0, 9, target, 0), 1);
    EXPECT_EQ(out.position, 30);
    EXPECT_EQ(out.document, list.GetAt(30));
    view.RunToPause();
    EXPECT_EQ(view.sort->PlacedAt(30), d[59 - 30]);
    EXPECT_EQ(view.sort->PlacedAt(40), d[59 - 40]);
    EXPECT_EQ(view.sort->PlacedAt(29), 0u);
    // Just above it: restarted from the range's top edge, filling upwards
    // through the rows; the rows shown keep their documents.
    target = 27;
    EXPECT_EQ(view.Scroll(out, &list, 30, 39, target, 0), 1);
    EXPECT_EQ(out.fromEnd, 1);
    EXPECT_EQ(out.document, d[59 - 30]);
    EXPECT_EQ(out.valueCheck, view.sort->GetAt(30));
    view.RunToPause();
    for (int32_t row = 20; row <= 40; ++row) EXPECT_EQ(view.sort->PlacedAt(uint32_t(row)), d[size_t(59 - row)]) << row;
}

TEST_F(SortDocsTest, AListOfOnePageKeepsItsAnchor) {
    Open({"one.db4"});
    std::vector<uint32_t> d = Fillers(14);
    DocArray list = Set(d);
    const ShortArray byName = Fields({kName});
    TestList view(database.get(), byName, list);
    view.RunToPause();
    for (int jump : {0, 1}) {
        for (int32_t target = 0; target < 14; ++target) {
            SortAnchor out{};
            int32_t moved = target;
            EXPECT_EQ(view.Scroll(out, &list, 0, 19, moved, jump), 0) << target;
        }
    }
    EXPECT_EQ(view.resorts.size(), 1u);
    EXPECT_EQ(Order(*view.sort), d);
}

class Keys : public DataBaseYield {
public:
    int KeyPressed() override { return 1; }
};

TEST_F(SortDocsTest, TypeAhead) {
    Open({"one.db4", "two.db4"});
    std::vector<uint32_t> fillers = Fillers(50, "K");
    const uint32_t e1 = Add(Volume(0), {"Match"});
    const uint32_t e2 = Add(Volume(1), {"match"});
    const uint32_t less = Add(Volume(0), {"matchless"});
    const uint32_t old = Add(Volume(0), {"MATCHBOX"});
    Add(Volume(1), {"ZEBRA"}, 0, old);  // the newer version has another name
    FlushDocUpdates();
    DocArray large = Set(fillers);
    for (uint32_t n : {e1, e2, less, old}) large.Insert(n);
    DocArray small = Set({e1, e2, less, old, fillers[0]});

    for (DocArray* set : {&large, &small}) {
        EXPECT_EQ(FindByPrefix(*database, "zz", 0xFFFF, set, 0, nullptr), 0u);
        // Of equal names the first met: from the last volume in the index
        // walk, in the set's order when reading.
        EXPECT_EQ(FindByPrefix(*database, "ma", 0xFFFF, set, 0, nullptr), set == &large ? e2 : e1);
        EXPECT_EQ(FindByPrefix(*database, "k", 0xFFFF, set, 0, nullptr), fillers[0]);
        EXPECT_EQ(FindByPrefix(*database, "ZE", kArea, set, 0, nullptr), old);
        EXPECT_EQ(FindByPrefix(*database, "ma", kArea, set, less, nullptr), 0u);
    }
    // An equal name with a higher number comes next in a large set; a
    // small set passes equal names over.
    EXPECT_EQ(FindByPrefix(*database, "ma", 0xFFFF, &large, e1, nullptr), e2);
    EXPECT_EQ(FindByPrefix(*database, "ma", 0xFFFF, &large, e2, nullptr), less);
    EXPECT_EQ(FindByPrefix(*database, "ma", 0xFFFF, &small, e1, nullptr), less);
    EXPECT_EQ(FindByPrefix(*database, "ma", 0xFFFF, nullptr, 0, nullptr), 0u);

    Keys keys;
    for (DocArray* set : {&large, &small}) {
        bool stopped = false;
        try {
            FindByPrefix(*database, "ma", 0xFFFF, set, 0, &keys);
        } catch (const UserInterrupted&) {
            stopped = true;
        }
        EXPECT_TRUE(stopped);
    }

    Doc doc(database.get());
    doc.Read(less);
    EXPECT_EQ(doc.TitleValueCheck("MATCHLESS"), Check("MATCHLESS"));
    EXPECT_EQ(doc.TitleValueCheck("MATCH"), 0);
}

}  // namespace
}  // namespace sort_test
