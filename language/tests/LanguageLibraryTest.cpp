// The language library as the program binds it: loaded from the program
// folder, its services called by export ordinal, its tables read as
// resources. Compiled with a Windows-1251 execution character set, so the
// Cyrillic literals below are the bytes the library sees.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "language/LanguageLibrary.h"
#include "platform/modules.h"
#include "platform/resources.h"

namespace {

// "Ж" in Windows-1251 as one char: written as its byte, since a compiler that
// keeps UTF-8 (clang in the syntax check) takes 'Ж' for two.
constexpr char kZhe = '\xC6';

class Collector : public LanguageWordSink {
public:
    void AddWordForm(const char* word) override { words.push_back(word); }
    std::vector<std::string> words;
};

class Language : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = LoadLibraryA("taveng32.dll");
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        match = Bind<LanguageMatchWordsProc>(kLanguageMatchWords);
        shortPrefix = Bind<LanguageShortWordPrefixProc>(kLanguageShortWordPrefix);
        formWords = Bind<LanguageFormWordsProc>(kLanguageFormWords);
        stopWords = Bind<LanguageStopWordsProc>(kLanguageStopWords);
        lock = Bind<LockVocDllProc>(kLockVocDll);
        unlock = Bind<UnLockVocDllProc>(kUnLockVocDll);
    }
    static void TearDownTestSuite() { FreeLibrary(module); }

    template <typename F>
    static F Bind(int ordinal) {
        return reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    }

    // The services are used under a lock, as the program's binding does.
    void SetUp() override { ASSERT_EQ(lock(), 1); }
    void TearDown() override { ASSERT_EQ(unlock(), 0); }

    static std::string Stem(const char* word, int* answer = nullptr) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", word);
        int a = shortPrefix(buffer);
        if (answer) *answer = a;
        return buffer;
    }
    static int Match(const char* a, const char* b) {
        char x[64], y[64];
        snprintf(x, sizeof x, "%s", a);
        snprintf(y, sizeof y, "%s", b);
        return match(x, y);
    }
    static bool IsStopWord(const char* word) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", word);
        return stopWords(buffer) == 1;
    }
    // A resource of the library, which must be there.
    static std::string Resource(int type, int id) {
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
        if (!r) return {};
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
        return std::string(data, SizeofResource(module, r));
    }
    static unsigned char At(const std::string& table, int i) { return static_cast<unsigned char>(table[i]); }

    static HMODULE module;
    static LanguageMatchWordsProc match;
    static LanguageShortWordPrefixProc shortPrefix;
    static LanguageFormWordsProc formWords;
    static LanguageStopWordsProc stopWords;
    static LockVocDllProc lock;
    static UnLockVocDllProc unlock;
};

HMODULE Language::module;
LanguageMatchWordsProc Language::match;
LanguageShortWordPrefixProc Language::shortPrefix;
LanguageFormWordsProc Language::formWords;
LanguageStopWordsProc Language::stopWords;
LockVocDllProc Language::lock;
UnLockVocDllProc Language::unlock;

TEST_F(Language, ExportsOrdinalsOneToSixOnly) {
    for (int ordinal = 1; ordinal <= 6; ++ordinal)
        EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(7)), nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(0)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "LanguageMatchWords"), nullptr);
}

TEST_F(Language, LoadingAgainCountsReferences) {
    HMODULE again = LoadLibraryA("TAVENG32.DLL");
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    // Still loaded: the suite's own reference remains.
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(555)), nullptr);
    EXPECT_EQ(GetModuleHandleA("taveng32.dll"), module);
}

TEST_F(Language, EnglishStemming) {
    const struct {
        const char* word;
        const char* stem;
    } cases[] = {
        {"CARESSES", "CARESS"}, {"PONIES", "PONI"}, {"RELATIONAL", "RELAT"},     {"HOPPING", "HOP"},
        {"FILING", "FILE"},     {"PLAYED", "PLAI"}, {"AGREED", "AGRE"},          {"CONDITIONAL", "CONDITION"},
        {"RUNNING", "RUN"},     {"ADOPTION", "ADOPT"}, {"GENERALIZATION", "GENER"},
    };
    for (const auto& c : cases) EXPECT_EQ(Stem(c.word), c.stem) << c.word;
}

TEST_F(Language, ShortWordPrefix) {
    const struct {
        const char* word;
        const char* stem;
        int answer;
    } cases[] = {
        {"КНИГАМИ", "КНИГ", 1},
        {"ЗАКОНАМИ", "ЗАКОН", 1},
        {"ГОСУДАРСТВЕННЫХ", "ГОСУДАРСТВЕН", 1},
        {"РЕГИСТРИРОВАНИЕ", "РЕГИСТР", 1},
        {"ДОМ", "ДОМ", 0},                     // three characters stay
        {"ПРАВО-ПРЕЕМНИК", "ПРАВО", 5},        // the part before the hyphen
        {"-ПРАВО", "", 0},
    };
    for (const auto& c : cases) {
        int answer = -1;
        EXPECT_EQ(Stem(c.word, &answer), c.stem) << c.word;
        EXPECT_EQ(answer, c.answer) << c.word;
    }
    int answer = -1;
    EXPECT_EQ(Stem(std::string(40, kZhe).c_str(), &answer), std::string(31, kZhe));  // cut to 31
    EXPECT_EQ(answer, 0);
}

TEST_F(Language, MatchWordsFollowsTheGroupFlags) {
    const struct {
        const char* a;
        const char* b;
        int match;
    } cases[] = {
        {"КНИГА", "КНИГИ", 1},  // both carry an ending of a flag-0 group
        {"ЗЕМЛЯ", "ЗЕМЛЮ", 1},
        {"ЗЕМЛ", "ЗЕМЛЯ", 0},   // flag 0: a bare stem does not match
        {"КНИГ", "КНИГА", 1},   // flag 1: it does
        {"СТОЛ", "СТОЛОМ", 1},
        {"ЗАКОН", "ЗАКОНОДАТЕЛЬСТВО", 0},
        {"ЮРИДИЧЕСКОЕ-ЛИЦО", "ЮРИДИЧЕСКОГО-ЛИЦА", 1},  // part by part
        {"ЮРИДИЧЕСКОЕ-ЛИЦО", "ФИЗИЧЕСКОЕ-ЛИЦО", 0},
        {"КНИГА", "BOOK", 0},   // English stems when either word is English
        {"RUNNING", "RUNS", 1},
        {"ДОМ", "DOM", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Match(c.a, c.b), c.match) << c.a << " " << c.b;
}

TEST_F(Language, MatchCutsLongWordsInPlace) {
    std::string a = std::string(40, kZhe) + "КНИГА", b = std::string(40, kZhe) + "КНИГИ";
    EXPECT_EQ(match(a.data(), b.data()), 1);  // equal in their first 31 characters
    EXPECT_EQ(strlen(a.c_str()), 31u);
    EXPECT_EQ(strlen(b.c_str()), 31u);
}

TEST_F(Language, FormWordsPassesTheWordAndItsFlagOneEndings) {
    Collector forms;
    char word[] = "ДОМ";
    EXPECT_EQ(formWords(word, &forms), 1);
    // Six flag-1 groups with 18 + 44 + 44 + 21 + 6 + 25 endings; the word
    // itself opens each group.
    ASSERT_EQ(forms.words.size(), 6u + 158u);
    EXPECT_EQ(forms.words[0], "ДОМ");
    EXPECT_EQ(forms.words[1], "ДОМА");
    EXPECT_EQ(forms.words[18], "ДОМНЫМИ");
    EXPECT_EQ(forms.words[19], "ДОМ");
    EXPECT_EQ(forms.words.back(), "ДОМЫ");

    Collector english;
    char latin[] = "HOUSE";
    EXPECT_EQ(formWords(latin, &english), 0);
    EXPECT_TRUE(english.words.empty());
}

// Balances the fixture's lock by hand to see the tables come and go.
TEST_F(Language, StopWordsAnswerOnlyWhileLocked) {
    const char* stop[] = {"THE", "THEM", "A", "YOURSELVES", "ЭТОТ", "А", "ЯКОБЫ", "СОБОЙ", "СО"};
    const char* notStop[] = {"EHT", "THEY'", "DOCUMENT", "СOБОЙ", "ЗАКОН"};  // EHT: the byte sum of THE
    for (const char* w : stop) EXPECT_TRUE(IsStopWord(w)) << w;
    for (const char* w : notStop) EXPECT_FALSE(IsStopWord(w)) << w;

    EXPECT_EQ(lock(), 2);
    EXPECT_EQ(unlock(), 1);
    EXPECT_TRUE(IsStopWord("THE"));  // two locks and one unlock keep the tables
    EXPECT_EQ(Match("ЗЕМЛЯ", "ЗЕМЛЮ"), 1);

    EXPECT_EQ(unlock(), 0);
    EXPECT_FALSE(IsStopWord("THE"));
    EXPECT_FALSE(IsStopWord("ЭТОТ"));
    EXPECT_EQ(unlock(), 0);  // no lock to drop: the count stays at 0
    EXPECT_EQ(lock(), 1);    // a new first lock prepares them again
    EXPECT_TRUE(IsStopWord("ЭТОТ"));
}

// A stop word written with ё is one in both spellings, as the dictionary
// takes the two for one word.
TEST_F(Language, StopWordsStandInBothSpellingsOfYo) {
    const char* const pairs[][2] = {{"ЕЕ", "ЕЁ"},     {"ЕЩЕ", "ЕЩЁ"},   {"ВСЕ", "ВСЁ"},     {"МОЕ", "МОЁ"},
                                    {"СВОЕ", "СВОЁ"}, {"СВОЕМ", "СВОЁМ"}, {"НЕМ", "НЁМ"}, {"ПРИЧЕМ", "ПРИЧЁМ"}};
    for (const auto& pair : pairs) {
        EXPECT_TRUE(IsStopWord(pair[0])) << pair[0];
        EXPECT_TRUE(IsStopWord(pair[1])) << pair[1];
    }
    for (const char* w : {"ЁЛКА", "ЕЁЛ", "Ё", "ВСЁГО"}) EXPECT_FALSE(IsStopWord(w)) << w;
}

TEST_F(Language, LanguageIdCharsetAndPluralTables) {
    std::string id = Resource(555, 1);
    ASSERT_EQ(id.size(), 4u);
    EXPECT_EQ(byte_order::Get32(reinterpret_cast<const uint8_t*>(id.data())), 1002u);
    EXPECT_EQ(Resource(32, 1), std::string("\xCC\0", 2));
    EXPECT_EQ(At(Resource(70, 1), 0), 1);
    EXPECT_EQ(Resource(70, 2), std::string("\0object\0of object\0objects\0no objects\0object\0", 44));
    for (int id = 3; id <= 10; ++id) EXPECT_FALSE(Resource(70, id).empty()) << id;
    EXPECT_TRUE(Resource(70, 11).empty());
}

TEST_F(Language, StringsOfTheTable) {
    const struct {
        UINT id;
        const char* text;
    } cases[] = {
        {65280, "English"},
        {9001, "Error"},
        {600, "Internal error %u %s"},
        {601, "The database\n%s\nis corrupted"},
        {682, "Invalid resource %u"},
        {802, "file not found"},
        {832, "file is opened for exclusive access by another application"},
        {2015, ""},  // a dialog caption, not a string
    };
    char buffer[256];
    for (const auto& c : cases) {
        LoadStringA(module, c.id, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
}

TEST_F(Language, UpperCaseAndLetterClasses) {
    std::string upper = Resource(50, 1), letters = Resource(50, 2);
    ASSERT_EQ(upper.size(), 256u);
    ASSERT_EQ(letters.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        int expected = b;
        if ((b >= 'a' && b <= 'z') || b >= 0xE0) expected = b - 0x20;
        if (b == 0xB8) expected = 0xA8;  // ё
        EXPECT_EQ(At(upper, b), expected) << b;
    }
    int words = 0;
    for (int b = 0; b < 256; ++b) words += At(letters, b) != 0;
    EXPECT_EQ(words, 158);
    for (unsigned char c : std::string("/\\09AZaz\x80\xA8\xB8\xC0\xFF")) EXPECT_EQ(At(letters, c), 1) << int(c);
    for (unsigned char c : std::string(" .,-\x01\x82\xB5\xB9")) EXPECT_EQ(At(letters, c), 0) << int(c);
    EXPECT_EQ(At(letters, 0), 0);
}

// Every Cyrillic letter of Windows-1251 comes back from a round trip.
std::string CyrillicLetters() {
    std::string s = "\xA8\xB8";
    for (int b = 0xC0; b <= 0xFF; ++b) s += char(b);
    return s;
}

TEST_F(Language, CodePage866RoundTrip) {
    std::string toAnsi = Resource(50, 3), toOem = Resource(50, 4);
    ASSERT_EQ(toAnsi.size(), 256u);
    ASSERT_EQ(toOem.size(), 256u);
    for (unsigned char c : CyrillicLetters()) EXPECT_EQ(At(toAnsi, At(toOem, c)), c) << int(c);
    EXPECT_EQ(At(toOem, 0xC0), 0x80);  // А
    EXPECT_EQ(At(toOem, 0xFF), 0xEF);  // я
    EXPECT_EQ(At(toOem, 0xA8), 0xF0);  // Ё
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(At(toOem, b), b);

    std::string oem = Resource(51, 3);
    ASSERT_EQ(oem.size(), 512u);
    EXPECT_EQ(At(oem, 0x8A), 0xDA);        // the upper left corner
    EXPECT_EQ(At(oem, 256 + 0xDA), 0x8A);  // and back to the line code
    for (unsigned char c : CyrillicLetters()) EXPECT_EQ(At(oem, 256 + At(oem, c)), c) << int(c);
}

TEST_F(Language, Koi8RoundTripAndVisibleTableLines) {
    std::string koi = Resource(51, 1);
    ASSERT_EQ(koi.size(), 512u);
    for (unsigned char c : CyrillicLetters()) EXPECT_EQ(At(koi, 256 + At(koi, c)), c) << int(c);
    EXPECT_EQ(At(koi, 0xC0), 0xE1);  // А
    EXPECT_EQ(At(koi, 0xE0), 0xC1);  // а
    EXPECT_EQ(koi[0x83], '-');
    EXPECT_EQ(koi[0x8C], '|');
    EXPECT_EQ(koi[0x8F], '+');

    std::string plain = Resource(51, 2);
    ASSERT_EQ(plain.size(), 512u);
    EXPECT_EQ(plain[0x8A], '+');
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(At(plain, 256 + b), b);
        if (b < 0x80 || b > 0x8F) {
            EXPECT_EQ(At(plain, b), b);
        }
    }
}

TEST_F(Language, RescompDumpListsTheResources) {
    // rescomp lies in the program folder, beside the tests and the library.
    std::string out = ::testing::TempDir() + "taveng32-dump.txt";
    std::string command = platform::ProgramFolder() + "rescomp --dump taveng32.dll > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(out.c_str());
    for (const char* line : {"\n555/1 (4 bytes) = 1002\n", "\nSTRING 65280 \"English\"\n", "\n50/1 (256 bytes)\n",
                             "\n50/4 (256 bytes)\n", "\n51/1 (512 bytes)\n", "\n32/1 (2 bytes)\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line;
}

}  // namespace
