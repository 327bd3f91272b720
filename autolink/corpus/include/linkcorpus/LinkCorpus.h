// Volumes of acts that cite each other, for the automatic linking: the
// structure of the acts and their type documents, a loader of the folders
// the corpus generator writes, and rule documents written for the kinds of
// acts it makes.
//
// Areas and attributes:
//   area 1 acts: 1 title, 3 text, 4 type link (area 3), 5 body link
//          (area 4), 6 registration number, 7 date, 12 note, 21 acts cited
//          (area 1); each link attribute names its target area;
//          the rule documents are acts too, named by field 6 ("L_TYP0")
//   area 3 types ("ЗАКОН", "ПОСТАНОВЛЕНИЕ"): 1 name
//   area 4 issuing bodies ("Правительство Российской Федерации"): 1 name
//
// A generator folder holds index.tsv (number, kind, body, date, number_reg,
// title, bytes, area), NNNNNN.txt (the texts, lines wrapped, blank lines
// between paragraphs) and links.tsv (source, line, column, target, place,
// text). Texts are Windows-1251.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class DataBase;
class DefAreas;
class Doc;
struct IndexedAttribute;

namespace link_corpus {

constexpr uint16_t kActs = 1;
constexpr uint16_t kTypes = 3;
constexpr uint16_t kBodies = 4;

constexpr uint16_t kTitle = 1;
constexpr uint16_t kText = 3;
constexpr uint16_t kTypeLink = 4;
constexpr uint16_t kBodyLink = 5;
constexpr uint16_t kNumber = 6;
constexpr uint16_t kDate = 7;
constexpr uint16_t kNote = 12;
constexpr uint16_t kCited = 21;

// UTF-8 text (Cyrillic, "№", guillemets, dashes) as Windows-1251; other
// characters become "?".
std::string ToCp1251(std::string_view utf8);

// The structure above; the caller releases it.
DefAreas* Structure();
// Writes a new volume file with the structure and indexes of the titles,
// links, numbers and dates. Errors: those of creating the file.
void CreateVolume(const std::string& systemPath);
// The same with another structure (released here) and list of indexes.
void CreateVolume(const std::string& systemPath, DefAreas* structure, const IndexedAttribute* indexed,
                  uint32_t count);

struct Act {
    std::string title;
    uint32_t type = 0;   // document of area 3, 0 none
    uint32_t body = 0;   // document of area 4, 0 none
    std::string number;
    uint32_t date = 0;   // PackedDate, 0 none
    std::vector<std::string> paragraphs;
    std::string note;
};

// Fills a new document with an act (texts Windows-1251), unsaved.
void FillAct(Doc& doc, const Act& act);
// Saves an act (texts Windows-1251); answers its number.
uint32_t SaveAct(DataBase& database, const Act& act);
// Saves a document of area with field 1 name; answers its number.
uint32_t SaveNamed(DataBase& database, uint16_t area, const std::string& name);
// Saves a rule document: an act numbered name whose text is one paragraph.
uint32_t SaveRules(DataBase& database, const std::string& name, const std::string& text);

// The rule texts written for the generator's acts (Windows-1251): "L_TYP0",
// "L_TAV1", "L_SNIP1" and "L_INDOC1".
std::string RuleText(const std::string& name);
// Saves the four rule documents.
void SaveRuleDocuments(DataBase& database);

// Where a line of a source file went: its paragraph and offset there.
struct LinePlace {
    uint32_t paragraph = 0;
    uint32_t offset = 0;
};

struct LoadedCorpus {
    std::map<uint32_t, uint32_t> documents;             // file number -> document
    std::map<uint32_t, std::vector<LinePlace>> lines;   // file number -> place of each line (from line 1)
    std::map<std::string, uint32_t> types, bodies;      // names -> documents
    // Filled while scoring: per target, its headings as (anchor bytes, place).
    std::map<uint32_t, std::vector<std::pair<std::string, std::string>>> headings;
};

// Loads the folder's acts (at most limit, 0 all) into the database, with
// their types and bodies; titles are cut to the 255 bytes the title index
// keeps. Errors: 672 with the folder's index.tsv when it
// cannot be read; those of saving.
LoadedCorpus LoadFolder(DataBase& database, const std::string& folder, uint32_t limit = 0);

}  // namespace link_corpus

// ---- scoring the links placed against the links a folder lists

class Doc;

namespace link_corpus {

// One line of links.tsv; target is a file number, place "ст.5", "ст.5/ч.2",
// "п.4/пп.б" or empty.
struct ExpectedLink {
    uint32_t source = 0, line = 0, column = 0, target = 0;
    std::string place, text;
};
// Errors: 672 with the file name when links.tsv cannot be read.
std::vector<ExpectedLink> ReadLinks(const std::string& folder);

// A link found in a loaded act: its paragraph, its span as offsets of the
// text without marker bytes, its target and, for a link to a place, the
// heading its anchor finds in the target ("ст.5", "п.4"; "?" for none).
struct FoundLink {
    uint32_t source = 0;   // file number
    uint32_t paragraph = 0, start = 0, end = 0;
    uint32_t target = 0;   // document
    bool toPlace = false;
    std::string place;
    std::string text;
};
// The links of act (loaded from file source of corpus).
std::vector<FoundLink> CollectLinks(DataBase& database, LoadedCorpus& corpus, uint32_t source, Doc& act);

struct Score {
    uint32_t placed = 0, rightTarget = 0;             // links found; those whose target a listed link names
    uint32_t expected = 0, foundTarget = 0;           // listed links; those a link with their target covers
    uint32_t placeLinks = 0, rightPlace = 0;          // links to places; those on the listed place
    uint32_t expectedPlaces = 0, foundPlaces = 0;     // listed links with a place; those found there
    std::vector<std::string> wrong;                   // one line per link with a wrong target or place

    double Ratio(uint32_t part, uint32_t whole) const { return whole ? double(part) / whole : 1.0; }
};
// Adds the comparison of the links found in one source file to score.
void AddScore(const LoadedCorpus& corpus, const std::vector<ExpectedLink>& expected, uint32_t source,
              const std::vector<FoundLink>& found, Score& score);

}  // namespace link_corpus
