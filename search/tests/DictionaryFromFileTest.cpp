// Dictionary files written by the shared writer, read back, damaged on
// purpose, and asked through the user dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DictionaryFormat.h"
#include "core/BufferHash.h"
#include "core/ByteOrder.h"
#include "core/LangDll.h"
#include "database/app/DataBaseYield.h"
#include "database/wordindex/UserDictionaries.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsFromDict.h"
#include "search/CharTableResource.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

using namespace dictionary_format;
using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

namespace {

std::vector<std::string> FormsOf(const WordForms& forms) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < forms.Count(); ++i) out.push_back(forms[i].text);
    return out;
}

// Tests call Make to write and open a dictionary, or take its bytes, patch them, save them and ask
// again through OpenAndAsk. Each test has its own folder, so the default name d.spl never meets
// another test's file.
class DictionaryTest : public ::testing::Test {
protected:
    // Writes groups to name and opens it.
    DictionaryFromFile& Make(std::vector<DictionaryGroup> groups, uint32_t perBlock = 0,
                             const std::string& name = "d.spl") {
        WriteDictionary(Path(name).c_str(), std::move(groups), {perBlock});
        // A new reader replaces the one from an earlier Make, so a reference returned before is no
        // longer valid after a second call.
        reader = std::make_unique<DictionaryFromFile>();
        reader->Open(Path(name).c_str());
        return *reader;
    }
    std::string Path(const std::string& name) const { return folder.SystemPath(name); }
    std::string Bytes(const std::string& name = "d.spl") const { return folder.Read(name); }
    void Save(const std::string& bytes, const std::string& name = "d.spl") const { folder.Write(name, bytes); }
    // Offset of directory entry i in the file's bytes.
    static uint32_t DirEntry(const std::string& bytes, uint32_t i) {
        // The directory's offset is read from the bytes on each call, so the result follows a
        // directory that a test has moved.
        return Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + kOffDirectory) + i * kDirEntrySize;
    }
    // The pointer is good only until the string is resized or inserted into, so callers ask for it
    // afresh at each use.
    static uint8_t* U(std::string& bytes, uint32_t at) { return reinterpret_cast<uint8_t*>(&bytes[at]); }
    // Open and the lookup run in one guarded call, so an error counts the same whether it is
    // raised on opening or only when a block is reached. Code 0 means that nothing was raised. The
    // reader is new, so no block cached from the undamaged file can hide the damage.
    Raised OpenAndAsk(const char* word) {
        return RaisedBy([&] {
            DictionaryFromFile fresh;
            fresh.Open(Path("d.spl").c_str());
            WordForms forms;
            fresh.GetForms(word, &forms);
        });
    }

    // Declared before the reader, so it is destroyed after it and the folder outlives the open
    // dictionary.
    TestFolder folder;
    std::unique_ptr<DictionaryFromFile> reader;
};

// The first form of each group is its head. STAL and STALI stand in two groups, which makes them
// homonyms, and ODIN is a group of one form.
const std::vector<DictionaryGroup> kSmall = {
    {"DOM", "DOMA", "DOMU", "DOMOM"},
    {"STAL", "STALI"},       // STAL stands here and in the steel group
    {"STAL'", "STALI", "STAL"},
    {"KOT", "KOTA", "KOTY"},
    {"ODIN"},
};

TEST_F(DictionaryTest, EveryFormOfEveryGroupIsFound) {
    DictionaryFromFile& d = Make(kSmall, 1);
    for (const DictionaryGroup& group : kSmall)
        for (const std::string& form : group) EXPECT_EQ(d.Contains(form.c_str()), 1) << form;
    // DO and STA are only beginnings of stored forms, DOMAX runs past one, and AAA and ZZZ sort
    // before and after every stored word.
    for (const char* absent : {"DO", "DOMAX", "AAA", "ZZZ", "STA"}) EXPECT_EQ(d.Contains(absent), 0) << absent;
}

TEST_F(DictionaryTest, HomonymGivesTheFormsOfBothGroupsAcrossBlocks) {
    DictionaryFromFile& d = Make(kSmall, 1);
    WordForms forms;
    EXPECT_EQ(d.GetForms("STAL", &forms), 1);
    // The two groups hold five forms between them, but STAL and STALI are given once, which leaves
    // three.
    EXPECT_EQ(FormsOf(forms), (std::vector<std::string>{"STAL", "STAL'", "STALI"}));
    EXPECT_EQ(d.MatchWords("STALI", "STAL'"), 1);  // per group: the steel group holds both
    EXPECT_EQ(d.MatchWords("DOMA", "DOMOM"), 1);
    // Both words are in the dictionary but share no group, which is not enough for a match.
    EXPECT_EQ(d.MatchWords("DOMA", "KOTA"), 0);
    EXPECT_EQ(d.MatchWords("NONE", "DOMA"), 0);
}

// A word's base form is the head of its group; a homonym has the heads of
// every group it stands in, across blocks.
TEST_F(DictionaryTest, HeadWordsAreTheFirstFormsOfTheGroupsHoldingAWord) {
    DictionaryFromFile& d = Make(kSmall, 1);
    using Heads = std::vector<std::string>;
    EXPECT_EQ(d.HeadWords("DOMOM"), Heads{"DOM"});
    EXPECT_EQ(d.HeadWords("DOM"), Heads{"DOM"});
    Heads stal = d.HeadWords("STAL");
    // Sorted first, so the test does not depend on which of the two blocks gives its head first.
    std::sort(stal.begin(), stal.end());
    EXPECT_EQ(stal, (Heads{"STAL", "STAL'"}));
    EXPECT_EQ(d.HeadWords("KOTY"), Heads{"KOT"});
    EXPECT_TRUE(d.HeadWords("ABSENT").empty());
}

TEST_F(DictionaryTest, StemIsTheCommonStartOfEveryForm) {
    DictionaryFromFile& d = Make(kSmall);
    // The stem is taken over all groups of the word: STALI stands in both steel groups, and STAL,
    // STALI and STAL' share STAL. A word that is not found keeps its text.
    struct Case {
        const char* word;
        int found;
        const char* stem;
    } cases[] = {{"DOMOM", 1, "DOM"}, {"ODIN", 1, "ODIN"}, {"STALI", 1, "STAL"}, {"KOTY", 1, "KOT"}, {"XYZ", 0, "XYZ"}};
    for (const Case& c : cases) {
        // ShortWordPrefix cuts the word in place, so it needs a writable copy and not the literal.
        char word[32];
        strcpy(word, c.word);
        EXPECT_EQ(d.ShortWordPrefix(word), c.found) << c.word;
        EXPECT_STREQ(word, c.stem);
    }
}

TEST_F(DictionaryTest, WordOf32CharactersIsNotLookedUp) {
    DictionaryFromFile& d = Make(kSmall);
    const uint32_t reads = d.ObjectsRead();
    EXPECT_EQ(d.Contains(std::string(32, 'A').c_str()), 0);
    // The unchanged counter shows that the word was turned down without reading anything, not
    // searched for and missed.
    EXPECT_EQ(d.ObjectsRead(), reads);
}

TEST_F(DictionaryTest, EveryWordIsRoutedToABlockHoldingIt) {
    // Enough groups for many blocks and a real decision tree.
    std::vector<DictionaryGroup> groups;
    for (int i = 0; i < 600; ++i) {
        // 7919 has no common factor with 100000, so all 600 heads differ, and they come unsorted:
        // i = 1 gives W7919, i = 13 gives W2947.
        std::string head = "W" + std::to_string(i * 7919 % 100000);
        // The X forms repeat every 50 groups, so each stands in 600 / 50 = 12 groups. X3 belongs
        // to i = 3, 53, ... 553, whose heads lie far apart.
        groups.push_back({head, head + "A", head + "OV", "X" + std::to_string(i % 50)});
    }
    DictionaryFromFile& d = Make(groups, 7);
    for (const DictionaryGroup& group : groups)
        for (const std::string& form : group) ASSERT_EQ(d.Contains(form.c_str()), 1) << form;
    WordForms forms;
    EXPECT_EQ(d.GetForms("X3", &forms), 1);
    // Each of the 12 groups adds its head, the A form and the OV form. X3 itself counts once,
    // which makes 37.
    EXPECT_EQ(forms.Count(), 1 + 12 * 3u);  // the word and the other forms of its 12 groups
}

class Interrupt : public DataBaseYield {
public:
    // The call is counted before it is compared, so exactly `allowed` calls return 0 and the next
    // one interrupts. With allowed = 1 the second call does.
    int KeyPressed() override { return ++asked > allowed; }
    int asked = 0, allowed = 1000;
};

TEST_F(DictionaryTest, CompletionStopsAtTenWordsAndAtAnInterrupt) {
    std::vector<DictionaryGroup> groups;
    // Gives PREA0 to PREZ25 and then PREA26 to PRED29: 30 different words with one beginning, well
    // over the limit of the list.
    for (int i = 0; i < 30; ++i) groups.push_back({"PRE" + std::string(1, char('A' + i % 26)) + std::to_string(i)});
    groups.push_back({"DO", "DOMA"});
    groups.push_back({"DOM", "DOMA", "DOMU"});
    DictionaryFromFile& d = Make(groups, 2);

    WordsFromDict list;
    Interrupt none;
    EXPECT_EQ(d.CompleteWord("PRE", &list, &none), 1);
    EXPECT_EQ(list.Count(), WordsFromDict::kMaxWords);
    // Strictly rising order also proves that no word is listed twice.
    for (uint32_t i = 1; i < list.Count(); ++i) EXPECT_LT(strcmp(list.Entry(i - 1).word, list.Entry(i).word), 0);

    WordsFromDict dom;
    EXPECT_EQ(d.CompleteWord("DOM", &dom, nullptr), 1);
    ASSERT_EQ(dom.Count(), 2u);
    EXPECT_STREQ(dom.Entry(0).word, "DOM");
    // The entry is the first form of the group that begins with DOM, and the later forms are shown
    // as what follows it. The group of DO begins too short, so it is entered under DOMA.
    EXPECT_STREQ(dom.Entry(0).endings, "-A,-U");
    EXPECT_STREQ(dom.Entry(1).word, "DOMA");

    WordsFromDict interrupted;
    Interrupt key;
    key.allowed = 1;  // the second block is not read
    d.CompleteWord("PRE", &interrupted, &key);
    EXPECT_EQ(key.asked, 2);
    // In order of heads DO and DOM fill one block, and PREA0 and PREA26 the next. The words of the
    // block read before the interrupt stay in the list.
    EXPECT_EQ(interrupted.Count(), 2u);
    Interrupt once;
    once.allowed = 0;
    WordsFromDict nothing;
    // Interrupted at the first question, before any block gave a word, so the call reports nothing
    // found.
    EXPECT_EQ(d.CompleteWord("PRE", &nothing, &once), 0);
    EXPECT_EQ(nothing.Count(), 0u);
}

TEST_F(DictionaryTest, MostRecentlyUsedListKeepsItsEntriesAndGivesBudgetBack) {
    constexpr int kBlocks = int(DictionaryFromFile::kCacheEntries) + 1;
    std::vector<DictionaryGroup> groups;
    // Counting from 1000 keeps the names equally long, so their byte order is also their numeric
    // order.
    for (int i = 0; i < kBlocks; ++i) groups.push_back({"B" + std::to_string(1000 + i)});
    DictionaryFromFile& d = Make(groups, 1);  // one block more than the list holds, and their tables
    d.Contains("B1000");
    const uint32_t first = d.ObjectsRead();
    for (int i = 1; i < kBlocks; ++i) d.Contains(("B" + std::to_string(1000 + i)).c_str());
    const uint32_t all = d.ObjectsRead();
    d.Contains(("B" + std::to_string(1000 + kBlocks - 1)).c_str());  // cached: no read
    EXPECT_EQ(d.ObjectsRead(), all);
    d.Contains("B1000");  // pushed out by the others: read again
    EXPECT_GT(d.ObjectsRead(), all);
    // Each of the other kCacheEntries words has a block of its own that must be read once. Tables
    // read on the way may add to that, so this is a lower bound.
    EXPECT_GE(all - first, DictionaryFromFile::kCacheEntries);

    const uint64_t used = BufferHash::Used();
    EXPECT_EQ(d.FreeBuffers(), 1);
    // One call gives back the charge of a single cache entry, so emptying the cache takes repeated
    // calls until one returns 0.
    EXPECT_EQ(BufferHash::Used(), used - DictionaryFromFile::kCacheCharge);
    while (d.FreeBuffers()) {
    }
    EXPECT_EQ(d.FreeBuffers(), 0);
}

TEST_F(DictionaryTest, DamagedFilesAreRefusedAtOnce) {
    Make(kSmall, 1);
    // The reader goes first, because the file is about to be overwritten under its name.
    reader.reset();
    const std::string good = Bytes();
    // The number of directory entries is also the first index past the end, and the third case
    // uses it as such.
    const uint16_t count = Get16(reinterpret_cast<const uint8_t*>(good.data()) + kOffEntryCount);
    const uint16_t root = Get16(reinterpret_cast<const uint8_t*>(good.data()) + kOffRoot);
    ASSERT_GE(root, 5);  // five blocks, then the tables
    const uint32_t rootTable = Get32(reinterpret_cast<const uint8_t*>(good.data()) + DirEntry(good, root) + kOffPosition);
    const uint16_t rootSize = Get16(reinterpret_cast<const uint8_t*>(good.data()) + DirEntry(good, root) + kOffSize);
    // The block of STAL (the first group in order after DOM, KOT, ODIN) names
    // the steel group's block in its homonym entry.
    const uint32_t stalBlock = DirEntry(good, 3);

    // The lambdas capture nothing, so they convert to plain function pointers. What they need from
    // the good file comes through a and b, which are 0 where unused.
    struct Case {
        const char* what;
        void (*damage)(std::string& bytes, uint32_t a, uint32_t b);
        uint32_t a, b;
        int32_t code;
    } cases[] = {
        {"no 0x1A", [](std::string& s, uint32_t, uint32_t) { s[kSignatureLength] = 0; }, 0, 0, 790},
        {"truncated directory", [](std::string& s, uint32_t, uint32_t) { s.resize(s.size() - 3); }, 0, 0, 650},
        {"root past the directory", [](std::string& s, uint32_t n, uint32_t) { Put16(U(s, kOffRoot), uint16_t(n)); },
         count, 0, 600},
        {"table that loops",  // the last entry falls back to itself
         [](std::string& s, uint32_t at, uint32_t size) {
             // An entry starts with its condition byte, and its 16-bit target follows. In a table
             // of 6 entries the last one gets target 5, its own index, so the walk would never
             // leave it.
             uint32_t last = at + size - kTableEntrySize;
             s[last] = char(kAlways);
             Put16(U(s, last + 1), uint16_t((size / kTableEntrySize) - 1));
         },
         rootTable, rootSize, 600},
        {"result past the directory",
         [](std::string& s, uint32_t at, uint32_t size) {
             uint32_t last = at + size - kTableEntrySize;
             s[last] = char(kAlways);
             // With kResultFlag the target is a directory index and not another table entry.
             // 0x7000 is 28672, far beyond the few entries of this file.
             Put16(U(s, last + 1), uint16_t(kResultFlag | 0x7000));
         },
         rootTable, rootSize, 600},
        {"stored size above 8192",
         [](std::string& s, uint32_t entry, uint32_t) { Put16(U(s, entry + kOffStoredSize), 8193); }, stalBlock, 0,
         600},
    };
    for (const Case& c : cases) {
        // Each case starts from the good bytes, so damages do not add up.
        std::string bytes = good;
        c.damage(bytes, c.a, c.b);
        Save(bytes);
        Raised raised = OpenAndAsk("STAL");
        EXPECT_EQ(raised.code, c.code) << c.what;
        EXPECT_NE(raised.text.find("d.spl"), std::string::npos) << c.what;
    }
}

TEST_F(DictionaryTest, HomonymChainThatCyclesIsDamage) {
    // One group per block puts AAA in block 0 and BBB in block 1, and SAME links the first to the
    // second.
    Make({{"AAA", "SAME"}, {"BBB", "SAME"}}, 1);
    reader.reset();
    std::string bytes = Bytes();
    // Block 1 holds the second SAME and names no further block; make it name
    // block 0 again.
    const uint32_t entry = DirEntry(bytes, 1);
    // The count of homonym entries is a 32-bit number right behind the block's stored bytes.
    const uint32_t after = Get32(U(bytes, entry + kOffPosition)) + Get16(U(bytes, entry + kOffStoredSize));
    ASSERT_EQ(Get32(U(bytes, after)), 0u);
    // Room for one homonym entry: the directory moves up by 4 bytes.
    std::string entryBytes(4, '\0');
    // A homonym entry is two 16-bit numbers: where the word starts in the block's text, here after
    // three letters and a space, and the block that continues the chain.
    Put16(reinterpret_cast<uint8_t*>(&entryBytes[0]), 4);  // "SAME" in "BBB SAME"
    Put16(reinterpret_cast<uint8_t*>(&entryBytes[2]), 0);
    Put32(U(bytes, after), 1);
    bytes.insert(after + 4, entryBytes);
    // This must come before the loop, since DirEntry finds the entries through this offset and
    // would read 4 bytes too early.
    Put32(U(bytes, kOffDirectory), Get32(U(bytes, kOffDirectory)) + 4);
    for (uint16_t i = 0; i < Get16(U(bytes, kOffEntryCount)); ++i) {
        uint32_t at = DirEntry(bytes, i) + kOffPosition;
        // Only what lies behind the inserted bytes has moved. Block 1 itself starts before them
        // and keeps its position.
        if (Get32(U(bytes, at)) > after) Put32(U(bytes, at), Get32(U(bytes, at)) + 4);
    }
    Save(bytes);
    // The chain of SAME now runs from block 0 to 1 and back to 0. AAA stands in the same file but
    // has no chain, so it is still answered.
    EXPECT_EQ(OpenAndAsk("SAME").code, 600);
    EXPECT_EQ(OpenAndAsk("AAA").code, 0);
}

// ---------------------------------------------------------------- user dictionaries

int gLibraryCalls = 0;
// Cutting to one letter marks the answer as the library's: no dictionary of these tests gives such
// a stem.
int FakeShortPrefix(char* word) {
    ++gLibraryCalls;
    word[1] = 0;
    return 1;
}
int FakeFormWords(char*, LanguageWordSink* sink) {
    ++gLibraryCalls;
    sink->AddWordForm("LIB");
    return 1;
}
int FakeMatch(char*, char*) {
    ++gLibraryCalls;
    return 0;
}

class UserDictionariesTest : public DictionaryTest {
protected:
    UserDictionariesTest() {
        RegisterDictionaryReader();
        WriteDictionary(Path("a.spl").c_str(), {{"ALPHA", "ALPHAS"}});
        WriteDictionary(Path("b.spl").c_str(), {{"BETA", "BETAS"}});
        dictionaries.SetLanguageEntryPoints(FakeMatch, FakeShortPrefix, FakeFormWords, nullptr);
        // The counter is global and outlives each test object, so it is set back before every
        // test.
        gLibraryCalls = 0;
    }
    UserDictionaries dictionaries;
};

TEST_F(UserDictionariesTest, ListsLoadUpToAnEmptyEntryAndSkipMissingFiles) {
    dictionaries.Load((Path("a.spl") + ";;" + Path("b.spl")).c_str());
    // The empty entry ends the list, so b.spl behind it is not loaded.
    EXPECT_EQ(dictionaries.Count(), 1u);
    EXPECT_EQ(dictionaries.ContainsWord("ALPHAS"), 1);
    EXPECT_EQ(dictionaries.ContainsWord("BETA"), 0);

    dictionaries.Load((Path("missing.spl") + ";" + Path("b.spl")).c_str());
    // Load replaces the earlier list: a.spl is gone, and the missing file is passed over without
    // an error.
    EXPECT_EQ(dictionaries.Count(), 1u);
    EXPECT_EQ(dictionaries.ContainsWord("BETA"), 1);

    folder.Write("bad.spl", std::string(300, 'x'));
    Raised raised = RaisedBy([&] { dictionaries.Load((Path("a.spl") + ";" + Path("bad.spl")).c_str()); });
    EXPECT_EQ(raised.code, 790);
    EXPECT_NE(raised.text.find("bad.spl"), std::string::npos);
    // The error leaves in place what was loaded before the bad file, here a.spl, while b.spl of
    // the previous call is gone.
    EXPECT_EQ(dictionaries.Count(), 1u);
    EXPECT_EQ(dictionaries.ContainsWord("ALPHA"), 1);
}

TEST_F(UserDictionariesTest, DictionariesFirstLibraryLast) {
    dictionaries.Load(Path("a.spl").c_str());
    WordForms forms;
    char two[] = "AB", five[] = "QWERT", alpha[] = "ALPHAS";
    EXPECT_EQ(dictionaries.FormWords(alpha, &forms), 1);
    EXPECT_EQ(gLibraryCalls, 0);
    // A five-letter word missing from the dictionary is not passed on to the library, while the
    // two-letter AB below is.
    EXPECT_EQ(dictionaries.FormWords(five, &forms), 0);
    EXPECT_EQ(gLibraryCalls, 0);
    EXPECT_EQ(dictionaries.FormWords(two, &forms), 1);
    EXPECT_EQ(gLibraryCalls, 1);
    // The forms collect over the calls: two from the dictionary for ALPHAS, none for QWERT, and
    // LIB from the library for AB.
    EXPECT_EQ(FormsOf(forms), (std::vector<std::string>{"ALPHA", "ALPHAS", "LIB"}));

    char stem[] = "ALPHAS", other[] = "OTHER";
    EXPECT_EQ(dictionaries.ShortWordPrefix(stem), 1);
    EXPECT_STREQ(stem, "ALPHA");
    EXPECT_EQ(gLibraryCalls, 1);
    // Stems have no such limit on length: OTHER has five letters too, and the library is asked.
    EXPECT_EQ(dictionaries.ShortWordPrefix(other), 1);
    EXPECT_STREQ(other, "O");
    EXPECT_EQ(gLibraryCalls, 2);

    WordsFromDict list;
    EXPECT_EQ(dictionaries.CompleteWord("ALP", &list, nullptr), 1);
    EXPECT_STREQ(list.Entry(0).word, "ALPHA");
}

// ---------------------------------------------------------------- code-page tables

class CharTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
};

TEST_F(CharTableTest, CyrillicGoesThereAndBack) {
    struct Case {
        uint16_t id;
        uint8_t a1251, other;  // the letter А in both code pages
    } cases[] = {{1, 0xC0, 0xE1}, {3, 0xC0, 0x80}};
    for (const Case& c : cases) {
        // An object holds one half of a table, so each direction needs its own. The one loaded
        // last becomes the current table.
        CharTableResource there, back;
        there.Load(c.id, CharTableResource::Half::First);
        back.Load(c.id, CharTableResource::Half::Second);
        EXPECT_EQ(CharTableResource::Current(), &back);
        EXPECT_EQ(there.Table()[c.a1251], c.other) << c.id;
        for (int ch = 0xC0; ch <= 0xFF; ++ch) {
            char text = char(ch);
            there.Translate(&text, 1);
            // Every letter must stay above the ASCII half, or it could not be told from plain
            // text. The casts matter because char may be signed.
            EXPECT_GE(uint8_t(text), 0x80) << c.id << " " << ch;
            back.Translate(&text, 1);
            EXPECT_EQ(uint8_t(text), ch) << c.id;
        }
    }
}

TEST_F(CharTableTest, BoxCodesBecomeVisibleLinesAndFreeClearsTheCurrentTable) {
    CharTableResource table;
    table.Load(2, CharTableResource::Half::First);
    char text[16];
    for (int i = 0; i < 16; ++i) text[i] = char(0x80 + i);
    // The length is passed because the buffer is full and has no terminating zero.
    table.Translate(text, 16);
    for (char c : text) EXPECT_NE(strchr("-|+ ", c), nullptr) << int(uint8_t(c));
    EXPECT_EQ(CharTableResource::Current(), &table);
    table.Free();
    EXPECT_EQ(CharTableResource::Current(), nullptr);
    EXPECT_EQ(CodeOf([&] { table.Load(999, CharTableResource::Half::First); }), 682);
}

TEST(WordsFromDictTest, GroupBecomesWordWithEndings) {
    WordsFromDict list;
    EXPECT_EQ(list.Match("DO", "DOM DOMA DOMU"), 1);
    // The group would be entered as DOM, which is already there, so nothing is added, and DOMOVOJ
    // does not join the endings of the first entry.
    EXPECT_EQ(list.Match("DO", "DOM DOMOVOJ"), 0);  // DOM is listed
    EXPECT_EQ(list.Match("XX", "DOM"), 0);
    EXPECT_EQ(list.Match("LO", "LONGWORD LONGWORDAAAAAAAAAAAAA LONGWORDBBBBBBBBBBBBBBBBBBB"), 1);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.Entry(0).endings, "-A,-U");
    // The second ending does not fit, so dots take its place as a whole and no part of it is
    // shown.
    EXPECT_STREQ(list.Entry(1).endings, "-AAAAAAAAAAAAA...");
}

}  // namespace
