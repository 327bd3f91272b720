// Generated documents for the benchmarks and tests beside the demo's acts: a
// volume structure of one area (a word-indexed name, an indexed link to an
// earlier document, a title, a link list) and documents of made-up words;
// running text for the coders and word index; Windows-1251 text as UTF-8.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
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
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"

namespace gen_docs {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;    // string, word-indexed
constexpr uint16_t kIssuer = 2;  // link, indexed
constexpr uint16_t kTitle = 3;   // string
constexpr uint16_t kList = 4;    // link list, not short data

inline std::string Word(std::mt19937& rng) {
    static const char* const syllables[] = {"PRO", "ZA",  "KON", "DEK", "RET", "PRI", "KAZ", "NOR", "MA", "TIV",
                                            "NY",  "POS", "TA",  "NOV", "LE",  "NIE", "ZAK", "ON",  "FE", "DER"};
    std::string w;
    for (int i = 2 + int(rng() % 3); i > 0; --i) w += syllables[rng() % 20];
    return w;
}

// Writes a new volume file at host holding structure (released here), with
// the given attributes indexed.
inline void WriteVolumeFile(const std::string& host, DefAreas* structure, const IndexedAttribute* indexed,
                            uint32_t count) {
    link_corpus::CreateVolume(platform::ToSystemPath(host), structure, indexed, count);
}

inline void MakeVolume(const std::string& host) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
    fields->AddAttribute(kIssuer, new DefNumField("issuer", kLinkFieldType, DefNumField::kIndexed));
    fields->AddAttribute(kTitle, new DefNumField("title", kStringFieldType, 0));
    fields->AddAttribute(kList, new DefNumField("list", kArrayFieldType, 0));
    structure->AddArea(kArea, fields);
    const IndexedAttribute indexed[] = {{kArea, kIssuer}};
    WriteVolumeFile(host, structure, indexed, 1);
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

// Made-up Russian-like words in Windows-1251 capitals: syllables of a
// consonant and a vowel, sometimes a closing consonant.
inline std::vector<std::string> Vocabulary(size_t count, std::mt19937& random) {
    static const char consonants[] = "\xC1\xC2\xC3\xC4\xC6\xC7\xCA\xCB\xCC\xCD\xCF\xD0\xD1\xD2\xD4\xD5\xD7\xD8";
    static const char vowels[] = "\xC0\xC5\xC8\xCE\xD3\xDB\xDD\xDF";
    const size_t nc = sizeof consonants - 1, nv = sizeof vowels - 1;
    std::vector<std::string> words;
    words.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string w;
        for (int s = 1 + int(random() % 4); s > 0; --s) {
            w += consonants[random() % nc];
            w += vowels[random() % nv];
        }
        if (random() % 3 == 0) w += consonants[random() % nc];
        words.push_back(std::move(w));
    }
    return words;
}

// Draws words of a vocabulary with a Zipf law of exponent 1 (rank r has
// weight 1 / r), as in running text.
class ZipfWords {
public:
    ZipfWords(size_t count, std::mt19937& random) : random(random), words(Vocabulary(count, random)) {
        cumulative.resize(words.size());
        double sum = 0;
        for (size_t r = 0; r < words.size(); ++r) cumulative[r] = sum += 1.0 / double(r + 1);
        pick = std::uniform_real_distribution<double>(0, sum);
    }
    const std::string& Next() {
        return words[size_t(std::lower_bound(cumulative.begin(), cumulative.end(), pick(random)) -
                            cumulative.begin())];
    }

private:
    std::mt19937& random;
    std::vector<std::string> words;
    std::vector<double> cumulative;
    std::uniform_real_distribution<double> pick;
};

// Corpus files named 000001.txt ... in the folder that TAVRIX_CORPUS names,
// up to count of them; empty without the variable.
inline std::vector<std::string> CorpusFiles(uint32_t count) {
    std::vector<std::string> out;
    const char* folder = std::getenv("TAVRIX_CORPUS");
    if (!folder) return out;
    for (uint32_t d = 1; d <= count; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "%06u.txt", d);
        std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
        if (!in) break;
        std::stringstream text;
        text << in.rdbuf();
        out.push_back(text.str());
    }
    return out;
}

// About `bytes` bytes of running text: the corpus files when TAVRIX_CORPUS
// names a folder, else sentences of Zipf-drawn words from a vocabulary of
// 60,000 with numbers, punctuation and line breaks.
inline std::string CorpusText(size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (const std::string& file : CorpusFiles(100000)) {
        if (text.size() >= bytes) break;
        text += file;
    }
    std::mt19937 random(20240501);
    ZipfWords words(60000, random);
    while (text.size() < bytes) {
        const uint32_t roll = random() % 100;
        if (roll < 5) {
            text += std::to_string(random() % 3000);
        } else {
            text += words.Next();
        }
        text += roll % 12 == 0 ? ".\r\n" : roll % 7 == 0 ? ", " : " ";
    }
    text.resize(bytes);
    return text;
}

// Windows-1251 text as UTF-8 (the Cyrillic letters, Ё and ё; other bytes
// above 127 become "?").
inline std::string Utf8(const std::string& cp1251) {
    std::string out;
    for (unsigned char c : cp1251) {
        uint32_t code = c;
        if (c >= 0xC0) code = 0x410 + (c - 0xC0);
        else if (c == 0xA8) code = 0x401;
        else if (c == 0xB8) code = 0x451;
        else if (c >= 0x80) code = '?';
        if (code < 0x80) {
            out += char(code);
        } else {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace gen_docs
