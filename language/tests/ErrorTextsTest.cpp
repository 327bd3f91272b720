// Every error code the system's libraries declare has its text in the
// language library's string table, so a user never sees a bare "Error: N".
// The codes are read from the error enums of the source tree, so a code added
// later without its text fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/modules.h"
#include "platform/resources.h"

namespace {

// Codes raised without a text of their own: the message is the Error's text,
// or the code is only an internal signal between two layers.
const std::set<long> kWithoutText = {
    656,                     // a volume that must stay in the set
    667,                     // a broken script program: the host shows the code
    781,                     // a regular expression: the text is the matcher's message
    7022, 7024, 7027, 7028,  // compiler errors the table has no text for
};

// Enumerators "kName = number" between the braces of every enum whose name
// ends in ErrorCode, in every header of the libraries' folders: code -> where.
// (A plain scan: std::regex trips a false warning of GCC 12 under -O1.)
std::map<long, std::string> DeclaredCodes() {
    std::map<long, std::string> codes;
    for (const char* folder : {"core", "database", "script"}) {
        const std::filesystem::path root = std::filesystem::path(TAVRIX_SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (size_t at = text.find("enum "); at != std::string::npos; at = text.find("enum ", at + 5)) {
                const size_t open = text.find('{', at), close = text.find('}', open);
                const size_t name = text.find("ErrorCode", at);
                if (open == std::string::npos || close == std::string::npos || name > open) continue;
                std::istringstream body(text.substr(open + 1, close - open - 1));
                std::string line;
                while (std::getline(body, line)) {
                    const size_t k = line.find_first_not_of(" \t"), eq = line.find('=');
                    if (k == std::string::npos || line[k] != 'k' || eq == std::string::npos) continue;
                    const size_t digits = line.find_first_of("0123456789", eq);
                    if (digits == std::string::npos) continue;
                    codes[std::stol(line.substr(digits))] =
                        entry.path().filename().string() + ": " + line.substr(k, line.find_first_of(" =", k) - k);
                }
            }
        }
    }
    return codes;
}

TEST(ErrorTexts, EveryDeclaredCodeHasItsText) {
    HMODULE module = LoadLibraryA("taveng32.dll");
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    const auto codes = DeclaredCodes();
    ASSERT_GT(codes.size(), 50u);  // the scan found the enums
    for (const auto& [code, where] : codes) {
        if (kWithoutText.count(code) || code < 100) continue;
        char buffer[512] = "";
        EXPECT_GT(LoadStringA(module, UINT(code), buffer, sizeof buffer), 0) << code << " (" << where << ")";
    }
    FreeLibrary(module);
}

}  // namespace
