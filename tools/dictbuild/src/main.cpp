// dictbuild AFF DIC OUT: writes the dictionary file OUT from a hunspell word
// list, one group of forms per entry.
// dictbuild --opencorpora FOLDER OUT [AFF DIC]: writes it from the compiled
// OpenCorpora dictionary in FOLDER, one group of forms per word; the hunspell
// entries whose forms it does not know at all (names, abbreviations, rare
// words) are added as they are, so that spelling keeps them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "HunspellAffixes.h"
#include "OpenCorpora.h"
#include "core/Error.h"
#include "search/DictionaryWriter.h"

namespace {

bool ReadAll(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int Write(const char* out, std::vector<DictionaryGroup> groups, const char* what) {
    try {
        DictionaryWriterStats written = WriteDictionary(out, std::move(groups));
        printf("dictbuild: %s; %u groups, %u words, %u blocks, %u tables\n", what, written.groups, written.words,
               written.blocks, written.tables);
    } catch (const Error& e) {
        char text[512];
        fprintf(stderr, "dictbuild: %s: error %d: %s\n", out, int(e.Code()), Error::GetText(e, text, sizeof text));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 6) && strcmp(argv[1], "--opencorpora") == 0) {
        std::vector<DictionaryGroup> groups;
        char what[300];
        try {
            OpenCorpora source;
            source.Load(argv[2]);
            OpenCorporaStats stats;
            groups = source.Groups(stats);
            snprintf(what, sizeof what, "%u keys, %u words (%u left out by the list); %u forms left out", stats.keys,
                     stats.words, stats.skipped, stats.leftOut);
        } catch (const OpenCorporaError& e) {
            fprintf(stderr, "dictbuild: %s: %s\n", argv[2], e.what());
            return 1;
        }
        if (argc == 6) {
            std::string aff, dic;
            if (!ReadAll(argv[4], aff) || !ReadAll(argv[5], dic)) {
                fprintf(stderr, "dictbuild: cannot read %s\n", aff.empty() ? argv[4] : argv[5]);
                return 1;
            }
            try {
                HunspellAffixes affixes;
                affixes.LoadAffixes(aff);
                ExpandStats stats;
                const uint32_t added = AddGroupsOfUnknownWords(groups, affixes.Expand(dic, stats));
                snprintf(what + strlen(what), sizeof what - strlen(what), "; %u of %u hunspell entries added", added,
                         stats.entries);
            } catch (const AffixError& e) {
                fprintf(stderr, "dictbuild: %s: %s\n", argv[4], e.what());
                return 1;
            }
        }
        return Write(argv[3], std::move(groups), what);
    }
    if (argc != 4) {
        fprintf(stderr, "usage: dictbuild AFF DIC OUT\n       dictbuild --opencorpora FOLDER OUT [AFF DIC]\n");
        return 2;
    }
    std::string aff, dic;
    if (!ReadAll(argv[1], aff) || !ReadAll(argv[2], dic)) {
        fprintf(stderr, "dictbuild: cannot read %s\n", aff.empty() ? argv[1] : argv[2]);
        return 1;
    }
    try {
        HunspellAffixes affixes;
        affixes.LoadAffixes(aff);
        ExpandStats stats;
        auto groups = affixes.Expand(dic, stats);
        char what[200];
        snprintf(what, sizeof what, "%u entries; %u forms left out", stats.entries, stats.leftOut);
        return Write(argv[3], std::move(groups), what);
    } catch (const AffixError& e) {
        fprintf(stderr, "dictbuild: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
