// AreaFieldMap: the source-to-target attribute map of the structure change, read from and written back to
// "tavtotav.ini" one [source target] section at a time.
#include "AreaFieldMap.h"

#include <cinttypes>
#include <cstdio>

#include "core/Error.h"
#include "core/File.h"
#include "core/FileReplacing.h"
#include "core/Paths.h"
#include "core/Stream.h"

namespace {

// Both sizes count a terminator, so a line keeps 99 characters and a token 19.
constexpr size_t kLineRoom = 100, kTokenRoom = 20;

bool Blank(char c) { return c == ' ' || c == '\r' || c == '\n'; }
bool Separator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void CodArray::Add(uint32_t value) {
    // The limit is 65527 bytes, which leaves room for 16381 values of four bytes; adding one more
    // would make 65528 and throws.
    if ((values.size() + 1) * sizeof(uint32_t) > 0xFFF7) ThrowError(kErrArray64K);
    values.push_back(value);
}

// Reads the next line that is not blank and sorts it by its first characters. A single slash is
// dropped and the line read on as usual. False means the data ended before any text. pos stops on
// the line feed, which the next call skips as a blank.
bool ReadMapLine(const char* data, size_t n, size_t& pos, MapLine& line) {
    line = MapLine{};
    while (pos < n && Blank(data[pos])) ++pos;
    if (pos < n && data[pos] == '/') {
        ++pos;
        if (pos < n && data[pos] == '/') {
            line.kind = MapLine::kComment;
            ++pos;
        }
    }
    if (line.kind != MapLine::kComment && pos < n && data[pos] == '[') {
        line.kind = MapLine::kHeader;
        ++pos;
    }
    if (pos >= n) return false;
    // A hand-edited line longer than the reader's buffer is cut there.
    for (; pos < n && data[pos] != '\n'; ++pos)
        if (line.text.size() < kLineRoom - 1) line.text += data[pos];
    return true;
}

// Returns the number in token i, counted from 0, or 0 when there is no such token. Parsing stops
// at the first character that is not a digit, so "5]" from a header gives 5 and a trailing
// carriage return does no harm.
int64_t MapToken(const std::string& text, int i) {
    size_t p = 0;
    std::string token;
    for (int k = 0; k <= i; ++k) {
        token.clear();
        while (p < text.size() && Separator(text[p])) ++p;
        if (p >= text.size()) return 0;
        const bool quoted = text[p] == '"';
        if (quoted) ++p;
        for (; p < text.size(); ++p) {
            if (quoted ? text[p] == '"' : Separator(text[p])) break;
            if (token.size() < kTokenRoom - 1) token += text[p];
        }
        // The closing quote is stepped over; otherwise the next token would take it for its
        // opening quote.
        if (quoted && p < text.size()) ++p;
    }
    size_t q = 0;
    const bool negative = q < token.size() && token[q] == '-';
    if (q < token.size() && (token[q] == '-' || token[q] == '+')) ++q;
    // A token holds at most 19 characters, so the sum cannot overflow 64 unsigned bits. The sign
    // is applied in unsigned arithmetic, where wrapping is defined.
    uint64_t value = 0;
    for (; q < token.size() && token[q] >= '0' && token[q] <= '9'; ++q) value = value * 10 + uint64_t(token[q] - '0');
    return int64_t(negative ? uint64_t(0) - value : value);
}

// Skips ahead to a header, then collects pairs until a line of another kind. False means no header
// was left, and section is then untouched.
bool ReadMapSection(const char* data, size_t n, size_t& pos, oArr& section) {
    MapLine line;
    bool header = false;
    while (ReadMapLine(data, n, pos, line))
        if (line.kind == MapLine::kHeader) {
            header = true;
            break;
        }
    if (!header) return false;
    section.source = int32_t(MapToken(line.text, 0));
    section.target = int32_t(MapToken(line.text, 1));
    // The start of each line is remembered because its kind is known only after it has been read;
    // stepping back lets the next call see the header again.
    for (size_t start = pos; ReadMapLine(data, n, pos, line); start = pos) {
        if (line.kind != MapLine::kPair) {
            pos = start;  // the next section begins here
            break;
        }
        section.sources.Add(uint32_t(MapToken(line.text, 0)));
        section.targets.Add(uint32_t(MapToken(line.text, 1)));
    }
    return true;
}

void WriteMapSection(const oArr& section, std::string& out) {
    // Sections without pairs are dropped, so one that was selected but never filled does not reach
    // the file.
    if ((section.source == 0 && section.target == 0) || section.sources.Count() == 0) return;
    char line[64];
    snprintf(line, sizeof line, "[ %d %d ]\r\n", int(section.source), int(section.target));
    out += line;
    for (uint32_t i = 0; i < section.sources.Count(); ++i) {
        snprintf(line, sizeof line, "%" PRIu32 " %" PRIu32 "\r\n", section.sources[i], section.targets[i]);
        out += line;
    }
}

AreaFieldMap::AreaFieldMap(const char* name, int32_t source) : sourceArea(source) {
    char resolved[256];
    MakeProgramPath(name, resolved, sizeof resolved);
    path = resolved;
    File file;
    file.Create(resolved, 0);
    std::string text(file.Size(), '\0');
    if (!text.empty()) file.Read(text.data(), uint32_t(text.size()));
    file.Close();
    Load(text);
}

AreaFieldMap::AreaFieldMap(int32_t source, const std::string& text) : sourceArea(source) { Load(text); }

// A section is appended before each read, so the failed read at the end leaves an empty one
// behind, which WriteMapSection leaves out.
void AreaFieldMap::Load(const std::string& text) {
    size_t pos = 0;
    for (;;) {
        sections.emplace_back();
        if (!ReadMapSection(text.data(), text.size(), pos, sections.back())) break;
    }
}

std::string AreaFieldMap::Text() const {
    std::string out;
    for (const oArr& section : sections) WriteMapSection(section, out);
    return out;
}

void AreaFieldMap::Save() {
    // A map built from text alone has no path, so there is nothing to write to.
    if (path.empty()) return;
    std::string text = Text();
    WriteFileReplacing(
        path.c_str(),
        [](Stream& file, void* data) {
            // The lambda captures nothing, so the text reaches it through the data pointer.
            const auto& t = *static_cast<const std::string*>(data);
            if (!t.empty()) file.Write(t.data(), uint32_t(t.size()));
        },
        &text);
}

// The selection is kept as an index, which stays right when sections grows. The pointer returned
// here should not be held across SelectTarget, which may add a section.
oArr* AreaFieldMap::Current() { return current < 0 ? nullptr : &sections[size_t(current)]; }
const oArr* AreaFieldMap::Current() const { return current < 0 ? nullptr : &sections[size_t(current)]; }

// Selects the first section for this pair of areas, or adds an empty one. The early return also
// asks for a current section, because targetArea alone does not show that one was selected.
void AreaFieldMap::SelectTarget(int32_t target) {
    if (target == targetArea && current >= 0) return;
    targetArea = target;
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].source == sourceArea && sections[i].target == target) {
            current = int32_t(i);
            return;
        }
    sections.push_back(oArr{sourceArea, target, {}, {}});
    current = int32_t(sections.size() - 1);
}

// The first matching pair counts. The result is -1 both for an unmapped source and when no section
// is selected.
int32_t AreaFieldMap::Lookup(uint32_t source) const {
    const oArr* s = Current();
    if (!s) return -1;
    for (uint32_t i = 0; i < s->sources.Count(); ++i)
        if (s->sources[i] == source) return int32_t(s->targets[i]);
    return -1;
}

// Replaces the target of a source already listed, so Set does not add a second pair for it. New
// values go to both arrays together, as equal indexes make up a pair.
void AreaFieldMap::Set(uint32_t source, uint32_t target) {
    oArr* s = Current();
    if (!s) return;
    for (uint32_t i = 0; i < s->sources.Count(); ++i)
        if (s->sources[i] == source) {
            s->targets[i] = target;
            return;
        }
    s->sources.Add(source);
    s->targets.Add(target);
}

void AreaFieldMap::Remove(uint32_t source) {
    oArr* s = Current();
    if (!s) return;
    for (uint32_t i = 0; i < s->sources.Count(); ++i)
        if (s->sources[i] == source) {
            // Both arrays lose the same index, or the pairs behind it would shift against each
            // other.
            s->sources.RemoveAt(i);
            s->targets.RemoveAt(i);
            return;
        }
}
