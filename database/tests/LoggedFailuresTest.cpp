// Failures the database keeps from its caller on purpose (the caller's work
// stands) go to the error log: a contained document left by a deletion, and
// records a commit could not free.
#include <gtest/gtest.h>

#include <string>

#include "DocFixture.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"
#include "testsupport/ChildProcess.h"

namespace doc_test {
namespace {

std::string gLogName;

class LoggedFailuresTest : public DocTestBase {
protected:
    void SetUp() override {
        DocTestBase::SetUp();
        gLogName = Path("errors.log");
        oldLogName = GetErrorHooks().logFileName;
        GetErrorHooks().logFileName = [] { return gLogName.c_str(); };
    }
    void TearDown() override {
        GetErrorHooks().logFileName = oldLogName;
        DocTestBase::TearDown();
    }
    std::string Log() { return folder.Exists("errors.log") ? folder.Read("errors.log") : std::string(); }

    const char* (*oldLogName)() = nullptr;
};

// A contained document another process holds stays; the container and the
// rest go, as callers expect, and the log names the one left.
TEST_F(LoggedFailuresTest, AContainedDocumentThatCannotBeDeletedIsNamedInTheLog) {
    DataBase& db = Open();
    const uint32_t container = SaveNew("container");
    const uint32_t held = SaveNew("held", container), other = SaveNew("other", container);
    {
        ChildProcess holder(folder, Path(), kDocumentLock | held, 1);
        ASSERT_TRUE(holder.Ready());
        DeleteDocument(container, &db, nullptr, nullptr, 0);
    }
    EXPECT_EQ(NameOf(db, container), "error 603");
    EXPECT_EQ(NameOf(db, other), "error 603");
    EXPECT_EQ(NameOf(db, held), "held");
    EXPECT_EQ(db.DocumentLocks(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Document " + std::to_string(held) + ", contained in document " + std::to_string(container) +
                       ", was not deleted with it"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(std::to_string(other)), std::string::npos) << log;
}

// A commit that releases a record whose blocks the map already has free
// (damage) stands; the record is not freed again and the log names the
// volume.
TEST_F(LoggedFailuresTest, ARecordACommitCannotFreeIsToldInTheLog) {
    DataBase& db = Open();
    SaveNew("a", SaveNew("container"));
    DataBaseVolume* volume = db.GetVolume(0);
    BTree* tree = volume->FindIndex(kArea, kContainer);
    ASSERT_NE(tree, nullptr);
    constexpr uint32_t kFreeBlock = 10000;  // far past what the few records took
    tree->LockWrite();
    tree->ReleasePage(kFreeBlock, 300);
    tree->ReleaseAfterCommit(kFreeBlock);
    tree->UnlockWrite();
    EXPECT_TRUE(tree->ReleasedPages().Count() == 0);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("Volume ") + volume->Name() + ": 1 released record(s) could not be freed"),
              std::string::npos)
        << log;
    // The volume goes on working.
    EXPECT_EQ(NameOf(db, SaveNew("after")), "after");
}

}  // namespace
}  // namespace doc_test
