// The find buttons' history over a result document of the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseHooks.h"
#include "search/FindHistory.h"
#include "testsupport/RaisedBy.h"

namespace {

// Its state is a plain byte string.
class ResultDoc : public HistoryDocument {
public:
    ResultDoc(std::string title = "", std::string state = "", uint16_t area = 0)
        : title(std::move(title)), state(std::move(state)), area(area) {}
    std::string Title() override { return title; }
    uint16_t Area() override { return area; }
    uint32_t ListPosition() override { return listPosition; }
    // The history calls this on reopening to hand back the position stored with the entry.
    void SetListPosition(uint32_t p) override { listPosition = p; }
    void WriteState(Stream& s) override { s.Write(state.data(), uint32_t(state.size())); }
    void ReadState(Stream& s, uint32_t length) override {
        // The string gets its full length first because Read fills it in place. A zero length
        // leaves an empty state and reads nothing.
        state.assign(length, 0);
        if (length) s.Read(state.data(), length);
    }

    std::string title, state;
    uint16_t area = 0;
    uint32_t listPosition = 0;
};

// OpenSearch calls this for a blank document, which it then fills from the chosen entry.
std::unique_ptr<HistoryDocument> MakeDoc() { return std::make_unique<ResultDoc>(); }

// Fill runs once, before any GetItemText, and its count bounds the indexes. Index 0 is the newest
// entry.
std::vector<std::string> Titles(FindHistory& h) {
    std::vector<std::string> out;
    for (uint32_t i = 0, n = h.Fill(); i < n; ++i) out.push_back(h.GetItemText(i));
    return out;
}

TEST(FindHistoryTest, AddOpenAndOrder) {
    FindHistory h(2210);
    ResultDoc a("alpha", "state-a"), b("beta", "state-b"), untitled("", "x");
    // Set before AddSearch, since the entry keeps the position the list had when it was added.
    a.listPosition = 7;
    EXPECT_EQ(h.AddSearch(a), 1);
    EXPECT_EQ(h.AddSearch(a), 0);  // the same result list again
    // Without a title there is nothing to show in the list, so even a document with a state is
    // refused.
    EXPECT_EQ(h.AddSearch(untitled), 0);
    EXPECT_EQ(h.AddSearch(b), 1);
    // AddSearch also writes to the document it is given: the button of the history and an id of
    // its own.
    EXPECT_EQ(a.button, 2210);
    EXPECT_NE(a.historyId, b.historyId);
    EXPECT_EQ(Titles(h), (std::vector<std::string>{"beta", "alpha"}));

    // Index 1 is alpha, the older entry. Opening it moves it to the front, so the order below is
    // reversed.
    auto opened = h.OpenSearch(1, MakeDoc);
    auto& doc = static_cast<ResultDoc&>(*opened);
    EXPECT_EQ(doc.state, "state-a");
    EXPECT_EQ(doc.listPosition, 7u);
    EXPECT_EQ(doc.historyId, a.historyId);
    EXPECT_EQ(doc.stateOffset, a.stateOffset);
    EXPECT_EQ(Titles(h), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(h.AddSearch(doc), 0);  // a reopened list is already there
    EXPECT_EQ(h.OpenSearch(5, MakeDoc), nullptr);
    EXPECT_STREQ(h.GetItemText(5), "");
}

TEST(FindHistoryTest, GrowthDropsTheOldestButNeverTheLast) {
    FindHistory h(2220);
    for (int i = 0; i < 10; ++i) {
        ResultDoc d("list" + std::to_string(i), std::string(10000, char('a' + i)));
        h.AddSearch(d);
        EXPECT_LE(h.TextSize(), FindHistory::kMaxText);
        // The new state's offset follows the shifting text.
        auto back = h.OpenSearch(0, MakeDoc);
        // The list just added is at index 0, so reopening it leaves the order as it was.
        EXPECT_EQ(back->stateOffset, d.stateOffset);
        EXPECT_EQ(static_cast<ResultDoc&>(*back).state, d.state);
    }
    std::vector<std::string> titles = Titles(h);
    EXPECT_EQ(titles.front(), "list9");
    // Ten states of 10000 bytes would make 100000. The six newest, list9 down to list4, stay with
    // 60000 bytes of state.
    EXPECT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles.back(), "list4");

    // Seven lists of 10000 bytes were already too much, so this state alone exceeds the limit. It
    // is still kept, and all the others go.
    ResultDoc huge("huge", std::string(100000, 'h'));
    EXPECT_EQ(h.AddSearch(huge), 1);
    EXPECT_EQ(Titles(h), (std::vector<std::string>{"huge"}));
}

TEST(FindHistoryTest, DesktopBlockRoundTripAndConfig) {
    FindHistory h(2210);
    ResultDoc a("alpha", "s1"), b("beta", "s2");
    h.AddSearch(a);
    h.AddSearch(b);
    VirtualText block;
    h.WriteToStream(block);
    block.Seek(0);
    FindHistory back(2210);
    back.ReadFromStream(block, true);
    EXPECT_EQ(Titles(back), (std::vector<std::string>{"beta", "alpha"}));
    ResultDoc c("gamma", "s3");
    back.AddSearch(c);
    // Ids given after a restore must not repeat those of the restored entries.
    EXPECT_NE(c.historyId, a.historyId);
    EXPECT_NE(c.historyId, b.historyId);

    GetDataBaseHooks().configOption = [] { return true; };
    VirtualText empty;
    h.WriteToStream(empty);
    // The hook is global, so it is reset for later tests. Reading without it also shows that the
    // block itself was written empty.
    GetDataBaseHooks().configOption = nullptr;
    empty.Seek(0);
    FindHistory restored(2210);
    restored.ReadFromStream(empty, true);
    EXPECT_EQ(restored.Fill(), 0u);

    // A cut block: the history is emptied and the error passes on.
    block.Seek(0);
    std::string bytes(block.Size(), 0);
    block.Read(bytes.data(), uint32_t(bytes.size()));
    VirtualText cut;
    cut.Write(bytes.data(), uint32_t(bytes.size() - 3));
    cut.Seek(0);
    // Before this read the history holds gamma, beta and alpha, so the zeros below prove that old
    // entries go too.
    EXPECT_NE(RaisedBy([&] { back.ReadFromStream(cut, true); }).code, 0);
    EXPECT_EQ(back.Fill(), 0u);
    EXPECT_EQ(back.TextSize(), 0u);
    cut.Seek(0);
    back.ReadFromStream(cut, false);  // passed over quietly
}

}  // namespace
