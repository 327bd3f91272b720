// dictbuild AFF DIC OUT: writes the dictionary file OUT from a hunspell word
// list, one group of forms per entry.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "HunspellAffixes.h"
#include "core/Error.h"
#include "search/DictionaryWriter.h"

namespace {

bool ReadAll(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: dictbuild AFF DIC OUT\n");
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
        DictionaryWriterStats written = WriteDictionary(argv[3], std::move(groups));
        printf("dictbuild: %u entries, %u groups, %u words, %u blocks, %u tables; %u forms left out\n",
               stats.entries, written.groups, written.words, written.blocks, written.tables, stats.leftOut);
    } catch (const AffixError& e) {
        fprintf(stderr, "dictbuild: %s: %s\n", argv[1], e.what());
        return 1;
    } catch (const Error& e) {
        char text[512];
        fprintf(stderr, "dictbuild: %s: error %d: %s\n", argv[3], int(e.Code()), Error::GetText(e, text, sizeof text));
        return 1;
    }
    return 0;
}
