// Generated documents for the document and maintenance benchmarks: a volume
// structure of one area (a word-indexed name, an indexed link to an earlier
// document, a title, a link list) and documents of made-up words.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"

namespace bench_docs {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;    // string, word-indexed
constexpr uint16_t kIssuer = 2;  // link, indexed
constexpr uint16_t kTitle = 3;   // string
constexpr uint16_t kList = 4;    // link list, not short data

// The count named by the environment variable, else 100,000.
inline uint32_t DocumentCount(const char* variable) {
    const char* count = std::getenv(variable);
    return count ? uint32_t(std::strtoul(count, nullptr, 10)) : 100000;
}

inline std::string Word(std::mt19937& rng) {
    static const char* const syllables[] = {"PRO", "ZA",  "KON", "DEK", "RET", "PRI", "KAZ", "NOR", "MA", "TIV",
                                            "NY",  "POS", "TA",  "NOV", "LE",  "NIE", "ZAK", "ON",  "FE", "DER"};
    std::string w;
    for (int i = 2 + int(rng() % 3); i > 0; --i) w += syllables[rng() % 20];
    return w;
}

inline void MakeVolume(const std::string& host) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
    fields->AddAttribute(kIssuer, new DefNumField("issuer", kLinkFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kTitle, new DefNumField("title", kStringFieldType, 0));
    fields->AddAttribute(kList, new DefNumField("list", kArrayFieldType, 0));
    structure->AddArea(kArea, fields);
    DataBaseVolume v;
    v.CreateFile(platform::ToSystemPath(host).c_str(), &DefaultLanguageInfo());
    uint8_t header[volume_format::kHeaderSize];
    v.ReadHeaderCheck(header);
    VirtualText text;
    structure->Write(text);
    structure->Release();
    const IndexedAttribute indexed[] = {{kArea, kIssuer}};
    v.WriteStructure(header, 0, text, indexed, 1);
}

// Fields of document i: five words of name, a title, a link to one of the
// documents saved before, three list members.
inline void FillDocument(Doc& doc, uint32_t i, std::mt19937& rng, const std::vector<uint32_t>& earlier) {
    doc.SetArea(kArea);
    std::string name;
    for (int w = 0; w < 5; ++w) name += Word(rng) + " ";
    doc.SetStringField(kName, name.c_str());
    doc.SetStringField(kTitle, ("No. " + std::to_string(i) + " of the year " + std::to_string(1990 + i % 30)).c_str());
    if (!earlier.empty()) {
        auto issuer = std::make_unique<LinkField>(kIssuer, earlier[rng() % earlier.size()]);
        doc.AddField(issuer.get());
        issuer.release();
    }
    DocArray set;
    for (int k = 0; k < 3; ++k) set.Insert(1 + rng() % 200000);
    auto list = std::make_unique<ArrayField>(set, kList, nullptr);
    doc.AddField(list.get());
    list.release();
}

}  // namespace bench_docs
