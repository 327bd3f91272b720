// Profile strings in the configuration folder.
#include <cstring>

#include "FolderFixture.h"
#include "platform/profile.h"

namespace {

// Gives each test two views of the same data: Get goes through the profile calls, while Stored
// reads the raw bytes of win.ini.
class ProfileTest : public TempFolderTest {
protected:
    // The "-" default lets a test tell a missing key from one stored with an empty value. Values
    // over 255 characters come back cut to fit the buffer.
    std::string Get(const char* section, const char* key, const char* def = "-") {
        char buf[256];
        GetProfileStringA(section, key, def, buf, sizeof buf);
        return buf;
    }
    std::string Stored() {
        // Binary mode keeps line ends untranslated, so Stored can be compared byte for byte.
        std::ifstream f(Path("config/win.ini"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(ProfileTest, WriteReadDeleteRoundTrip) {
    EXPECT_EQ(platform::ConfigFolder(), Path("config/"));
    EXPECT_TRUE(WriteProfileStringA("Tavrix", "Home", "C:\\Home"));
    EXPECT_TRUE(WriteProfileStringA("Tavrix", "Base", "\xc1\xe0\xe7\xe0"));  // Windows-1251 bytes stay bytes
    EXPECT_TRUE(WriteProfileStringA("intl", "sShortDate", "dd.MM.yyyy"));
    EXPECT_TRUE(WriteProfileStringA("TAVRIX", "home", "D:\\Home"));  // names ignore case
    // The second write to Home replaced the value in place: the key keeps its position and the
    // spelling of section and key from the first write.
    EXPECT_EQ(Stored(), "[Tavrix]\nHome=D:\\Home\nBase=\xc1\xe0\xe7\xe0\n\n[intl]\nsShortDate=dd.MM.yyyy\n");
    EXPECT_EQ(Get("tavrix", "HOME"), "D:\\Home");
    EXPECT_EQ(Get("Tavrix", "Base"), "\xc1\xe0\xe7\xe0");
    EXPECT_EQ(Get("Tavrix", "none", "def"), "def");

    char list[64];
    DWORD n = GetProfileStringA("Tavrix", nullptr, "", list, sizeof list);
    // A null key lists the key names, each with its NUL: 5 bytes for Home and 5 for Base. The
    // count omits the final extra NUL, which the 11-byte compare below includes.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::memcmp(list, "Home\0Base\0\0", 11), 0);
    // Cut values and lists keep their NULs.
    char small[4];
    EXPECT_EQ(GetProfileStringA("Tavrix", "Home", "", small, sizeof small), 3u);
    EXPECT_STREQ(small, "D:\\");
    // A cut list must end in two NULs, so 4 bytes leave room for 2 characters, where a single
    // value gets 3.
    EXPECT_EQ(GetProfileStringA("Tavrix", nullptr, "", small, sizeof small), 2u);
    EXPECT_EQ(std::memcmp(small, "Ho\0\0", 4), 0);

    EXPECT_TRUE(WriteProfileStringA("Tavrix", "Home", nullptr));
    EXPECT_EQ(Get("Tavrix", "Home"), "-");
    // A null key removes the whole section, including Base, which is still there at this point.
    EXPECT_TRUE(WriteProfileStringA("Tavrix", nullptr, nullptr));
    EXPECT_EQ(Get("Tavrix", "Base"), "-");
    EXPECT_EQ(Stored(), "[intl]\nsShortDate=dd.MM.yyyy\n");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("config")), {}), 1);
}

TEST_F(ProfileTest, NumbersQuotesAndRefusedText) {
    MakeFile("config/own.ini", "; note\r\n[Sec]\r\n  n = 42 \r\nneg=-1\r\nhex=0x1F\r\nword=abc\r\nq=\" a \"\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("sec", "n", 7, "own.ini"), 42u);
    // The result is unsigned, so -1 wraps to 0xFFFFFFFF.
    EXPECT_EQ(GetPrivateProfileIntA("sec", "neg", 7, "own.ini"), 0xFFFFFFFFu);
    EXPECT_EQ(GetPrivateProfileIntA("sec", "hex", 7, "own.ini"), 31u);
    // The default of 7 stands in only for a missing key; a value without digits reads as 0.
    EXPECT_EQ(GetPrivateProfileIntA("sec", "word", 7, "own.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("sec", "none", 7, "own.ini"), 7u);
    char buf[16];
    GetPrivateProfileStringA("Sec", "q", "", buf, sizeof buf, "OWN.INI");
    EXPECT_STREQ(buf, " a ");
    // Text that would change the file's structure is refused.
    EXPECT_FALSE(WritePrivateProfileStringA("Sec", "k", "a\n[Drives]\nC=/", "own.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Written out, this would be a=b=c, which reads back as key a with value b=c.
    EXPECT_FALSE(WritePrivateProfileStringA("Sec", "a=b", "c", "own.ini"));
    // Other lines survive a rewrite.
    EXPECT_TRUE(WritePrivateProfileStringA("Sec", "n", "43", "own.ini"));
    std::ifstream f(Path("config/own.ini"));
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "; note");
    EXPECT_EQ(GetPrivateProfileIntA("sec", "n", 7, "own.ini"), 43u);
}

}  // namespace
