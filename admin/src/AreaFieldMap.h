// The field map of the structure change: which attribute of a source area
// goes to which attribute of a target area, kept between runs in the text
// file "tavtotav.ini" of the program folder:
//
//   [ 5 7 ]        a section: source area 5, target area 7
//   10 20          attribute 10 of area 5 goes to 20 of area 7
//   // comment     ends the pairs of its section
//
// Lines end with CR LF when written; when read a line ends at LF and leading
// blanks, CR and LF are skipped. Tokens are separated by blanks or tabs, may
// be quoted, and read as a decimal number with an optional sign that ends at
// the first other character (a missing token is 0). A line is read in 100
// bytes and a token in 20: the characters beyond are dropped.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Attribute numbers of one side of a section.
class CodArray {
public:
    // Errors: 617 past 64 KB.
    void Add(uint32_t value);
    void RemoveAt(uint32_t i) { values.erase(values.begin() + i); }
    uint32_t Count() const { return uint32_t(values.size()); }
    uint32_t operator[](uint32_t i) const { return values[i]; }
    uint32_t& operator[](uint32_t i) { return values[i]; }
    bool operator==(const CodArray&) const = default;

private:
    std::vector<uint32_t> values;
};

// One section: position i of sources maps to position i of targets.
struct oArr {
    int32_t source = 0, target = 0;
    CodArray sources, targets;
    bool operator==(const oArr&) const = default;
};
using strArray = std::vector<oArr>;

// One line of the map text.
struct MapLine {
    enum Kind { kPair, kComment, kHeader } kind = kPair;
    std::string text;  // after the markers, at most 99 characters
};

// Reads the line at pos of data (n bytes), moving pos past it; false at the
// end with no text started.
bool ReadMapLine(const char* data, size_t n, size_t& pos, MapLine& line);
// Token i of a line's text as a number (0 when missing).
int64_t MapToken(const std::string& text, int i);
// Fills section from pos on; false when no header or pair was found.
bool ReadMapSection(const char* data, size_t n, size_t& pos, oArr& section);
// Appends the section's text (nothing for areas 0 and 0 or no pair).
void WriteMapSection(const oArr& section, std::string& out);

class AreaFieldMap {
public:
    // Loads name (resolved against the program folder), creating the file
    // when missing. Errors: the file's (671, 607, 651).
    AreaFieldMap(const char* name, int32_t sourceArea);
    // A map over text, bound to no file (Save writes nothing).
    AreaFieldMap(int32_t sourceArea, const std::string& text);
    // Saves nothing: a save that fails must be told, so callers Save.
    ~AreaFieldMap() = default;
    AreaFieldMap(const AreaFieldMap&) = delete;
    AreaFieldMap& operator=(const AreaFieldMap&) = delete;

    // Writes every section through a new file renamed over the old one.
    // Errors: the file's; the old file then stays as it was.
    void Save();
    // The file's text as Save writes it.
    std::string Text() const;

    // Makes current the section of the source area and target, appending
    // one when there is none.
    void SelectTarget(int32_t target);
    // On the current section: the target attribute of source, -1 unmapped.
    int32_t Lookup(uint32_t source) const;
    void Set(uint32_t source, uint32_t target);
    void Remove(uint32_t source);

    int32_t SourceArea() const { return sourceArea; }
    int32_t TargetArea() const { return targetArea; }
    const strArray& Sections() const { return sections; }

private:
    void Load(const std::string& text);
    oArr* Current();
    const oArr* Current() const;

    std::string path;        // resolved file name; empty: none
    int32_t sourceArea;
    int32_t targetArea = -1;
    strArray sections;
    int32_t current = -1;    // index of the current section
};
