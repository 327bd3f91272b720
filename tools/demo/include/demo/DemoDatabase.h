// The demo database: generated Russian legal acts that cite each other,
// deterministic from a seed, stored in a volume of the acts' structure with
// their references linked and the word index built, and a start document
// named by a menu document. The generator also serves tests and benchmarks.
//
// Areas: those of the linked acts (linkcorpus/LinkCorpus.h) with, in area 1,
// 8 status and 9 keywords; area 1003 holds the menu document: 1 name,
// 3 target link, 8 start priority.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr char kVolumeName[] = "DEMO.DB4";
constexpr uint16_t kStatus = 8;
constexpr uint16_t kKeywords = 9;
constexpr uint16_t kMenuArea = 1003;
constexpr uint16_t kMenuName = 1;
constexpr uint16_t kMenuTarget = 3;
constexpr uint16_t kMenuPriority = 8;

// One generated act; texts are UTF-8.
struct DemoAct {
    std::string kind;   // "закон", "кодекс", "постановление", ...
    std::string body;   // issuing body, empty for none
    std::string title;
    std::string number;
    int year = 0, month = 0, day = 0;
    std::string status, keywords;
    std::vector<std::string> paragraphs;
};

// count acts from seed; the same pair always gives the same acts. Later
// acts cite earlier ones in the forms the automatic linking knows
// ("статье 5 Федерального закона от 12.03.2001 N 45-ФЗ", "пункта 3
// постановления Правительства Российской Федерации от ... N ...").
std::vector<DemoAct> GenerateActs(uint32_t count, uint32_t seed);

// The start document's text: what the database holds and references to a
// few of the acts, so that it opens onto them.
DemoAct StartAct(const std::vector<DemoAct>& acts);

struct DemoSummary {
    uint32_t documents = 0;      // acts saved, the start document included
    uint32_t links = 0;          // documents the linking connected
    uint32_t startDocument = 0;  // its number
};

// Creates folder (when missing) with a new volume kVolumeName holding count
// acts and the start document, links them and builds the word index. The
// language library must be bound. An existing volume is replaced. Errors:
// those of creating and writing the volume.
DemoSummary MakeDemoDatabase(const std::string& folder, uint32_t count, uint32_t seed);

}  // namespace demo
