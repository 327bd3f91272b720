// Makes the demo database: tavrix-demo [--out folder] [--count n] [--seed s]
// (defaults: the program folder, 2,000 acts, seed 1). Its help volume goes
// into the same folder; the program finds it in its own folder. With
// --corpus folder it writes the acts as a corpus of texts instead (NNNNNN.txt,
// index.tsv, queries.tsv, links.tsv), as the search tests and benchmarks read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/LangDll.h"
#include "demo/DemoDatabase.h"
#include "platform/modules.h"

int main(int argc, char** argv) {
    std::string folder, corpus;
    unsigned long count = 2000, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--out") && hasValue) {
            folder = argv[++i];
        } else if (!strcmp(argv[i], "--corpus") && hasValue) {
            corpus = argv[++i];
        } else if (!strcmp(argv[i], "--count") && hasValue) {
            count = strtoul(argv[++i], nullptr, 10);
        } else if (!strcmp(argv[i], "--seed") && hasValue) {
            seed = strtoul(argv[++i], nullptr, 10);
        } else {
            fprintf(stderr, "usage: %s [--out folder | --corpus folder] [--count documents] [--seed number]\n",
                    argv[0]);
            return 2;
        }
    }
    if (count == 0 || count > 1000000) {
        fprintf(stderr, "the count must be between 1 and 1000000\n");
        return 2;
    }
    if (!corpus.empty()) {
        if (demo::WriteCorpusFolder(corpus, uint32_t(count), uint32_t(seed))) return 0;
        fprintf(stderr, "the corpus was not written to %s\n", corpus.c_str());
        return 1;
    }
    if (folder.empty()) folder = platform::ProgramFolder();
    const auto started = std::chrono::steady_clock::now();
    try {
        BindLanguage(0);
        const demo::DemoSummary made = demo::MakeDemoDatabase(folder, uint32_t(count), uint32_t(seed));
        UnbindLanguage();
        printf("demo database %s/%s: %u documents, %u of them linked, start document %u; help %s: %u topics; "
               "%.1f s\n",
               folder.c_str(), demo::kVolumeName, made.documents, made.links, made.startDocument,
               demo::kHelpVolumeName, made.helpTopics,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    } catch (const Error& error) {
        char text[512];
        Error::GetText(error, text, sizeof text);
        fprintf(stderr, "the demo database was not made: %s\n", text);
        return 1;
    }
    return 0;
}
