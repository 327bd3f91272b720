// The page pool BufferHash: handles, two-page requests, bad handles, page moves, reserves, and the users asked to
// release pages before the pool grows past its budget.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/BufferHash.h"
#include "testsupport/RaisedBy.h"

namespace {

// Every test starts from a pool with no pages handed out and leaves it so;
// a budget set by the test is put back.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BufferHash::PagesInUse(), 0u);
        ASSERT_EQ(BufferHash::Used(), 0u);
        savedBudget = BufferHash::Budget();
    }
    void TearDown() override {
        for (uint16_t h : held) BufferHash::FreePage(h);
        BufferHash::SetBudget(savedBudget);
        EXPECT_EQ(BufferHash::PagesInUse(), 0u);
        EXPECT_EQ(BufferHash::Used(), 0u);
    }
    uint16_t Take() {
        held.push_back(BufferHash::AllocPage());
        return held.back();
    }
    void Give(uint16_t h) {
        BufferHash::FreePage(h);
        std::erase(held, h);
    }
    std::vector<uint16_t> held;
    uint32_t savedBudget = 0;
};

// Records the order in which the pool asks; may free a page or throw.
class Recorder : public BuffersUser {
public:
    Recorder(std::vector<Recorder*>* log, char name) : log(log), name(name) {}
    ~Recorder() = default;
    int Release() override {
        log->push_back(this);
        if (pageToFree) {
            BufferHash::FreePage(pageToFree);
            pageToFree = 0;
        }
        if (fail) ThrowError(kErrNoMemory);
        return 0;
    }
    std::vector<Recorder*>* log;
    char name;
    uint16_t pageToFree = 0;
    bool fail = false;
};

TEST_F(Pool, HandlesCountChunkTimesEightPlusPagePlusOne) {
    for (uint16_t expected = 1; expected <= 9; expected++) EXPECT_EQ(Take(), expected);
    EXPECT_EQ(BufferHash::Used(), 9u * 4096);
    // Freeing lowers the hint, so the lowest free page comes back first.
    Give(3);
    EXPECT_EQ(Take(), 3);
}

TEST_F(Pool, TwoPageRequestNeedsTwoAdjacentFreePagesOfOneChunk) {
    struct Case {
        std::vector<uint16_t> freed;  // pages of the full first chunk made free
        uint16_t expected;
    } cases[] = {
        {{1, 2}, 1},  // positions 0 and 1
        {{2, 4}, 9},  // positions 1 and 3: a new chunk
        {{7, 8}, 7},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 8; i++) Take();
        for (uint16_t h : c.freed) Give(h);
        uint16_t two = BufferHash::Alloc(1);
        EXPECT_EQ(two, c.expected);
        // The two pages are contiguous memory.
        uint8_t* p = static_cast<uint8_t*>(BufferHash::PageAddress(two));
        memset(p, 0xAB, 8192);
        BufferHash::Free(two, 1);
        for (uint16_t h : std::vector<uint16_t>(held)) Give(h);
    }
}

TEST_F(Pool, BadHandlesRaiseInternalError) {
    uint16_t h = Take();
    Give(h);
    EXPECT_EQ(CodeOf([&] { BufferHash::FreePage(h); }), kErrInternal);
    uint16_t one = Take();
    EXPECT_EQ(CodeOf([&] { BufferHash::Free(one, 1); }), kErrInternal);  // second page not in use
    EXPECT_EQ(CodeOf([&] { BufferHash::PageAddress(0xFFF0); }), kErrInternal);
    EXPECT_EQ(BufferHash::PageAddress(0), nullptr);
    BufferHash::Free(0, 0);  // handle 0 is ignored
}

TEST_F(Pool, MovePageKeepsTheFirstPageAndFreesTheOldSize) {
    uint16_t one = Take();
    memset(BufferHash::PageAddress(one), 0x5A, 4096);
    held.clear();
    uint16_t two = BufferHash::MovePage(one, 1);
    EXPECT_EQ(BufferHash::PagesInUse(), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(BufferHash::PageAddress(two))[4095], 0x5A);
    uint16_t back = BufferHash::MovePage(two, 0);
    EXPECT_EQ(BufferHash::PagesInUse(), 1u);
    EXPECT_EQ(static_cast<uint8_t*>(BufferHash::PageAddress(back))[0], 0x5A);
    EXPECT_EQ(CodeOf([&] { BufferHash::MovePage(back, 0); }), kErrInternal);  // not a two-page allocation
    EXPECT_EQ(BufferHash::PagesInUse(), 1u);
    BufferHash::FreePage(back);
}

TEST_F(Pool, ReserveCountsAndReleaseTakesBackOnlyLess) {
    Take();
    BufferHash::Reserve(1000);
    EXPECT_EQ(BufferHash::Used(), 5096u);
    BufferHash::Release(5096);  // exactly the count: unchanged
    EXPECT_EQ(BufferHash::Used(), 5096u);
    BufferHash::Release(1000);
    EXPECT_EQ(BufferHash::Used(), 4096u);
}

TEST(MemoryBudget, IsAQuarterOfFreeMemoryWithinWhatHandlesCanName) {
    uint32_t budget = MemoryBudget();
    EXPECT_GE(budget, 65536u);
    EXPECT_LE(budget, kPoolMaxPages * kPoolPageSize);
}

TEST_F(Pool, UsersAreAskedBeforeThePoolGrowsPastItsBudget) {
    BufferHash::SetBudget(65536);
    for (int i = 0; i < 7; i++) Take();
    std::vector<Recorder*> log;
    Recorder user(&log, 'a');
    user.pageToFree = BufferHash::AllocPage();  // eighth page: 32768 counted
    EXPECT_EQ(user.pageToFree, 8);
    // 32768 + 4096 + 32768 exceeds 65536: the user gives its page back first,
    // and the request takes it instead of starting a second chunk.
    EXPECT_EQ(Take(), 8);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], &user);
}

TEST_F(Pool, WithinTheBudgetNoOneIsAsked) {
    std::vector<Recorder*> log;
    Recorder user(&log, 'a');
    BufferHash::SetBudget(1 << 20);
    Take();
    EXPECT_TRUE(log.empty());
}

TEST_F(Pool, AFailingReleaseDoesNotStopTheRequest) {
    BufferHash::SetBudget(0);
    std::vector<Recorder*> log;
    Recorder user(&log, 'a');
    user.fail = true;
    EXPECT_NE(Take(), 0);
    EXPECT_EQ(log.size(), 1u);
    // The pass ended cleanly: the next shortage asks again.
    EXPECT_NE(Take(), 0);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Pool, EachShortageAsksEveryUserOnceStartingAfterTheLastPass) {
    BufferHash::SetBudget(0);
    std::vector<Recorder*> log;
    Recorder a(&log, 'a');
    Recorder b(&log, 'b');  // the newest user is the head
    Take();
    Take();
    std::string order;
    for (Recorder* r : log) order += r->name;
    // The core's own user sits between them and gives nothing back.
    EXPECT_EQ(order, "baab");
}

}  // namespace
