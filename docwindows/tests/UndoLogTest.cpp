// The window's one undo log: edits of several panes undone in one order,
// the reuse of an empty entry, the size limit and the moments it is cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "docmodel/DocObjText.h"
#include "docwindows/UndoLog.h"
#include "viewer/EditUndo.h"
#include "viewer/LinkTarget.h"

namespace docwindows_test {
namespace {

class UndoLogTest : public DocWindowTest {
protected:
    static std::string PaneText(DocWindow* w, int pane) {
        Viewer* v = w->PaneViewer(pane);
        auto* p = v && v->Field() ? dynamic_cast<DocObjText*>(v->Field()->ObjectAt(0)) : nullptr;
        if (!p) return "?";
        const std::vector<uint8_t> b = p->Bytes();
        std::string text(b.begin(), b.end());
        // Soft line ends of the layout are blanks of the text.
        for (char& c : text)
            if (c == '\r') c = ' ';
        return text;
    }
    static void Type(DocWindow* w, int pane, char c) {
        Viewer* v = w->PaneViewer(pane);
        ASSERT_NE(v, nullptr);
        w->ShowPane(pane, 1);
        ::SetFocus(v->handle);
        SendMessageA(v->handle, WM_CHAR, WPARAM(uint8_t(c)), 0);
        Loop();
    }
    DocWindow* OpenEditing(const std::string& title) {
        DocWindow* w = Open(Store(title));
        if (!w) return nullptr;
        SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
        // The panes place their carets by a posted command, as the queue
        // serves it before the user's next key.
        Loop();
        return w->editMode ? w : nullptr;
    }
};

TEST_F(UndoLogTest, EditsOfTwoPanesAreUndoneInReverseEachInItsPane) {
    DocWindow* w = OpenEditing("Title");
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->count, 2);
    const std::string a0 = PaneText(w, 0), b0 = PaneText(w, 1);
    Type(w, 0, 'X');
    Type(w, 1, 'Y');
    Type(w, 0, 'Z');
    ASSERT_EQ(PaneText(w, 0), "XZ" + a0);
    ASSERT_EQ(PaneText(w, 1), "Y" + b0);
    ASSERT_TRUE(w->Document()->IsModified());
    EXPECT_EQ(State(w, kDocCmdUndo) & 1, 1);

    const std::vector<std::pair<std::string, std::string>> steps = {
        {"X" + a0, "Y" + b0}, {"X" + a0, b0}, {a0, b0}};
    for (const auto& [a, b] : steps) {
        SendMessageA(w->handle, WM_COMMAND, kDocCmdUndo, 0);
        Loop();
        EXPECT_EQ(PaneText(w, 0), a);
        EXPECT_EQ(PaneText(w, 1), b);
    }
    EXPECT_EQ(State(w, kDocCmdUndo) & 1, 0);
    EXPECT_FALSE(w->Document()->IsModified());
    EXPECT_EQ(State(w, kDocCmdSave) & 1, 0);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(UndoLogTest, GoingBackFollowingALinkAndLeavingEditModeClearTheLog) {
    const uint32_t first = Store("First"), second = Store("Second");
    DocWindow* w = Open(first);
    ASSERT_NE(w, nullptr);
    auto dirty = [&] {
        UndoStreamPlace place;
        w->undoLog.Push(&place, 0, 0);
        place.stream->Write("data", 4);
        return w->HasUndo();
    };
    // A followed link.
    ASSERT_TRUE(dirty());
    TheLinkTarget().document = second;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    Loop();
    EXPECT_FALSE(w->HasUndo());
    // Go back.
    ASSERT_GE(w->history.Size(), 5u);
    ASSERT_TRUE(dirty());
    SendMessageA(w->handle, WM_COMMAND, kDocCmdGoBack, 0);
    Loop();
    EXPECT_FALSE(w->HasUndo());
    // Leaving edit mode.
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    ASSERT_EQ(w->editMode, 1);
    ASSERT_TRUE(dirty());
    SendMessageA(w->handle, WM_COMMAND, kDocCmdEdit, 0);
    EXPECT_EQ(w->editMode, 0);
    EXPECT_FALSE(w->HasUndo());
}

// ---- The log itself ----

std::vector<uint32_t> HeaderAt(UndoLog& log, uint32_t at) {
    std::vector<uint32_t> h(5);
    log.Stream().Seek(at);
    for (uint32_t& v : h) v = log.Stream().ReadLong();
    return h;
}

void AddItems(UndoLog& log, int n) {
    SDocTextField* table = log.Items();
    for (int i = 0; i < n; i++) table->InsertObject(new DocObjText(table, int32_t(table->Count())), -1);
}

TEST(UndoLogEntries, AnEntryLeftWithoutDataServesTheNextPane) {
    UndoLog log;
    UndoStreamPlace place;
    log.Push(&place, 3, 1);
    ASSERT_EQ(place.stream, &log.Stream());
    ASSERT_NE(place.undoDocument, nullptr);
    EXPECT_EQ(place.stream->Tell(), 20u);
    EXPECT_FALSE(log.HasEntry());
    log.Push(&place, 5, 0);  // nothing was written: the same entry
    EXPECT_EQ(log.Stream().Size(), 20u);
    EXPECT_EQ(HeaderAt(log, 0), (std::vector<uint32_t>{0, 0, 5, 1, 0}));

    place.stream->Seek(20);
    place.stream->Write("abcdefgh", 8);
    AddItems(log, 2);
    log.Push(&place, 1, 1);
    // The first entry is sealed with its length and its items.
    EXPECT_EQ(HeaderAt(log, 0), (std::vector<uint32_t>{0, 28, 5, 1, 2}));
    EXPECT_EQ(HeaderAt(log, 28), (std::vector<uint32_t>{28, 0, 1, 1, 0}));
    EXPECT_EQ(log.TopPosition(), 28u);

    // The empty top entry is passed over; the entry with data is undone.
    UndoLog::Header h;
    ASSERT_EQ(log.Top(h), 1);
    EXPECT_EQ(h.pane, 5u);
    EXPECT_EQ(h.items, 2u);
    EXPECT_EQ(log.TopPosition(), 0u);
    log.Remove(h);
    EXPECT_EQ(log.Stream().Size(), 0u);
    EXPECT_EQ(log.ItemCount(), 0u);
    EXPECT_FALSE(log.HasEntry());
    EXPECT_EQ(log.Top(h), 0);
}

// Entries of size bytes each (header included), items auxiliary items each.
void Fill(UndoLog& log, int entries, uint32_t size, int items) {
    const std::string data(size - UndoLog::kHeaderSize, 'd');
    for (int i = 0; i < entries; i++) {
        UndoStreamPlace place;
        log.Push(&place, uint32_t(i), 1);
        place.stream->Write(data.data(), uint32_t(data.size()));
        AddItems(log, items);
    }
}

int UndoAll(UndoLog& log) {
    int n = 0;
    UndoLog::Header h;
    while (log.Top(h)) {
        log.Remove(h);
        n++;
    }
    return n;
}

TEST(UndoLogEntries, AHeavyLogDropsItsOldestEntriesUnlessOnlyItsItemsWeigh) {
    struct Case {
        const char* what;
        int entries;
        uint32_t size;
        int items;
        int kept;  // entries left to undo
    };
    const Case cases[] = {
        // 13 entries of 10000 bytes pass 131072 on the 14th request: the
        // oldest go until the stream is at most 98304 bytes.
        {"bytes", 14, 10000, 0, 9},
        // 100 items weigh 102400: the limit is reached with a short stream,
        // which keeps everything.
        {"items", 10, 3000, 10, 10},
        {"small", 5, 100, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoLog log;
        Fill(log, c.entries, c.size, c.items);
        UndoStreamPlace place;
        log.Push(&place, 99, 1);  // the request that sees the weight
        EXPECT_LE(log.Stream().Size(), std::max<uint32_t>(UndoLog::kKeepLimit, c.entries * c.size + 20));
        EXPECT_EQ(log.ItemCount(), uint32_t(c.kept * c.items));
        // The oldest entry left is whole: its header has no way back.
        EXPECT_EQ(HeaderAt(log, 0)[0], c.kept == c.entries ? 0u : c.size);
        EXPECT_EQ(UndoAll(log), c.kept);
        EXPECT_EQ(log.ItemCount(), 0u);
        EXPECT_EQ(log.Stream().Size(), 0u);
    }
}

}  // namespace
}  // namespace docwindows_test
