// WriteSource: the C++ source the resource compiler writes, the resources as read-only arrays and their sorted
// directory.
#include "Writer.h"

#include <cstdio>

namespace rescomp {

std::string WriteSource(const std::vector<Resource>& resources, const std::string& symbol) {
    std::string out =
        "// Resources written by rescomp; do not edit.\n"
        "#include \"platform/moduleformat.h\"\n\n"
        "namespace {\n\n";
    char buffer[64];
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        out += "// " + r.origin + "\n";
        if (!r.data.empty()) {
            snprintf(buffer, sizeof buffer, "alignas(4) const unsigned char kData%zu[] = {", i);
            out += buffer;
            for (size_t b = 0; b < r.data.size(); ++b) {
                out += b % 16 ? " " : "\n    ";
                snprintf(buffer, sizeof buffer, "0x%02X,", r.data[b]);
                out += buffer;
            }
            out += "\n};\n";
        }
        if (!r.name.empty()) {
            // Names are identifiers or texts; escape every byte that could
            // end or bend the literal.
            snprintf(buffer, sizeof buffer, "const char kName%zu[] = \"", i);
            out += buffer;
            for (unsigned char c : r.name) {
                if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '?') {
                    snprintf(buffer, sizeof buffer, "\\%03o", c);
                    out += buffer;
                } else {
                    out += char(c);
                }
            }
            out += "\";\n";
        }
    }
    if (!resources.empty()) {
        out += "\nconst TavrixResourceEntry kEntries[] = {\n";
        for (size_t i = 0; i < resources.size(); ++i) {
            const Resource& r = resources[i];
            std::string name = r.name.empty() ? "nullptr" : "kName" + std::to_string(i);
            std::string data = r.data.empty() ? "nullptr" : "kData" + std::to_string(i);
            snprintf(buffer, sizeof buffer, "    {%u, %u, ", unsigned(r.type), unsigned(r.id));
            out += buffer + name + ", " + std::to_string(r.data.size()) + ", " + data + "},\n";
        }
        out += "};\n";
    }
    out += "\n}  // namespace\n\n";
    out += "extern \"C\" TAVRIX_MODULE_EXPORT const TavrixResourceDirectory " + symbol +
           " = {kTavrixResourceMagic, " + std::to_string(resources.size()) + ", " +
           (resources.empty() ? "nullptr" : "kEntries") + "};\n";
    return out;
}

}  // namespace rescomp
