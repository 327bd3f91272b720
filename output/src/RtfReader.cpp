// The lower half of the RTF reader: tokens, groups, destinations, the
// collection buffer, character and paragraph properties, and the colour,
// style and font tables. What reaches the body goes to RtfReaderDoc.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/volume/LanguageBlock.h"
#include "RtfControlWords.h"
#include "output/RtfReader.h"
#include "platform/locale.h"
#include "RtfReaderInternal.h"

namespace rtf_reader {

constexpr uint16_t kCharTableType = 51, kCharTableId = 2;
constexpr uint32_t kMaxHeadings = 10;
// Longer names are cut to these lengths before they are compared; "MS LineDraw;" has 12 characters
// and fits.
constexpr uint32_t kMaxStyleName = 256, kMaxFontName = 18;
constexpr uint32_t kMaxColors = 0x4000;


// Plain ASCII ranges, independent of the locale: a Cyrillic byte right after a control word ends
// its name instead of joining it.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Windows-1251 names of the heading styles.
const char* const kHeadingNames[] = {"Heading", "heading", "\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA",
                                     "\xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA"};

// Turns a word number known at compile time into a plain function, so that the action table can
// hold one pointer per word while the work stays in Handle's switch.
template <int W>
void Word(RTFiterator& reader, int32_t parameter, int hasParameter) {
    reader.Handle(W, parameter, hasParameter);
}

// Builds the handler array at compile time, with the function for word N at index N. FillActions
// relies on that match.
template <size_t... N>
constexpr std::array<RtfWordHandler, sizeof...(N)> MakeHandlers(std::index_sequence<N...>) {
    return {&Word<int(N)>...};
}

void FillActions() {
    static bool filled = false;
    // Both the reader's constructor and RegisterRtfReader come here; the first call fills the
    // shared table and later ones return at once.
    if (filled) return;
    static constexpr auto kHandlers = MakeHandlers(std::make_index_sequence<RtfControlWords::kCount>());
    RtfReaderAction* actions = RtfReaderActions();
    for (int n = 0; n < RtfControlWords::kCount; ++n)
        if (actions[n].kind == RtfActionKind::kHandler) actions[n].handler = kHandlers[size_t(n)];
    // The shared handlers: one routine for both words.
    actions[RtfControlWords::Find("endash")].handler = kHandlers[size_t(RtfControlWords::Find("emdash"))];
    // "\ql" therefore does more than align left: like "\pard" it also clears the style, the indent
    // and the capitals.
    actions[kRtfQl].handler = kHandlers[kRtfPard];
    actions[kRtfBrdrw].handler = kHandlers[kRtfBrdrs];
    // The words that skip their group share the handler of word 30, which sets the skip
    // destination.
    for (int n = 0; n < RtfControlWords::kCount; ++n)
        if (actions[n].kind == RtfActionKind::kSkipGroup) actions[n].handler = kHandlers[30];  // "info"
    filled = true;
}

}  // namespace rtf_reader
using namespace rtf_reader;

void rtf_reader::BadRtf() { ThrowError(kErrBadRtf); }

// Takes both letter cases and gives -1 for anything else, which callers must test before they
// shift the value.
int rtf_reader::HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

RTFiterator::RTFiterator(Stream& input, Doc& target, const RtfProgress* progressTo, RtfReadMode readMode)
    : TextIterator(input, kMargin), doc(target), progress(progressTo), mode(readMode),
      collected(new uint8_t[kCollectSize]) {
    // The action table must be ready before the first control word is looked up.
    FillActions();
    // Without the language library the line-drawing bytes stay as they are.
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(kCharTableId, MAKEINTRESOURCEA(kCharTableType), &size);
        // MapPseudo indexes the table with any byte value, so a resource of fewer than 256 bytes
        // is not used.
        if (size >= 256) charTable = static_cast<const uint8_t*>(LockResource(data));
    } catch (const Error&) {
        charTable = nullptr;
    }
    // Without a database no language is fetched here, and AddChar changes case only when there is
    // one.
    if (DataBase* database = doc.Database()) language = database->GetLanguageInfo();
}

RTFiterator::~RTFiterator() = default;

void RTFiterator::Progress(uint32_t sourceOffset) {
    if (progress) progress->Tell(sourceOffset);
}

int RTFiterator::ReadStep() {
    collectedThisStep = false;
    for (;;) {
        // Refills early, while fewer than kMargin bytes are left, so that a token's bytes are
        // normally at hand. ScanToken and ControlWord still refill for themselves when a token
        // runs to the end of the data.
        if (Available() < kMargin && !Exhausted()) {
            if (collectedThisStep) FlushBuffer();
            Refill();
        }
        if (count >= kCollectSize) FlushBuffer();
        const int result = ScanToken();
        if (result == 1) {
            count = 0;  // a NUL byte: what came since the last flush is dropped
            return 0;
        }
        // ScanToken answers 2 at the end of the input or after the outermost group. Bytes may
        // still be waiting in the buffer, which is why ReadRtf flushes once more.
        if (result == 2) return collectedThisStep;
    }
}

// The collected bytes belong to the destination, style and attributes in force when they arrived.
// Code that changes one of these flushes first, or the text would be filed under the new state.
void RTFiterator::FlushBuffer() {
    if (!count) return;
    Flush(collected.get(), count);
    count = 0;
}

void RTFiterator::Flush(const uint8_t* bytes, uint32_t length) {
    switch (destination) {
    case kDestBody: BodyText(bytes, length); break;
    case kDestMarker:
    case kDestPicture:
    case kDestStyleName:
    case kDestFontName: collecting.append(reinterpret_cast<const char*>(bytes), length); break;
    case kDestFootnote: footnote.append(reinterpret_cast<const char*>(bytes), length); break;
    // Text in the other destinations, such as skipped groups or the colour table's semicolons, is
    // dropped here.
    default: break;
    }
}

void RTFiterator::CollectByte(uint8_t c) {
    if (count >= kCollectSize) FlushBuffer();
    collected[count++] = c;
    collectedThisStep = true;
}

void RTFiterator::AddChar(uint8_t c) {
    // Picture data goes in unfiltered, ahead of the indent, case and footnote rules meant for
    // text.
    if (destination == kDestPicture) {
        CollectByte(c);
        return;
    }
    // Control bytes other than tab and line end would break a paragraph's
    // marked runs.
    if (c < 32 && c != '\t' && c != '\n') return;
    // Puts one blank between a note's number and its text: "1" and "Text" give "1 Text". When the
    // text brings its own blank, tab or line end, none is added.
    if (noteGap && destination == kDestFootnote) {
        noteGap = false;
        if (c != ' ' && c != '\t' && c != '\n') CollectByte(' ');
    }
    // The first-line indent becomes blanks just before the first body character. indentInserted
    // keeps them from being repeated, and a line end alone does not bring them out.
    if (destination == kDestBody && indentBlanks && !indentInserted && c != '\n') {
        indentInserted = true;
        for (uint32_t i = 0; i < indentBlanks; ++i) CollectByte(' ');
    }
    if (caps && language) {
        char upper = char(c);
        language->ToUpper(&upper, 1);
        c = uint8_t(upper);
    }
    CollectByte(c);
}

uint8_t RTFiterator::MapPseudo(uint8_t c) const { return pseudo && charTable ? charTable[c] : c; }

int RTFiterator::HexDigit(int c) const { return HexValue(c); }

// Reads one token. 0 means go on, 1 a NUL byte, 2 the end.
int RTFiterator::ScanToken() {
    if (ended) return 2;
    if (readIndex >= dataEnd) {
        Refill();
        if (readIndex >= dataEnd) return 2;
    }
    const bool afterUnicode = unicodeRead;
    unicodeRead = false;
    const uint8_t c = buffer[readIndex++];
    switch (c) {
    case 0: return 1;
    case '\r':
    case '\n': unicodeRead = afterUnicode; return 0;
    case '{': {
        // Saves the whole group state; PopGroup puts it back at the matching brace.
        stack.Push(static_cast<const rtfState&>(*this));
        if (destination == kDestPicture) destination = kDestSkip;  // nested groups of a picture
        return 0;
    }
    case '}':
        PopGroup();
        return ended ? 2 : 0;
    case '#':
        if (destination == kDestMarker) {
            // A further "#" ends one marker and begins the next, so a hidden group can hold
            // several. The text is swapped out first, which leaves collecting empty for the next
            // marker.
            FlushBuffer();
            std::string marker;
            marker.swap(collecting);
            Marker(marker);
            if (skipGroup) destination = kDestSkip;
            skipGroup = false;
        } else if (destination == kDestHidden) {
            // The first "#" in hidden text switches to collecting a marker. The sign itself is not
            // part of the marker's text.
            SetDestination(kDestMarker);
        } else {
            AddChar('#');
        }
        return 0;
    case '\\': break;
    default: AddChar(c); return 0;
    }

    // A backslash.
    if (readIndex >= dataEnd) Refill();
    // 0 stands for the end of the input and matches none of the cases below.
    const int next = readIndex < dataEnd ? buffer[readIndex] : 0;
    if (next == '\'') {
        ++readIndex;
        // Both hex digits must be in the buffer, since they are looked at together.
        if (dataEnd - readIndex < 2) Refill();
        const int high = readIndex < dataEnd ? HexDigit(buffer[readIndex]) : -1;
        const int low = readIndex + 1 < dataEnd ? HexDigit(buffer[readIndex + 1]) : -1;
        if (high < 0 || low < 0) BadRtf();
        readIndex += 2;
        const uint8_t b = uint8_t(high << 4 | low);
        if (afterUnicode || b < 32) return 0;
        AddChar(MapPseudo(b));
        return 0;
    }
    if (next == '*') {
        ++readIndex;
        // Sets only the destination. The words that follow in the group are still run, and one
        // that sets a destination of its own takes the group out of skipping.
        SetDestination(kDestSkip);
        return 0;
    }
    if (next == '\\' || next == '{' || next == '}') {
        ++readIndex;
        AddChar(uint8_t(next));
        return 0;
    }
    if (next == '~') {
        ++readIndex;
        AddChar(' ');
        return 0;
    }
    ControlWord();
    return 0;
}

void RTFiterator::ControlWord() {
    auto peek = [this]() -> int {
        if (readIndex >= dataEnd) Refill();
        return readIndex < dataEnd ? buffer[readIndex] : 0;
    };
    char name[kMaxWord + 1];
    uint32_t length = 0;
    bool tooLong = false;
    for (int c = peek(); IsLetter(c); c = peek()) {
        // An overlong name is read to its end and its parameter with it, then ignored as a whole,
        // so that no part of it ends up as text.
        if (length < kMaxWord) name[length++] = char(c);
        else tooLong = true;
        ++readIndex;
    }
    name[length] = 0;
    bool negative = false;
    // The optional hyphen "\-" also ends up here: its sign is consumed, the name is empty, and
    // nothing comes out.
    if (peek() == '-') {
        negative = true;
        ++readIndex;
    }
    int hasParameter = 0;
    int64_t value = 0;
    for (int c = peek(); IsDigit(c); c = peek()) {
        hasParameter = 1;
        // The last step starts from at most 2147483647 and so gives at most 21474836479, which an
        // int64_t holds easily. Further digits are read but not added.
        if (value <= INT32_MAX) value = value * 10 + (c - '0');  // clamped below
        ++readIndex;
    }
    // A word without a number acts as if it had 1, so "\b" switches bold on and "\b0" switches it
    // off.
    if (!hasParameter) value = 1;
    if (negative) value = -value;
    const int32_t parameter = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    // One blank belongs to the control word as its end; a second one is text.
    if (peek() == ' ') ++readIndex;
    if (tooLong || !length) return;
    // An automatic footnote mark stands for the note's number: in the body
    // it is kept as that number, and the note's text starts with it, the
    // number of the mark just met (or the next one when the body had none).
    if (std::strcmp(name, "chftn") == 0) {
        if (destination == kDestBody) {
            for (const char c : std::to_string(++footnoteMarks)) AddChar(uint8_t(c));
        } else if (destination == kDestFootnote) {
            // After a first mark in the body footnoteMarks is 1 and noteNumber 0, so the note gets
            // 1. If another note follows with no new mark, 1 is not above 1, and the count moves
            // on to 2.
            noteNumber = footnoteMarks > noteNumber ? footnoteMarks : ++footnoteMarks;
            for (const char c : std::to_string(noteNumber)) AddChar(uint8_t(c));
            noteGap = true;
        }
        return;
    }
    const int number = RtfControlWords::Find(name);
    // Unknown words have no effect. In shape text and text boxes the known ones are ignored too,
    // though braces still restore the state there.
    if (number < 0 || destination == kDestShapeText || destination == kDestTextBox) return;
    const RtfReaderAction& action = RtfReaderActions()[number];
    switch (action.kind) {
    case RtfActionKind::kLiteral: AddChar(uint8_t(action.literal)); return;
    case RtfActionKind::kIgnored: return;
    case RtfActionKind::kHandler:
    case RtfActionKind::kSkipGroup: break;
    }
    if (!action.handler) return;
    try {
        action.handler(*this, parameter, hasParameter);
    } catch (const Error& e) {
        // Lack of memory and bad RTF pass through with their own codes; other program errors from
        // a handler are reported as bad RTF.
        if (e.code == kErrNoMemory || e.code == kErrBadRtf) throw;
        BadRtf();
    }
}

void RTFiterator::PopGroup() {
    // A closing brace with no open group makes the input invalid.
    if (!stack.Count()) BadRtf();
    // Copied before the pop, because the saved state is needed until the last step below.
    const rtfState saved = stack.Top();
    stack.Pop();
    offset = saved.offset;
    pseudo = saved.pseudo;
    caps = saved.caps;
    fieldOuter = saved.fieldOuter;
    // The restoring flag keeps these old attributes from being recorded as the definition of a
    // style. This call also flushes the text while the inner destination still holds.
    SetAttributes(saved, true);
    if (destination == kDestBody) SetStyle(saved.style);
    else style = saved.style;
    SetParagraphFormat(saved.format);
    // Last, because leaving the inner destination may run a marker, build a picture or put back
    // the paragraph state saved by a footnote.
    SetDestination(saved.destination);
    if (!stack.Count()) ended = true;  // nothing after the outermost group is read
}

SimpleFontAttr RTFiterator::RunAttributes(const SimpleFontAttr& attributes) const {
    // Leaves what the run adds to its paragraph style. With bold as 1 and italic as 2, a run with
    // flags 3 in a bold style keeps 2, and a colour equal to the style's becomes 0.
    SimpleFontAttr run = attributes;
    for (const auto& [number, base] : styleAttributes) {
        if (number != style) continue;
        run.flags = uint8_t(run.flags & ~base.flags);
        if (run.color == base.color) run.color = 0;
    }
    return run;
}

void RTFiterator::SetAttributes(const SimpleFontAttr& next, bool restoring) {
    FlushBuffer();
    // Inside the style sheet the attributes also define the entry being read, which RunAttributes
    // later subtracts. A repeated change updates the entry, so a style number occurs once, and
    // past 256 styles no new ones are recorded.
    if (!restoring && (destination == kDestStyleSheet || destination == kDestStyleName)) {
        auto entry = std::find_if(styleAttributes.begin(), styleAttributes.end(),
                                  [this](const auto& e) { return e.first == styleDefined; });
        if (entry != styleAttributes.end()) entry->second = next;
        else if (styleAttributes.size() < 256) styleAttributes.emplace_back(styleDefined, next);
    }
    // Unchanged attributes must not split the run. Otherwise the old run is closed before the
    // fields change, since CloseRun reads them, and the new one opens after.
    if (next.Same(*this)) return;
    CloseRun();
    flags = next.flags;
    color = next.color;
    OpenRun();
}

void RTFiterator::CloseRun() {
    if (!sink) return;
    const uint32_t at = sink->Size();
    const SimpleFontAttr run = RunAttributes(*this);
    // Runs of no length or with nothing beyond their style are not kept. The offsets are sizes of
    // the sink, so waiting text has to be flushed before a run is closed.
    if (runStart >= 0 && uint32_t(runStart) < at && !run.Empty()) runs.push_back({run, uint32_t(runStart), at});
    runStart = -1;
}

// A start of -1 means that no run is open: either there is no sink yet or the style already covers
// the attributes.
void RTFiterator::OpenRun() { runStart = RunAttributes(*this).Empty() || !sink ? -1 : int64_t(sink->Size()); }

void RTFiterator::SetStyle(int32_t number) {
    FlushBuffer();
    if (number == style) return;
    // The run is split even though its attributes stay, because RunAttributes depends on the
    // style.
    CloseRun();
    style = number;
    OpenRun();
}

void RTFiterator::SetParagraphFormat(uint16_t word) {
    FlushBuffer();
    format = word;
}

void RTFiterator::SetDestination(uint8_t kind) {
    if (kind == destination) return;
    // The order matters: waiting bytes go to the old destination, its end is then handled, and
    // only afterwards is collecting cleared for the new one. Setting the destination already in
    // force does nothing.
    FlushBuffer();
    const uint8_t leaving = destination;
    destination = kind;
    FinishDestination(leaving, kind);
    if (kind == kDestMarker || kind == kDestPicture || kind == kDestStyleName || kind == kDestFontName)
        collecting.clear();
}

void RTFiterator::FinishDestination(uint8_t leaving, uint8_t entering) {
    switch (leaving) {
    case kDestMarker: {
        std::string marker;
        marker.swap(collecting);
        Marker(marker);
        skipGroup = false;
        break;
    }
    case kDestPicture:
        BuildPicture();
        collecting.clear();
        break;
    case kDestStyleName: {
        const std::string name = collecting.substr(0, kMaxStyleName);
        collecting.clear();
        // The number is taken and reset first, so that a following entry without "\s" counts as
        // style 0.
        const int32_t defined = styleDefined;
        styleDefined = 0;
        if (headings.size() >= kMaxHeadings) break;
        // Compares only the beginning of the name, so "Heading 1" counts as a heading. Once the
        // list holds kMaxHeadings numbers, further headings are not recorded.
        for (const char* heading : kHeadingNames)
            if (name.compare(0, std::strlen(heading), heading) == 0) {
                headings.push_back(defined);
                break;
            }
        break;
    }
    case kDestFontName: {
        std::string name = collecting.substr(0, kMaxFontName);
        collecting.clear();
        if (const size_t semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
        // The name is cut at its semicolon before this exact comparison. This is the face
        // RtfOutput writes as font 7, and its number later switches the character mapping on.
        if (name == "MS LineDraw") pseudoFont = fontDefined;
        break;
    }
    case kDestFootnote:
        // Each note ends its line, so that the next starts apart.
        noteGap = false;
        if (!footnote.empty() && footnote.back() != '\n') footnote += '\n';
        // Puts back the indent and format of the paragraph that holds the mark, as saved when the
        // footnote began.
        indentBlanks = savedIndent;
        indentInserted = savedInserted;
        format = savedFormat;
        break;
    case kDestShape:
        if (entering == kDestShapeInst) shapePictureTaken = false;
        break;
    default: break;
    }
}

void RTFiterator::ColorComponent(int which, int32_t value) {
    if (destination != kDestColorTable) return;
    // The first component met also creates entry 0, so defined colours start at 1, in step with
    // the numbers "\cf" uses.
    if (colors.empty()) {
        colors.emplace_back();  // the automatic colour
        colorDefined = 1;
    }
    if (colorDefined >= kMaxColors) return;
    if (colors.size() <= colorDefined) colors.resize(colorDefined + 1);
    const uint8_t v = uint8_t(std::clamp(value, 0, 255));
    Rgb& rgb = colors[colorDefined];
    if (which == 0) rgb.red = v;
    else if (which == 1) rgb.green = v;
    else {
        rgb.blue = v;
        // Blue completes an entry, and the semicolons are not looked at. "\red0\green0\blue255"
        // fills entry 1 and moves on to 2, so the components must come in this order.
        ++colorDefined;
    }
}

void RTFiterator::Handle(int word, int32_t p, int hasParameter) {
    auto align = [this](uint16_t alignment) {
        // The low two bits hold the alignment: 0 left, 1 right, 2 centred, 3 justified. The other
        // format bits are kept, and outside the body the word has no effect.
        if (destination == kDestBody) SetParagraphFormat(uint16_t((format & ~3u) | alignment));
    };
    auto attribute = [this](uint8_t bit, bool on) {
        SimpleFontAttr next = *this;
        next.flags = uint8_t(on ? next.flags | bit : next.flags & ~bit);
        SetAttributes(next);
    };
    switch (word) {
    case kRtfRtf:
        if (p != 1) BadRtf();
        break;
    case kRtfTab:
        for (int i = 0; i < 5; ++i) AddChar(' ');
        break;
    case 3:  // emdash, endash
        AddChar('-');
        break;
    case kRtfPar: ParagraphBreak(); break;
    case kRtfPard:  // and ql
        align(0);
        if (destination == kDestBody) SetStyle(0);
        indentBlanks = 0;
        caps = 0;
        break;
    case kRtfQr: align(1); break;
    case kRtfQc: align(2); break;
    case kRtfQj: align(3); break;
    case kRtfPlain: {
        // "\plain" also leads back to the body, except in a skipped group or a footnote.
        if (destination != kDestSkip && destination != kDestFootnote) SetDestination(kDestBody);
        SetParagraphFormat(0);
        if (destination == kDestBody) SetStyle(0);
        SetAttributes(SimpleFontAttr{});
        // Clears the attributes saved for the enclosing groups as well, so that their closing
        // braces do not bring the old ones back.
        for (uint32_t i = 0; i < stack.Count(); ++i) stack[i].flags = 0, stack[i].color = 0;
        break;
    }
    case kRtfFonttbl: SetDestination(kDestFontTable); break;
    case kRtfF:
        // In the font table "\f" names the font being defined; elsewhere it selects one, and all
        // that is kept of the choice is whether it is the line-draw font.
        if (destination == kDestFontTable || destination == kDestFontName) {
            fontDefined = p;
            SetDestination(kDestFontName);
        } else {
            FlushBuffer();
            pseudo = p == pseudoFont;
        }
        break;
    case kRtfB: attribute(1, p != 0); break;
    case kRtfI: attribute(2, p != 0); break;
    case kRtfUl: attribute(4, p != 0); break;
    case kRtfStrike: attribute(8, p != 0); break;
    case 85: attribute(1, false); break;  // bnone
    case 86: attribute(2, false); break;  // inone
    case 87: attribute(4, false); break;  // ulnone
    case 88: attribute(8, false); break;  // strikenone
    case kRtfCf: {
        SimpleFontAttr next = *this;
        next.color = uint32_t(std::max(p, 0));
        SetAttributes(next);
        break;
    }
    case kRtfDn: offset = int32_t(std::clamp<int64_t>(int64_t(p) * 10, INT32_MIN, INT32_MAX)); break;
    case kRtfUp: offset = int32_t(std::clamp<int64_t>(-int64_t(p) * 10, INT32_MIN, INT32_MAX)); break;
    case kRtfStylesheet:
        SetDestination(kDestStyleSheet);
        styleDefined = 0;  // an entry without "\s" is the normal style
        break;
    case kRtfS:
        if (destination == kDestStyleSheet || destination == kDestStyleName) {
            styleDefined = p;
            SetDestination(kDestStyleName);
        } else if (destination == kDestBody) {
            SetStyle(p);
            // Headings were noted while the style sheet was read, so it must come before the body
            // for titles to be marked.
            const bool heading = std::find(headings.begin(), headings.end(), p) != headings.end();
            SetParagraphFormat(uint16_t(heading ? format | kTitleBit : format & ~kTitleBit));
        }
        break;
    case kRtfV:
        if (hasParameter && p == 0) SetDestination(kDestBody);
        else if (destination != kDestSkip) SetDestination(kDestHidden);
        break;
    case 30:  // info and the picture kinds that are not read: the group is skipped
        SetDestination(kDestSkip);
        break;
    case kRtfPict: StartPicture(); break;
    case 32:  // result
        SetDestination(kDestBody);
        break;
    case 33:  // footnote
        // The note's own paragraph words would change these values, so they are set aside until
        // FinishDestination restores them.
        savedIndent = indentBlanks;
        savedInserted = indentInserted;
        savedFormat = format;
        SetDestination(kDestFootnote);
        break;
    case kRtfPicbmp: pictureKind |= 1; break;
    case kRtfWmetafile:
        if (destination != kDestPicture) break;
        if (p != 8) BadRtf();
        pictureKind |= 0x8000;
        break;
    case kRtfPichgoal: goalHeight = p; break;
    case kRtfPicwgoal: goalWidth = p; break;
    case 47: scaleX = p; break;  // picscalex
    case 48: scaleY = p; break;  // picscaley
    case kRtfFi:
        // Any positive indent becomes five blanks, whatever its size, and only for left-aligned or
        // justified paragraphs without the pseudo bit. A zero or negative value leaves the setting
        // alone.
        if (!(format & kPseudoBit) && ((format & 3) == 0 || (format & 3) == 3) && p > 0) indentBlanks = 5;
        break;
    case kRtfField:
        // The instruction is dropped; the result is read where the field stands.
        fieldOuter = destination;
        SetDestination(kDestField);
        break;
    case kRtfFldrslt:
        if (destination == kDestField) SetDestination(fieldOuter);
        break;
    case kRtfIntbl: TableParagraph(); break;
    case kRtfRow: Cell(true); break;
    case kRtfCell: Cell(false); break;
    case kRtfCellx: CellEdge(p); break;
    case 64:  // clmgf
        ClearRowDefinitionsIfDue();
        // A merge starts with the coming cell as both first and last, and each "\clmrg" moves the
        // last by one: from edge 2, one such word gives 2 to 3.
        if (merges.size() < kMaxEdges) merges.push_back({edgeCount, edgeCount});
        break;
    case 65:  // clmrg
        if (!merges.empty() && merges.back().last < kMaxEdges) ++merges.back().last;
        break;
    case kRtfTrleft: rowLeft = p; break;
    case kRtfTrgaph: rowGap = p; break;
    case kRtfTrowd:
        // Begins a row definition afresh, so edges, merges and margins of the row before do not
        // carry over.
        rowDefined = true;
        rowLeft = rowGap = 0;
        edgeCount = 0;
        merges.clear();
        clearDefinitions = false;
        break;
    // The four words gather as bits, so borders on all sides make 15.
    case kRtfClbrdrt: waitingBorders |= 1; break;
    case kRtfClbrdrl: waitingBorders |= 2; break;
    case kRtfClbrdrb: waitingBorders |= 4; break;
    case kRtfClbrdrr: waitingBorders |= 8; break;
    case kRtfColortbl: SetDestination(kDestColorTable); break;
    case kRtfRed: ColorComponent(0, p); break;
    case kRtfGreen: ColorComponent(1, p); break;
    case kRtfBlue: ColorComponent(2, p); break;
    case 89:  // line
        // In a justified paragraph a forced line end becomes a blank; other alignments keep the
        // line break.
        AddChar((format & 3) == 3 ? ' ' : '\n');
        break;
    case 92:  // caps
        caps = p != 0;
        break;
    case 93: {  // u
        // RTF writes codes above 32767 as negative numbers; the mask restores them, so -3913
        // becomes 61623.
        const char16_t unicode = char16_t(uint32_t(p) & 0xFFFF);
        char ansi = 0;
        WideCharToMultiByte(CP_ACP, 0, &unicode, 1, &ansi, 1, nullptr, nullptr);
        // When no printable byte results, unicodeRead stays false and a following "\'hh" is read
        // in the character's place.
        if (uint8_t(ansi) < 32) break;
        AddChar(MapPseudo(uint8_t(ansi)));
        unicodeRead = true;
        break;
    }
    case 94: SetDestination(kDestShape); break;
    case 95: SetDestination(kDestShapeInst); break;
    case 96: SetDestination(kDestShapeText); break;
    case 97: SetDestination(kDestTextBox); break;
    default: break;  // the table's border words: accepted, no effect
    }
}

std::unique_ptr<Doc> ReadRtf(Doc& target, Stream& input, const RtfProgress* progress, RtfReadMode mode) {
    RTFiterator reader(input, target, progress, mode);
    try {
        // One step reads the whole input, since it returns only at the end or at a NUL byte.
        reader.ReadStep();
        reader.FlushBuffer();
    } catch (...) {
        // What was built stays, with its tables whole.
        try {
            reader.Finish();
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    // Runs on success as well as after an error, but here its own errors reach the caller. The
    // form is taken afterwards.
    reader.Finish();
    return reader.TakeForm();
}

void RegisterRtfReader() {
    // Fills the action table before the reader is handed out through the hook.
    FillActions();
    SetRtfDocReader(ReadRtf);
}
