// The toolbar layout record 1011: its bytes, the round trip through saving,
// loading and the main window taking the toolbars, the fall-backs to the
// default configuration, items without pictures, combos kept as
// placeholders, the "config" option, and saving without a main window.
#include <cstring>

#include "ToolBarsFixture.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"

namespace shell_test {
namespace {

std::vector<uint8_t> Bytes(VirtualText& text) {
    std::vector<uint8_t> out(text.Size());
    text.Seek(0);
    if (!out.empty()) text.Read(out.data(), uint32_t(out.size()), MustFill::Yes);
    return out;
}

class ToolsStyleTest : public ToolBarsTest {
protected:
    // Saves the layout; the record's data.
    std::vector<uint8_t> Save(SavedHeader* header = nullptr) {
        VirtualText text;
        SavedHeader h{0, ToolsStyle::kId, 0};
        EXPECT_EQ(GetToolsStyle().Save(h, text), 1);
        if (header) *header = h;
        return Bytes(text);
    }
    void Load(const std::vector<uint8_t>& data, uint16_t version = 5) {
        VirtualText text;
        if (!data.empty()) text.Write(data.data(), uint32_t(data.size()));
        text.Seek(0);
        SavedHeader h{uint32_t(data.size() + 8), ToolsStyle::kId, version};
        EXPECT_EQ(GetToolsStyle().Load(h, text), 1);
    }
    std::vector<std::string> Names(ToolBarOwner& owner) {
        std::vector<std::string> names;
        for (ToolBarDef* t = owner.toolbars; t; t = t->next) names.push_back(t->name);
        return names;
    }
};

// A record built by hand: u16 words and u32 keys in order.
struct Record {
    std::vector<uint8_t> bytes;
    Record& W(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Record& D(uint32_t v) { return W(uint16_t(v)).W(uint16_t(v >> 16)); }
    Record& S(const char* s) {
        W(uint16_t(strlen(s)));
        bytes.insert(bytes.end(), s, s + strlen(s));
        return *this;
    }
};

TEST_F(ToolsStyleTest, TheRecordsBytesAndTheRoundTripKeepTheOrder) {
    Open();
    // List order A, B (B added first: the newest is the head).
    ToolBarDef* b = Add({2401, kToolSeparator, kToolPlaceholder}, 1, 5, "B");
    b->type = 2;
    ToolBarDef* a = Add({2101}, 0, 0, "A");
    a->visible = 0;
    main->AddRemoved(70000);
    main->AddRemoved(12);
    SavedHeader header{};
    const std::vector<uint8_t> data = Save(&header);
    EXPECT_EQ(header.zero, 5);
    const std::vector<uint8_t> expected = Record()
                                              .W(1)  // layout version of the resources
                                              .W(1).W(0).W(0).S("A").W(1).W(2101)
                                              .W(0x8002).W(5).W(1).S("B").W(3).W(2401).W(kToolSeparator)
                                              .W(kToolPlaceholder).D(9000)
                                              .W(0xFFFF).W(2).D(12).D(70000)
                                              .bytes;
    EXPECT_EQ(data, expected);
    // Loaded before the main window exists, taken by the next one: A, B.
    main.reset();
    GetSavedToolBars().ClearToolbars();
    Load(data);
    EXPECT_EQ(Names(GetSavedToolBars()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(GetSavedToolBars().removedKeys, (std::vector<uint32_t>{12, 70000}));
    main = std::make_unique<MainWindow>(nullptr);
    main->TakeToolbars(GetSavedToolBars());
    EXPECT_EQ(Names(*main), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(main->GetToolbar(0)->visible);
    EXPECT_EQ(main->GetToolbar(1)->type, 2);
    EXPECT_EQ(main->GetToolbar(1)->keys, std::vector<uint32_t>{9000});
    // Saving again gives the same bytes.
    main->removedKeys = {12, 70000};
    EXPECT_EQ(Save(), expected);
}

TEST_F(ToolsStyleTest, OlderVersionsAndOtherLayoutsTakeTheDefaultRecord) {
    Open();
    const std::vector<uint8_t> stored = Record().W(1).W(0x8001).W(0).W(0).S("mine").W(1).W(2101).W(0xFFFF).W(0).bytes;
    Load(stored);
    EXPECT_EQ(Names(*main), std::vector<std::string>{"mine"});
    // Version 4 is never parsed: the default layout of the resources (each
    // toolbar put at the head of the frame's list as it is read).
    Load(stored, 4);
    const std::vector<std::string> defaults{"Windows and help", "Databases and search"};
    EXPECT_EQ(Names(*main), defaults);
    // The combos of the default are placeholders keyed by their ids.
    EXPECT_EQ(main->GetToolbar(1)->keys, (std::vector<uint32_t>{2210, 2220, 2603, 2230}));
    // Another layout version: the default when there is one.
    std::vector<uint8_t> other = stored;
    other[0] = 7;
    Load(other);
    EXPECT_EQ(Names(*main), defaults);
}

TEST_F(ToolsStyleTest, AnotherLayoutVersionIsKeptWithoutADefaultRecord) {
    // Without the product resources there is no default configuration: the
    // default image follows the resource libraries, whatever read it before.
    FreeResourceLibraries();
    SavedHeader h{};
    Stream* defaults = nullptr;
    ASSERT_EQ(GetToolsStyle().FindDefaultRecord(h, defaults), 0);
    const std::vector<uint8_t> kept =
        Record().W(7).W(0x8001).W(0).W(0).S("kept").W(2).W(kToolSeparator).W(kToolPlaceholder).D(31).W(0xFFFF).W(0).bytes;
    Load(kept);
    EXPECT_EQ(Names(*main), std::vector<std::string>{"kept"});
    EXPECT_EQ(main->toolbars->keys, std::vector<uint32_t>{31});
    // A record of version 4 then gives an empty layout.
    Load(kept, 4);
    EXPECT_EQ(main->toolbars, nullptr);
}

TEST_F(ToolsStyleTest, ItemsWithoutPicturesGoAndCombosComeBack) {
    Open();
    TestControl combo(0, 30);
    const uint16_t id = uint16_t(combo.id);
    manager->ResetPicture(id);  // as the controls are placed after start
    const std::vector<uint8_t> data = Record()
                                          .W(1).W(0x8001).W(0).W(0).S("x").W(5)
                                          .W(2101).W(3999).W(kToolSeparator).W(kToolPlaceholder).W(kToolPlaceholder)
                                          .D(id).D(555).W(0xFFFF).W(0)
                                          .bytes;
    Load(data);
    ToolBarDef* t = main->toolbars;
    ASSERT_NE(t, nullptr);
    // 3999 has no cell in the picture order; the combo's placeholder is the
    // combo again; the unknown key stays a placeholder.
    EXPECT_EQ(t->items, (std::vector<uint16_t>{2101, kToolSeparator, id, kToolPlaceholder}));
    EXPECT_EQ(t->keys, std::vector<uint32_t>{555});
    // Saved, the combo is a placeholder keyed by its id again.
    const std::vector<uint8_t> saved = Save();
    const std::vector<uint8_t> again = Record()
                                           .W(1).W(0x8001).W(0).W(0).S("x").W(4)
                                           .W(2101).W(kToolSeparator).W(kToolPlaceholder).W(kToolPlaceholder)
                                           .D(id).D(555).W(0xFFFF).W(0)
                                           .bytes;
    EXPECT_EQ(saved, again);
    // Loaded before the controls are placed, the placeholder waits for
    // PlaceControls.
    manager->RemovePicture(id);
    Load(saved);
    EXPECT_EQ(main->toolbars->items[2], kToolPlaceholder);
    manager->PlaceControls();
    EXPECT_EQ(main->toolbars->items[2], id);
    // "config" keeps no placeholders of absent commands and no removed
    // keys; the combo, present, is still kept by its key.
    Options().config = 1;
    main->AddRemoved(4);
    const std::vector<uint8_t> config = Save();
    EXPECT_EQ(config, Record()
                          .W(1).W(0x8001).W(0).W(0).S("x").W(3).W(2101).W(kToolSeparator).W(kToolPlaceholder).D(id)
                          .W(0xFFFF).W(0)
                          .bytes);
    Options().config = 0;
}

TEST_F(ToolsStyleTest, SavingWithoutAMainWindowKeepsTheLayoutAndLongNamesFail) {
    Open();
    Add({2101, 2107}, 0, 0, "only");
    const std::vector<uint8_t> withMain = Save();
    main.reset();
    EXPECT_EQ(MainToolBarOwner(), nullptr);
    // The frame gave its toolbars back: the record is the same.
    EXPECT_EQ(Save(), withMain);
    // A name longer than 255 is refused (600).
    std::vector<uint8_t> bad = Record().W(1).W(0x8001).W(0).W(0).W(256).bytes;
    bad.resize(bad.size() + 256, 'x');
    VirtualText text;
    text.Write(bad.data(), uint32_t(bad.size()));
    text.Seek(0);
    SavedHeader h{uint32_t(bad.size() + 8), ToolsStyle::kId, 5};
    try {
        GetToolsStyle().Load(h, text);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Code(), 600);
    }
}

}  // namespace
}  // namespace shell_test

// The history entries the back button reads, walked from the stream's end.
#include "shell/History.h"

namespace shell_test {
namespace {

TEST(HistoryEntries, LabelsAndStartsFromTheEnd) {
    VirtualText text;
    auto entry = [&](const char* label, uint32_t state) {
        const uint32_t total = 4 + 2 + uint32_t(strlen(label)) + state + 4;
        WriteU32(text, total);
        WriteU16(text, uint16_t(strlen(label)));
        text.Write(label, uint32_t(strlen(label)));
        for (uint32_t i = 0; i < state; ++i) text.Write("s", 1);
        WriteU32(text, total - 4);
    };
    entry("first", 7);
    const uint32_t second = text.Size();
    entry("", 0);
    const uint32_t end = text.Size();
    EXPECT_EQ(HistoryEntryBefore(text, end), second);
    EXPECT_EQ(HistoryEntryBefore(text, second), 0u);
    EXPECT_EQ(HistoryLabel(text, 0), "first");
    EXPECT_EQ(HistoryLabel(text, second), "");
    // A trailer longer than what precedes it is no entry's.
    text.Seek(text.Size());
    WriteU32(text, 5000);
    EXPECT_EQ(HistoryEntryBefore(text, text.Size()), text.Size());
    BackBtn back;
    EXPECT_EQ(back.id, 2603);
    EXPECT_EQ(back.ItemCount(nullptr), 0);
}

}  // namespace
}  // namespace shell_test
