// Search-text histories: the order of remembered texts and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/STextCombo.h"
#include "gui/ShellServices.h"

namespace {

using namespace std::string_literals;

// A stream over a string.
class StringStream : public Stream {
public:
    explicit StringStream(std::string bytes_ = "") : bytes(std::move(bytes_)) {}
    uint32_t Read(void* buffer, uint32_t n, MustFill) override {
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(bytes.size() - at));
        std::memcpy(buffer, bytes.data() + at, take);
        at += take;
        return take;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        bytes.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t position) override { at = position; }
    uint32_t Tell() override { return at; }
    uint32_t Size() override { return static_cast<uint32_t>(bytes.size()); }
    std::string bytes;
    uint32_t at = 0;
};

class ConfigShell : public ShellServices {
public:
    int ConfigMode() override { return 1; }
};

TEST(STextStateTest, RememberKeepsTheNewestFirstAndTwentyAtMost) {
    STextState history(9001);
    history.Remember("one");
    history.Remember("two");
    history.Remember("two");  // already newest: unchanged
    EXPECT_EQ(history.texts, (std::vector<std::string>{"two", "one"}));
    history.Remember("one");  // moved to the front
    EXPECT_EQ(history.texts, (std::vector<std::string>{"one", "two"}));
    history.Remember("");
    EXPECT_EQ(history.texts.size(), 2u);
    // Compared byte for byte: two entries.
    history.Remember("\xD1\xEB\xEE\xE2\xEE");  // Слово
    history.Remember("\xF1\xEB\xEE\xE2\xEE");  // слово
    EXPECT_EQ(history.texts.size(), 4u);
    for (int i = 0; i < 16; ++i) history.Remember(("t" + std::to_string(i)).c_str());
    ASSERT_EQ(history.texts.size(), 20u);
    EXPECT_EQ(history.texts.back(), "two");
    history.Remember("new");  // the 21st distinct text drops the oldest
    EXPECT_EQ(history.texts.size(), 20u);
    EXPECT_EQ(history.texts.front(), "new");
    EXPECT_EQ(history.texts.back(), "one");
}

TEST(STextStateTest, StoredForm) {
    STextState history(9002);
    for (const char* t : {"c", "bb", "aaa"}) history.Remember(t);
    SavedHeader header{};
    StringStream out;
    EXPECT_EQ(history.Save(header, out), 1);
    EXPECT_EQ(out.bytes, "\x03\x00" "aaa" "\x02\x00" "bb" "\x01\x00" "c" "\x00\x00\x00\x00"s);

    // Twenty texts: no terminator; reading stops after twenty.
    for (int i = 0; i < 20; ++i) history.Remember(("x" + std::to_string(i % 10)).append(1, char('a' + i)).c_str());
    StringStream full;
    history.Save(header, full);
    EXPECT_EQ(full.bytes.substr(full.bytes.size() - 3), history.texts.back());  // ends with the last text
    STextState read(9003);
    StringStream in(full.bytes + "\x02\x00zz\x00\x00"s);
    EXPECT_EQ(read.Load(header, in), 1);
    EXPECT_EQ(read.texts, history.texts);
    EXPECT_EQ(in.at, full.bytes.size());  // the 21st was not read

    // Read back the short one, and its end.
    StringStream again(out.bytes);
    EXPECT_EQ(read.Load(header, again), 1);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"aaa", "bb", "c"}));
}

TEST(STextStateTest, NothingIsWrittenInConfigurationMode) {
    ConfigShell shell;
    SetShellServices(&shell);
    STextState history(9004);
    history.Remember("kept");
    SavedHeader header{};
    StringStream out;
    EXPECT_EQ(history.Save(header, out), 0);
    EXPECT_TRUE(out.bytes.empty());
    SetShellServices(nullptr);
    EXPECT_EQ(queryTextHistory.id, 17);
    EXPECT_EQ(cardTextHistory.id, 18);
}

}  // namespace
