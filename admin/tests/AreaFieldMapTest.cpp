// The field map "tavtotav.ini": reading and writing its text, the current
// section, and a save that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AreaFieldMap.h"
#include "platform/system.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AreaFieldMap, ASectionReadsAndWritesBackByteForByte) {
    const std::string text = "[ 5 7 ]\r\n10 20\r\n11 21\r\n";
    AreaFieldMap map(5, text);
    ASSERT_GE(map.Sections().size(), 1u);
    const oArr& s = map.Sections()[0];
    EXPECT_EQ(s.source, 5);
    EXPECT_EQ(s.target, 7);
    ASSERT_EQ(s.sources.Count(), 2u);
    EXPECT_EQ(s.sources[1], 11u);
    EXPECT_EQ(s.targets[1], 21u);
    EXPECT_EQ(map.Text(), text);
    map.SelectTarget(7);
    EXPECT_EQ(map.Lookup(10), 20);
    EXPECT_EQ(map.Lookup(12), -1);
}

TEST(AreaFieldMap, ReadingTable) {
    const struct {
        std::string in;
        std::string out;  // as written back
    } cases[] = {
        // Blank lines, leading blanks, LF alone, tabs, quotes, signs and
        // trailing junk after a number.
        {"\n\n  [ 5 7 ]\n\t10\t\"20\"\n +11 21x\n", "[ 5 7 ]\r\n10 20\r\n11 21\r\n"},
        // A comment ends the section: the pair after it is dropped.
        {"[ 5 7 ]\n10 20\n// a note\n11 21\n[ 5 8 ]\n1 2\n", "[ 5 7 ]\r\n10 20\r\n[ 5 8 ]\r\n1 2\r\n"},
        // Pairs before any header, and sections without pairs, are not kept.
        {"1 2\n[ 6 9 ]\n[ 0 0 ]\n3 4\n[ -1 2 ]\n5\n", "[ -1 2 ]\r\n5 0\r\n"},
        // A single slash is skipped.
        {"[ 5 7 ]\n/10 20\n", "[ 5 7 ]\r\n10 20\r\n"},
        // A line past 99 characters is cut: its second token is lost.
        {"[ 5 7 ]\n1" + std::string(120, ' ') + "2\n", "[ 5 7 ]\r\n1 0\r\n"},
        // A token past 19 characters is cut to 19 digits.
        {"[ 5 7 ]\n000000000000000000042 3\n", "[ 5 7 ]\r\n0 3\r\n"},
        {"[ 5 7 ]\n0000000000000000042 3\n", "[ 5 7 ]\r\n42 3\r\n"},
        {"", ""},
        {"[", ""},
    };
    for (const auto& c : cases) {
        AreaFieldMap map(5, c.in);
        EXPECT_EQ(map.Text(), c.out) << c.in;
    }
}

TEST(AreaFieldMap, EditsGoToTheSectionOfTheChosenTarget) {
    AreaFieldMap map(5, "[ 5 7 ]\n10 20\n[ 6 7 ]\n10 30\n");
    map.SelectTarget(8);
    EXPECT_EQ(map.Lookup(10), -1) << "a new section";
    map.Set(1, 2);
    map.Set(3, 4);
    map.Set(1, 5);
    map.Remove(3);
    map.Remove(99);
    map.SelectTarget(7);
    EXPECT_EQ(map.Lookup(10), 20) << "the section of source area 5";
    map.Remove(10);
    EXPECT_EQ(map.Text(), "[ 6 7 ]\r\n10 30\r\n[ 5 8 ]\r\n1 5\r\n");
}

TEST(AreaFieldMap, TheFileIsCreatedSavedAndKeptWholeWhenASaveFails) {
    TestFolder folder;
    const std::string path = folder.SystemPath("tavtotav.ini");
    {
        AreaFieldMap map(path.c_str(), 5);
        EXPECT_TRUE(std::filesystem::exists(folder.HostPath("tavtotav.ini"))) << "created when missing";
        map.SelectTarget(7);
        map.Set(10, 20);
        map.Save();
    }
    EXPECT_EQ(Read(folder.HostPath("tavtotav.ini")), "[ 5 7 ]\r\n10 20\r\n");

    AreaFieldMap map(path.c_str(), 5);
    map.SelectTarget(7);
    map.Set(11, 21);
    // Every name the new file could take is in use: the save cannot begin.
    const std::string stem = folder.HostPath("tavtotav.ini").string() + ".~" + std::to_string(GetCurrentProcessId() % 100000) + "-";
    for (int n = 0; n <= 101; ++n) std::filesystem::create_directory(stem + std::to_string(n));
    EXPECT_NE(CodeOf([&] { map.Save(); }), 0);
    EXPECT_EQ(Read(folder.HostPath("tavtotav.ini")), "[ 5 7 ]\r\n10 20\r\n") << "the old map stays whole";
    for (int n = 0; n <= 101; ++n) std::filesystem::remove(stem + std::to_string(n));
    map.Save();
    EXPECT_EQ(Read(folder.HostPath("tavtotav.ini")), "[ 5 7 ]\r\n10 20\r\n11 21\r\n");
}

}  // namespace
