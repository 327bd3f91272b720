// A database test with the search engine and the word index registered: the
// database it opens keeps its word index as documents are saved.
#pragma once

#include <memory>

#include "DataBaseFixture.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/wordindex/WordsPositions.h"
#include "search/SearchEngine.h"

class WordIndexTest : public DataBaseTest {
protected:
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override { RegisterWordIndex(); }
    void TearDown() override {
        database.reset();
        UpdList::Instance().Free();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    std::unique_ptr<DataBase> database;
};
