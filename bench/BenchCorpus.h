// The corpus folder of the context and linking benchmarks: the one that
// TAVRIX_CORPUS names; else one the outside corpus generator writes
// (TAVRIX_GEN_CORPUS, else the path the build knows) when it is there; else
// one the demo maker's library writes, so that a fresh clone runs them too.
// Written folders go to the temporary folder and later runs reuse them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/DemoDatabase.h"

namespace bench_docs {

// name: the cache folder's stem; stamp: a file a complete folder holds;
// generatorDefault: the generator's path as the build knows it. Empty when
// no folder could be had.
inline std::string CorpusFolder(const std::string& name, uint32_t count, const char* stamp,
                                const char* generatorDefault) {
    namespace fs = std::filesystem;
    if (const char* folder = std::getenv("TAVRIX_CORPUS")) return folder;
    const char* tool = std::getenv("TAVRIX_GEN_CORPUS");
    const std::string generator = tool ? tool : generatorDefault;
    const std::string size = std::to_string(count);
    if (fs::exists(generator)) {
        const fs::path folder = fs::temp_directory_path() / (name + "-" + size);
        if (fs::exists(folder / stamp)) return folder.string();
        // The paths go to the shell in single quotes: one holding a quote
        // itself is refused rather than let it change the command.
        if (generator.find('\'') != std::string::npos || folder.string().find('\'') != std::string::npos) return {};
        fs::remove_all(folder);
        const std::string command =
            "'" + generator + "' --out '" + folder.string() + "' --count " + size + " --seed 1 --jobs 4 --quiet";
        printf("generating the corpus: %s\n", command.c_str());
        return std::system(command.c_str()) == 0 ? folder.string() : std::string();
    }
    const fs::path folder = fs::temp_directory_path() / (name + "-demo-" + size);
    if (fs::exists(folder / stamp)) return folder.string();
    fs::remove_all(folder);
    printf("no corpus generator: the demo maker's acts go to %s\n", folder.string().c_str());
    return demo::WriteCorpusFolder(folder.string(), count, 1) ? folder.string() : std::string();
}

}  // namespace bench_docs
