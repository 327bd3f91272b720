// A readable listing of a module's resources, one line per resource, tables and dialogs on indented lines.
#include "Dump.h"

#include <cstdio>
#include <string>

#include "Encoding.h"
#include "core/ByteOrder.h"
#include "platform/dlgtemplate.h"

namespace rescomp {

namespace {

// Prints a resource directory as text, reading the entries without changing them. DumpDirectory()
// picks a form by type number: strings become quoted UTF-8, dialogs go through DumpDialog(), and
// the rest are shown as a size and hex rows. KeyText() begins each resource's heading, and
// script-supplied text passes through Quoted(), so a line break or control byte inside it cannot
// break the one-line layout.
std::string Quoted(const std::string& utf8) {
    std::string out = "\"";
    char buffer[8];
    // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would pass the c <
    // 0x20 test and be escaped.
    for (unsigned char c : utf8) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) AppendUtf8(out, c);
    return out;
}

// An ordinal is printed as #128 and a text in quotes, so the text "128" cannot be confused with
// the ordinal.
std::string NameText(const platform::TemplateName& n) {
    return n.isOrdinal ? "#" + std::to_string(n.ordinal) : Quoted(Utf8(n.text));
}

std::string KeyText(const TavrixResourceEntry& e) {
    std::string id = e.name ? std::string(e.name) : std::to_string(e.id);
    switch (e.type) {
        case 2: return "BITMAP " + id;
        case 4: return "MENU " + id;
        case 5: return "DIALOG " + id;
        case 6: return "STRING " + id;
        case 12: return "CURSOR " + id;
        case 14: return "ICON " + id;
        case 26: return "COMMANDMENU " + id;
        default: return std::to_string(e.type) + "/" + id;
    }
}

void HexLines(const unsigned char* data, size_t n, std::ostream& out) {
    char buffer[8];
    for (size_t row = 0; row < n; row += 16) {
        out << "   ";
        for (size_t i = row; i < n && i < row + 16; ++i) {
            snprintf(buffer, sizeof buffer, " %02X", data[i]);
            out << buffer;
        }
        out << '\n';
    }
}

void DumpDialog(const TavrixResourceEntry& e, std::ostream& out) {
    platform::DialogTemplate d;
    out << KeyText(e) << " (" << e.size << " bytes)";
    // The heading is already written, so a damaged dialog still gets its line, and no field of d
    // is read.
    if (!platform::ParseDialogTemplate(e.data, e.size, d)) {
        out << " damaged\n";
        return;
    }
    char buffer[96];
    snprintf(buffer, sizeof buffer, " style 0x%08X at %d,%d size %dx%d, %zu controls", unsigned(d.style), d.x, d.y,
             d.cx, d.cy, d.items.size());
    out << ' ' << Quoted(Utf8(d.caption)) << buffer << '\n';
    for (const auto& item : d.items) {
        snprintf(buffer, sizeof buffer, " style 0x%08X at %d,%d size %dx%d", unsigned(item.style), item.x, item.y,
                 item.cx, item.cy);
        out << "    CONTROL " << NameText(item.title) << ' ' << item.id << ' ' << NameText(item.windowClass) << buffer
            << '\n';
    }
}

}  // namespace

void DumpDirectory(const TavrixResourceDirectory& directory, std::ostream& out) {
    for (uint32_t i = 0; i < directory.count; ++i) {
        const TavrixResourceEntry& e = directory.entries[i];
        if (e.type == 6) {
            std::string text(reinterpret_cast<const char*>(e.data), e.size);
            // Takes off one closing zero, the one StringTable() adds; other zeros stay and show as
            // \x00.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            out << KeyText(e) << ' ' << Quoted(Cp1251ToUtf8(text)) << '\n';
        } else if (e.type == 5) {
            DumpDialog(e, out);
        } else {
            out << KeyText(e) << " (" << e.size << " bytes)";
            if (e.size == 4)
                out << " = " << byte_order::Get32(e.data);
            out << '\n';
            // Up to 512 bytes are shown whole. A resource of 513 bytes shows its first 32, two
            // rows, and then the dots.
            HexLines(e.data, e.size <= 512 ? e.size : 32, out);
            if (e.size > 512) out << "    ...\n";
        }
    }
}

}  // namespace rescomp
