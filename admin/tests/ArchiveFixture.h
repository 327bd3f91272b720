// Verbs of the archive tests: part files written into a temporary folder
// (a folder per "disk" where asked), readers whose prompts take their
// answers from a list, and a whole-member read.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "admin/Archive.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

namespace archive_test {

// A reader whose prompts are answered from a list: a path tries that file,
// an empty list cancels. Every prompt is noted with the name it showed.
class ScriptedArchive : public Archive {
public:
    using Archive::Archive;
    int AskNextPart(char* name) override {
        asked.push_back(name);
        if (answers.empty()) return 0;
        snprintf(name, 256, "%s", answers.front().c_str());
        answers.pop_front();
        return 1;
    }
    using Archive::NextPartName;
    std::deque<std::string> answers;
    std::vector<std::string> asked;
};

class ArchiveTest : public ::testing::Test {
protected:
    // Writes the parts under first, first's successors, in sub (a folder).
    std::string WriteParts(const std::vector<std::string>& parts, const std::string& first = "X.UP4",
                           const std::string& sub = "") {
        if (!sub.empty()) std::filesystem::create_directories(folder.HostPath(sub));
        const std::string prefix = sub.empty() ? "" : sub + "/";
        for (size_t i = 0; i < parts.size(); ++i) folder.Write(prefix + PartName(first, uint32_t(i)), parts[i]);
        return Path(prefix + first);
    }
    std::string Path(const std::string& name) const {
        std::string p = folder.SystemPath(name);
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }

    // The members of an archive: name -> data, in order.
    static std::vector<std::pair<std::string, std::string>> ReadAll(Archive& archive) {
        std::vector<std::pair<std::string, std::string>> out;
        char name[256];
        while (archive.NextEntry(name)) {
            std::string data;
            char chunk[7001];  // odd size: reads end inside blocks
            while (uint32_t n = archive.Read(chunk, sizeof chunk, MustFill::No)) data.append(chunk, n);
            out.emplace_back(name, data);
        }
        return out;
    }

    TestFolder folder;
};

}  // namespace archive_test
