// Error texts from the string table and without it, copies owning their text, and the error log WriteLog writes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/TestFolder.h"
#include "core/Error.h"

namespace {

// Checks how an Error's code, number and text become one message, how copies keep their text, and
// which bytes WriteLog appends. Message and log tests put functions into the shared object that
// GetErrorHooks returns, and HooksTest empties it afterwards so that no test sees another's hooks.
// This map is the string table behind those hooks; a code without an entry leads to the plain
// "Error: " form.
const std::map<int32_t, std::string> kStrings = {
    {650, "Unexpected end of file\n%s"},
    {603, "Record not found %lu"},
    {670, "DOS Error %u\n%s"},
    {672, "Error opening file %s\n(DOS Error %u)"},
    {674, "Error reading data from file %s\n(DOS Error %u)"},
    {802, "file not found"},
    {700, "two texts %s %s"},
    {701, "100%% sure"},
    {702, "no conversions"},
    {703, "%s at %u"},
    {704, "count %n"},
    {705, "two numbers %u %u"},
};

// The pointer stays valid after the call because it points into the constant map. Null means there
// is no such string.
const char* TestString(int32_t id) {
    auto it = kStrings.find(id);
    return it == kStrings.end() ? nullptr : it->second.c_str();
}

// Installs hooks for one test and restores the empty ones after it.
class HooksTest : public ::testing::Test {
protected:
    void TearDown() override { GetErrorHooks() = ErrorHooks{}; }
};

using ErrorTextTest = HooksTest;

// The size must not exceed 1024, the room in the local buffer. The text is copied into the
// returned string before that buffer goes.
std::string Text(const Error& e, size_t size = 1024) {
    char out[1024];
    return Error::GetText(e, out, size);
}

TEST_F(ErrorTextTest, FormatsTheCodesString) {
    GetErrorHooks().loadString = TestString;
    struct Case {
        int32_t code, argument;
        const char* text;
        const char* expected;
    };
    // For 670, 672 and 674 the argument is a system error whose text is sought at 800 plus the
    // number: 2 finds string 802, while 5 finds nothing and leaves the dash bare. A missing format
    // still shows the name, as in "Error: 999 abc"; an unusable one, such as the two %s of 700,
    // gives the code alone. %n prints the argument and does not store a count as printf would.
    const Case cases[] = {
        {672, 2, "x.db4", "Error opening file x.db4\n(DOS Error 2 - file not found)"},
        {674, 5, "f", "Error reading data from file f\n(DOS Error 5 - )"},  // no string 805
        {670, 2, nullptr, "DOS Error 2 - file not found\n"},
        {650, 0, nullptr, "Unexpected end of file\n"},
        {603, 7, "t", "Error: 603"},
        {999, 7, "abc", "Error: 999 abc"},  // no string for the code
        {999, 7, nullptr, "Error: 999 "},
        {700, 0, "t", "Error: 700"},
        {701, 0, "t", "Error: 701"},
        {702, 3, "t", "no conversions\nt"},  // a name without a place follows
        {702, 3, "", "no conversions"},
        {703, 3, "t", "t at 3"},
        {704, 9, nullptr, "count 9"},
        {705, 1, nullptr, "Error: 705"},
        {666, 1, "t", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Error(c.code, c.argument, c.text)), c.expected) << c.code;
}

// A system error number may have no text: that text is asked for as one
// that may be absent, the code's format as one that must be there.
TEST_F(ErrorTextTest, TheSystemErrorsTextMayBeAbsent) {
    // The hook lambda captures nothing, so the list it fills must be static, and it is cleared
    // because a static would keep its entries if the test were repeated.
    static std::vector<int32_t> optional;
    optional.clear();
    GetErrorHooks().loadString = TestString;
    GetErrorHooks().loadOptionalString = [](int32_t id) {
        optional.push_back(id);
        return TestString(id);
    };
    EXPECT_EQ(Text(Error(672, 0, "x.db4")), "Error opening file x.db4\n(DOS Error 0 - )");
    EXPECT_EQ(Text(Error(672, 2, "x.db4")), "Error opening file x.db4\n(DOS Error 2 - file not found)");
    // Only 800 + 0 and 800 + 2 went through the optional hook; the format 672 was asked for
    // through loadString.
    EXPECT_EQ(optional, (std::vector<int32_t>{800, 802}));
}

TEST_F(ErrorTextTest, WithoutStringTableTheCodeStandsForTheNumber) {
    // In this fallback the system error number 2 is dropped and only the name follows the code.
    EXPECT_EQ(Text(Error(672, 2, "x.db4")), "Error: 672 x.db4");
    EXPECT_EQ(Text(Error(666, 2, "x.db4")), "");
}

TEST_F(ErrorTextTest, TruncatesToTheBuffer) {
    GetErrorHooks().loadString = TestString;
    Error e(672, 2, "x.db4");
    char out[8];
    // Filling the buffer first means a missing terminator can't be hidden by a zero that happened
    // to be there.
    memset(out, 'Z', sizeof out);
    Error::GetText(e, out, sizeof out);
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(out, "Error o");
    // With size 0 not even a terminator may be written, so the mark has to survive.
    out[0] = 'Z';
    Error::GetText(e, out, 0);
    EXPECT_EQ(out[0], 'Z');
}

TEST(ErrorRecord, CopiesOwnTheirText) {
    auto* first = new Error(601, 3, "volume");
    Error copy(*first);
    // The original goes first, so a copy that merely shared its pointer would now read freed
    // memory.
    delete first;
    EXPECT_STREQ(copy.Text(), "volume");
    EXPECT_EQ(copy.Argument(), 3);

    // An assignment that freed the old text before copying would lose it here, where source and
    // target are the same object.
    Error& self = copy;
    copy = self;
    EXPECT_STREQ(copy.Text(), "volume");

    Error other(600);
    other = copy;
    EXPECT_STREQ(other.Text(), "volume");
    EXPECT_EQ(other.SetText(nullptr), 0);
    EXPECT_EQ(other.Text(), nullptr);
    // The count includes the terminator: three letters give 4, and null above gives 0.
    EXPECT_EQ(other.SetText("abc"), 4);
}

class WriteLogTest : public HooksTest {
protected:
    std::string Log() { return folder.Read("log.txt"); }
    TestFolder folder;
};

TEST_F(WriteLogTest, AppendsDateTextAndBlankLine) {
    // The hook returns a pointer into this string after the lambda has ended, so the string must
    // outlive the call; being static, it is also reachable without a capture.
    static std::string name;
    name = folder.SystemPath("log.txt");
    GetErrorHooks().logFileName = [] { return name.c_str(); };
    GetErrorHooks().shortDate = [](char* out, size_t size) { snprintf(out, size, "01.02.2024"); };

    WriteLog("a\nb", 1);
    // Each \n becomes \r\n, one line break closes the text, and the second argument 1 adds the
    // blank line.
    EXPECT_EQ(Log(), "01.02.2024\r\na\r\nb\r\n\r\n");
    WriteLog("", 0);
    WriteLog("c\n", 0);
    // With 0 no blank line is added: the empty text leaves just its closing break, and "c\n" keeps
    // its own break besides that one.
    EXPECT_EQ(Log(), "01.02.2024\r\na\r\nb\r\n\r\n01.02.2024\r\n\r\n01.02.2024\r\nc\r\n\r\n");
}

TEST_F(WriteLogTest, FormatsTodayWithoutDateHook) {
    static std::string name;
    name = folder.SystemPath("log.txt");
    GetErrorHooks().logFileName = [] { return name.c_str(); };
    WriteLog("x", 0);
    // dd.mm.yyyy
    std::string log = Log();
    // Ten characters of date, two of line break, the x and two more make 15. The indexing below
    // relies on this length.
    ASSERT_EQ(log.size(), 15u) << log;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) EXPECT_TRUE(isdigit(static_cast<unsigned char>(log[i]))) << log;
    EXPECT_EQ(log.substr(2, 1) + log.substr(5, 1) + log.substr(10), "..\r\nx\r\n");
}

TEST_F(WriteLogTest, UnwritablePathIsSkippedQuietly) {
    static std::string name;
    name = folder.SystemPath("missing-folder\\log.txt");
    GetErrorHooks().logFileName = [] { return name.c_str(); };
    EXPECT_NO_THROW(WriteLog("x", 1));
    // The log's parent folder is not created on the way.
    EXPECT_FALSE(folder.Exists("missing-folder"));
}

}  // namespace
