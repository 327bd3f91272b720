// Change notifications, delivered by idle steps run by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/app/Update.h"
#include "database/fields/Fields.h"
#include "testsupport/RaisedBy.h"

namespace {

// One pass of the idle handlers as the message loop runs them: newest first,
// a handler answering kDelete is deleted, kStopAndPoll ends the pass.
void IdleStep() {
    for (IdleLoop* h = IdleLoop::First(); h;) {
        IdleLoop* next = h->Next();
        int flags = h->Step();
        if (flags & IdleLoop::kDelete) delete h;
        if (flags & IdleLoop::kStopAndPoll) break;
        h = next;
    }
}

using Log = std::vector<std::string>;

// Records what it is told into a shared log as "name:number/area".
class Listener : public Update {
public:
    Listener(std::string n, Log& l) : name(std::move(n)), log(l) {}
    ~Listener() override {
        if (destroyed) *destroyed = true;
    }
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override {
        log.push_back(name + ":" + std::to_string(number) + "/" + std::to_string(area));
        int answer = number == 0 && area == kAllAreas ? endAnswer : 0;
        // The call may destroy this listener: run a copy, touch no member after.
        if (onCall) {
            auto call = onCall;
            call(number, area, shared);
        }
        return answer;
    }
    std::string name;
    Log& log;
    int endAnswer = 0;
    bool* destroyed = nullptr;
    std::function<void(uint32_t, uint16_t, Fields**)> onCall;
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(UpdList::Instance().Count(), 0u); }
    void TearDown() override {
        UpdList::Instance().Free();
        UpdList::Instance().suspend = 0;
    }
    Log log;
};

TEST_F(UpdateTest, DeliversInOrderToNewestFirstThenEndsTheBatch) {
    Listener older("a", log), newer("b", log);
    IdleStep();
    EXPECT_TRUE(log.empty());  // an empty queue makes no end-of-batch call

    // A pair queued during delivery joins the same batch.
    older.onCall = [](uint32_t number, uint16_t, Fields**) {
        if (number == 7) QueueDocUpdate(9, 2);
    };
    QueueDocUpdate(7, 1);
    QueueDocUpdate(7, 1);  // two saves of one document: two notifications
    IdleStep();
    EXPECT_EQ(log, (Log{"b:7/1", "a:7/1", "b:7/1", "a:7/1", "b:9/2", "a:9/2", "b:9/2", "a:9/2", "b:0/65535",
                        "a:0/65535"}));
    EXPECT_EQ(UpdList::Instance().Count(), 0u);
}

TEST_F(UpdateTest, SuspendedQueueWaitsForTheLastResume) {
    Listener l("a", log);
    SuspendDocUpdates();
    SuspendDocUpdates();
    QueueDocUpdate(1, 5);
    IdleStep();
    ResumeDocUpdates();
    QueueDocUpdate(2, 5);
    IdleStep();
    EXPECT_TRUE(log.empty());
    ResumeDocUpdates();
    IdleStep();
    EXPECT_EQ(log, (Log{"a:1/5", "a:2/5", "a:0/65535"}));
}

TEST_F(UpdateTest, EndOfBatchDeletesListenersThatAnswerNonzero) {
    bool goneA = false, goneB = false;
    auto* a = new Listener("a", log);
    a->endAnswer = 1;
    a->destroyed = &goneA;
    Listener keep("k", log);
    auto* b = new Listener("b", log);
    b->endAnswer = 1;
    b->destroyed = &goneB;
    QueueDocUpdate(0, kAllAreas);  // a whole-database change in the batch itself
    IdleStep();
    EXPECT_TRUE(goneA);
    EXPECT_TRUE(goneB);
    EXPECT_EQ(log, (Log{"b:0/65535", "k:0/65535", "a:0/65535", "b:0/65535", "k:0/65535", "a:0/65535"}));
    log.clear();
    QueueDocUpdate(3, 3);
    IdleStep();
    EXPECT_EQ(log, (Log{"k:3/3", "k:0/65535"}));
}

TEST_F(UpdateTest, FailingListenerDoesNotGetTheSameBatchAgain) {
    Listener after("z", log), failing("f", log);
    failing.onCall = [](uint32_t number, uint16_t, Fields**) {
        if (number == 2) ThrowError(657);
    };
    QueueDocUpdate(1, 1);
    QueueDocUpdate(2, 1);
    QueueDocUpdate(3, 1);
    EXPECT_EQ(RaisedBy([] { IdleStep(); }).code, 657);
    EXPECT_EQ(log, (Log{"f:1/1", "z:1/1", "f:2/1"}));
    log.clear();
    // The next idle step goes on after the failing pair.
    IdleStep();
    EXPECT_EQ(log, (Log{"f:3/1", "z:3/1", "f:0/65535", "z:0/65535"}));
}

TEST_F(UpdateTest, ListenersMayLeaveDuringDelivery) {
    bool goneSelf = false, goneOther = false;
    auto* last = new Listener("c", log);
    last->destroyed = &goneOther;
    auto* self = new Listener("b", log);
    self->destroyed = &goneSelf;
    Listener first("a", log);
    // "a" destroys "b", the listener to be called next; "b" never runs.
    first.onCall = [&](uint32_t number, uint16_t, Fields**) {
        if (number == 1) delete self;
    };
    // "c" destroys itself during the end-of-batch call and answers nonzero:
    // it must not be deleted twice.
    last->endAnswer = 1;
    last->onCall = [&](uint32_t number, uint16_t area, Fields**) {
        if (number == 0 && area == kAllAreas) delete last;
    };
    QueueDocUpdate(1, 1);
    QueueDocUpdate(2, 1);
    IdleStep();
    EXPECT_TRUE(goneSelf);
    EXPECT_TRUE(goneOther);
    EXPECT_EQ(log, (Log{"a:1/1", "c:1/1", "a:2/1", "c:2/1", "a:0/65535", "c:0/65535"}));
}

TEST_F(UpdateTest, SharedDocumentPassesAlongAndIsDeletedAfterThePair) {
    struct CountedDoc : Fields {
        explicit CountedDoc(int& d) : deleted(d) {}
        ~CountedDoc() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    Listener reader("r", log), user("u", log);
    // user is newest and is called first: it reads the document.
    user.onCall = [&](uint32_t number, uint16_t, Fields** shared) {
        if (number == 4) {
            ASSERT_EQ(*shared, nullptr);
            auto* doc = new CountedDoc(deleted);
            doc->SetNumber(number);
            *shared = doc;
        }
    };
    uint32_t seen = 0;
    bool endHadDocument = false;
    reader.onCall = [&](uint32_t number, uint16_t, Fields** shared) {
        if (number == 4) seen = *shared ? (*shared)->Number() : 0;
        if (number == 0) endHadDocument = *shared != nullptr;
    };
    QueueDocUpdate(4, 1);
    IdleStep();
    EXPECT_EQ(seen, 4u);
    EXPECT_FALSE(endHadDocument);
    EXPECT_EQ(deleted, 1);
    seen = 0;
    QueueDocUpdate(4, 1);
    // The document is deleted also when a listener fails.
    reader.onCall = [&](uint32_t, uint16_t, Fields** shared) {
        seen = (*shared)->Number();
        ThrowError(600);
    };
    EXPECT_EQ(RaisedBy([] { IdleStep(); }).code, 600);
    EXPECT_EQ(seen, 4u);
    EXPECT_EQ(deleted, 2);
}

}  // namespace
