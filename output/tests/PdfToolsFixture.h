// Running the outside PDF tools (Ghostscript, groff, qpdf, poppler) in a test
// folder, and the words of a file as the reader and as pdftotext see them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "output/PdfText.h"
#include "testsupport/TestFolder.h"

namespace pdf_test {

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in the folder; true when it succeeded.
inline bool RunTool(const TestFolder& folder, const std::string& command) {
    const std::string line = "cd '" + folder.HostPath("").string() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

struct ReadResult {
    int result = -1;
    std::vector<std::string> words;
    std::vector<int32_t> numbers;
};

inline void Collect(char* word, int32_t number, int, uint32_t, void* user) {
    auto* out = static_cast<ReadResult*>(user);
    out->words.emplace_back(word);
    out->numbers.push_back(number);
}

inline ReadResult ReadWords(const TestFolder& folder, const std::string& name) {
    ReadResult out;
    out.result = ReadPdfText(folder.SystemPath(name).c_str(), &Collect, &out);
    return out;
}

// pdftotext's words split at every byte outside [A-Za-z0-9/-], upper-cased;
// options such as "-raw" go to pdftotext.
inline std::vector<std::string> PopplerWords(const TestFolder& folder, const std::string& name,
                                             const std::string& options = "") {
    std::vector<std::string> words;
    if (!RunTool(folder, "pdftotext -q " + options + " '" + name + "' '" + name + ".txt'")) return words;
    std::string word;
    for (char ch : folder.Read(name + ".txt") + " ") {
        const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                          ch == '-' || ch == '/';
        if (keep) {
            word += (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

inline std::vector<std::string> Sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// data packed by zlib, as a "/FlateDecode" stream holds it.
inline std::string Flate(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

inline std::string StreamObject(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// Objects numbered from 1, a cross-reference table and a trailer.
struct PdfFile {
    std::vector<std::string> objects;
    std::string trailerExtra = "";

    std::string Bytes(size_t* xrefAt = nullptr) const {
        std::string out = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        if (xrefAt) *xrefAt = xref;
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (size_t o : offsets) {
            snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
            out += entry;
        }
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }
};

// One page showing contents (object 4).
inline PdfFile OnePage(const std::string& contentsObject) {
    return PdfFile{{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", contentsObject}, ""};
}

}  // namespace pdf_test
