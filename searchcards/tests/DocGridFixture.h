// Verbs for the document grid's tests: the search engine's window fixture
// (one volume whose area 10 has indexed, sortable names), documents with
// chosen names saved in batches, and a grid in a plain top-level window.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SearchUiFixture.h"
#include "core/DocArray.h"
#include "core/Resources.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "gui/MessageLoop.h"
#include "platform/fonts.h"
#include "platform/paint.h"
#include "search/SearchEngine.h"
#include "searchcards/DocGrid.h"
#include "searchcards/SearchCards.h"

namespace searchcards_test {

using searchui_test::kArea;
using searchui_test::kName;
namespace headless = platform::headless;

// The document and value code of a row; a fetch that moved the sorted
// window is asked again.
inline uint32_t DocumentOfRow(DocGrid& g, int row) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            uint32_t v;
            memcpy(&v, g.GetRowEntry(row), 4);
            return v;
        } catch (const SortRebuild&) {
        }
    }
    return 0;
}
inline uint16_t CodeOfRow(DocGrid& g, int row) {
    DocumentOfRow(g, row);
    uint16_t v;
    memcpy(&v, g.GetRowEntry(row) + 4, 2);
    return v;
}

class DocGridTest : public searchui_test::SearchUiTest {
protected:
    static void SetUpTestSuite() {
        SearchUiTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        SearchUiTest::SetUp();
        platform::gdi::SetTestFont(true);
        LoadMainResourceLibrary();
        RegisterSearchCards();
        parent.Make({20, 20, 400, 300});
        OpenBase();
    }
    void TearDown() override {
        platform::gdi::SetTestFont(false);  // later tests measure with the real fonts
        grid.reset();
        parent.DestroyWindow();
        Flush();
        SearchUiTest::TearDown();
    }

    // A document of area 10 with these names (one field each).
    uint32_t Add(const std::vector<std::string>& names) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        for (const std::string& name : names) {
            auto field = std::make_unique<StringField>(name.c_str(), kName);
            doc.AddField(field.get());
            field.release();
        }
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(locks.get());
        doc.EndSave();
        return doc.Number();
    }
    // Saves in one lock set until Flush: many documents cost less.
    void Batch() { locks = std::make_unique<Locks>(); }
    void Flush() {
        if (!locks) return;
        database->FlushIndexes(nullptr);
        locks.reset();
        FlushDocUpdates();
    }

    static DocArray* Set(const std::vector<uint32_t>& numbers) {
        auto* set = new DocArray;
        for (uint32_t n : numbers) set->Insert(n);
        return set;
    }

    // A grid filling the parent's client area (height h).
    DocGrid& MakeGrid(int h = 260) {
        grid = std::make_unique<DocGrid>(&parent, 100);
        grid->placeX = 0;
        grid->placeY = 0;
        grid->placeWidth = 380;
        grid->placeHeight = h;
        grid->Create(RECT{}, nullptr);
        return *grid;
    }

    // A fetch that moved the sorted window is asked again.
    std::string RowText(int row) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                const char* text = grid->Column().Text(row);
                return text ? text : "<null>";
            } catch (const SortRebuild&) {
            }
        }
        return "<moving>";
    }
    // Paints the grid now, as WM_PAINT would.
    void PaintNow() {
        InvalidateRect(grid->handle, nullptr, FALSE);
        UpdateWindow(grid->handle);
        FlushDeferred();
    }
    // One pass of the program's loop: hooks and pre-translation included,
    // then the idle handlers.
    static void Loop() {
        for (int i = 0; i < 3; ++i) PumpMessage(0, nullptr);
    }
    void Idle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            Pump();
            grid->OnIdle();
        }
    }

    std::unique_ptr<Locks> locks;
    gui_test::Probe parent{log, "parent", WS_POPUP | WS_VISIBLE};
    std::unique_ptr<DocGrid> grid;
};

}  // namespace searchcards_test
