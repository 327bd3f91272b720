// The demo database: generated Russian legal acts that cite each other,
// deterministic from a seed, stored in a volume of the acts' structure with
// their references linked and the word index built, and a start document
// named by a menu document. The generator also serves tests and benchmarks.
//
// Areas: those of the linked acts (linkcorpus/LinkCorpus.h) with, in area 1,
// 8 status, 9 keywords and 10 an attached file; area 1003 holds the menu
// document: 1 name, 3 target link (area 1), 8 start priority. An act's
// attribute 1 is its full designation, as a user tells acts apart by it.
// Area 1100 holds Russian help topics (1 name, 4 text, 5 the topic number,
// 6 the language id), area 1002 the acts' form with its information line.
// The help topics live in a volume of their own, kHelpVolumeName beside the
// database: the program attaches the "*.h__" volumes of its own folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr char kVolumeName[] = "DEMO.DB4";
constexpr char kHelpVolumeName[] = "DEMOHELP.h__";
// The volume list beside the volume: the program opens kVolumeName from it
// writable (editing and saving work from the first start).
constexpr char kVolumeListName[] = "tavrix.cfb";
// The help volume's documents are numbered from here, apart from the acts:
// the database is one space of numbers over all its volumes.
constexpr uint32_t kHelpNumberBase = 1000000000;
constexpr uint16_t kStatus = 8;
constexpr uint16_t kKeywords = 9;
constexpr uint16_t kAttachment = 10;
constexpr uint16_t kMenuArea = 1003;
constexpr uint16_t kMenuName = 1;
constexpr uint16_t kMenuTarget = 3;
constexpr uint16_t kMenuPriority = 8;
constexpr uint16_t kHelpArea = 1100;
constexpr uint16_t kHelpName = 1, kHelpText = 4, kHelpTopic = 5, kHelpLanguage = 6;
// The acts' information line (UTF-8): status and keywords, else the name.
constexpr char kActInfoTemplate[] = "%8\nСтатус: %8.< Ключевые слова: %9.>\n%1\n%1";

// One generated act; texts are UTF-8.
struct DemoAct {
    std::string kind;   // "закон", "кодекс", "постановление", ...
    std::string body;   // issuing body, empty for none
    std::string title;  // "О связи"
    // The designation: "Федеральный закон от 17.10.2019 N 2-ФЗ «О связи»";
    // no two acts share one.
    std::string name;
    std::string number;
    int year = 0, month = 0, day = 0;
    std::string status, keywords;
    std::vector<std::string> paragraphs;
    // A table (rows of cells, the first row the heading) and a picture, each
    // placed before the paragraph of its index; none when empty / kNone.
    static constexpr size_t kNone = size_t(-1);
    std::vector<std::vector<std::string>> table;
    size_t tableAt = kNone, pictureAt = kNone;
    // An attached file: its name and bytes (a PDF), none when empty.
    std::string attachmentName, attachment;
    // The references to earlier acts: the act cited (index into the acts),
    // the place ("ст.5", "п.3") and the reference's words in a paragraph.
    struct Reference {
        size_t act;
        std::string place, text;
    };
    std::vector<Reference> references;
    // The day it takes effect (year * 10000 + month * 100 + day); the act it
    // amends, the one it repeals and the one that repealed it (indexes into
    // the acts, kNone for none). Its status follows them at kStatusDate.
    int inForce = 0;
    size_t amends = kNone, repeals = kNone, repealedBy = kNone;

    int Date() const { return year * 10000 + month * 100 + day; }
};

// The day the statuses describe (year * 10000 + month * 100 + day): every
// act is adopted before it.
constexpr int kStatusDate = 20250701;

// A code's subject: the code ("Гражданский") and the chapter titles it may
// have; no two subjects share a chapter title.
struct CodeChapters {
    std::string code;
    std::vector<std::string> chapters;
};
std::vector<CodeChapters> CodeVocabulary();

// count acts from seed; the same pair always gives the same acts, in the
// order of their dates. Acts cite acts adopted before them in the forms the
// automatic linking knows ("статье 5 Федерального закона от 12.03.2001 N
// 45-ФЗ", "пункта 3 постановления Правительства Российской Федерации от ...
// N ..."); laws and by-laws amend and repeal acts in force on their day.
std::vector<DemoAct> GenerateActs(uint32_t count, uint32_t seed);

// The start document's text: what the database holds and references to a
// few of the acts, so that it opens onto them: five laws, then a long code,
// an act with a table, one with a picture and one with an attached PDF.
DemoAct StartAct(const std::vector<DemoAct>& acts);
// The acts the start document names after its laws (indexes into acts),
// each with the paragraph that names it; a kind missing from acts is left out.
struct NamedExample {
    size_t act;
    std::string paragraph;
};
std::vector<NamedExample> StartExamples(const std::vector<DemoAct>& acts);

// Writes count acts from seed into folder (made when missing) as the corpus
// generator lays its corpora out, so that the benchmarks run without it:
// NNNNNN.txt (Windows-1251, CR LF, paragraphs between blank lines),
// index.tsv, links.tsv (the references) and queries.tsv (context queries of
// every kind, each with its FTS5 form). Answers false when a file cannot be
// written.
bool WriteCorpusFolder(const std::string& folder, uint32_t count, uint32_t seed);

// A PDF file of one page showing lines (Windows-1251 text), its font
// embedded with a Unicode map: any reader shows and extracts the letters.
std::string MakePdf(const std::vector<std::string>& lines);

struct DemoSummary {
    uint32_t documents = 0;      // acts saved, the start document included
    uint32_t links = 0;          // documents the linking connected
    uint32_t startDocument = 0;  // its number
    uint32_t helpTopics = 0;     // topics in the help volume
};

// Creates folder (when missing) with a new volume kVolumeName holding count
// acts and the start document, links them and builds the word index, the
// help volume kHelpVolumeName with its own word index, and the volume list
// kVolumeListName naming kVolumeName writable. The language
// library must be bound. Existing volumes are replaced. Errors: those of
// creating and writing the volumes.
DemoSummary MakeDemoDatabase(const std::string& folder, uint32_t count, uint32_t seed);

}  // namespace demo
