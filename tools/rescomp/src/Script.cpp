// ParseScript: reads a UTF-8 resource script into resources, with its lexer, the menu tree and the constants and
// control classes it names.
#include "Script.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Encoding.h"
#include "core/ByteOrder.h"
#include "platform/dlgtemplate.h"
#include "platform/moduleformat.h"

namespace rescomp {

namespace {

// Turns script text into Resource records by recursive descent, and puts finished records in key
// order. Lexer cuts the text into tokens; Parser keeps one of them, tok_, as its lookahead, and a
// parsing method leaves tok_ on the token after the part it has read. Resource statements append
// to the caller's vector. Names from INCLUDE headers stay in symbols_ until the script ends, so an
// INCLUDE must come before the statements that use its names. A failed check throws ScriptError,
// and records appended before it remain in the vector.
enum : uint16_t {
    kTypeCursor = 12,   // RT_GROUP_CURSOR: the whole .cur file
    kTypeBitmap = 2,
    kTypeIcon = 14,     // RT_GROUP_ICON: the whole .ico file
    kTypeMenu = 4,
    kTypeDialog = 5,
    kTypeString = 6,
    kTypeCommandMenu = 26,
};

// Keys must be upper case, because Lexer upper-cases identifiers before they are looked up here.
// The values are int64_t so that WS_POPUP stays a positive 0x80000000 while IDC_STATIC stays -1.
const std::map<std::string, int64_t>& Constants() {
    static const std::map<std::string, int64_t> names = {
        {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000},
        {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200},
        {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
        {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2},
        {"BS_AUTOCHECKBOX", 0x3}, {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5},
        {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7}, {"BS_AUTORADIOBUTTON", 0x9},
        {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
        {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4},
        {"ES_UPPERCASE", 0x8}, {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3},
        {"SS_BLACKRECT", 0x4}, {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7},
        {"SS_GRAYFRAME", 0x8}, {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
        {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_SUNKEN", 0x1000},
        {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
        {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3},
        {"CBS_OWNERDRAWFIXED", 0x10}, {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
        {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
        {"IDOK", 1}, {"IDCANCEL", 2}, {"IDC_STATIC", -1},
    };
    return names;
}

// Gives the predefined class ordinals that a dialog template can hold in place of a class name.
// Only Control() looks here, in the class position, so these words stay usable as resource names.
const std::map<std::string, uint16_t>& ControlClasses() {
    static const std::map<std::string, uint16_t> classes = {
        {"BUTTON", 0x80}, {"EDIT", 0x81},      {"STATIC", 0x82},
        {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
    };
    return classes;
}

// A default token is End, which Next() returns as it is at the end of the text. Ident and Text
// fill text, Number fills number, and punctuation carries just its line.
struct Token {
    enum Kind { End, Ident, Number, Text, Open, Close, Pipe, Plus, LParen, RParen } kind = End;
    std::string text;  // identifier (upper case) or Windows-1251 text
    int64_t number = 0;
    int line = 0;
};

// Keeps a reference to the script text, which must therefore outlive the lexer; the file name is
// copied.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : s_(text), file_(file) {}

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (at_ >= s_.size()) return t;
        char c = s_[at_];
        switch (c) {
            case '{': ++at_; t.kind = Token::Open; return t;
            case '}': ++at_; t.kind = Token::Close; return t;
            case '|': ++at_; t.kind = Token::Pipe; return t;
            case '+': ++at_; t.kind = Token::Plus; return t;
            case '(': ++at_; t.kind = Token::LParen; return t;
            case ')': ++at_; t.kind = Token::RParen; return t;
            case '"': t.kind = Token::Text; t.text = QuotedText(); return t;
        }
        // A minus is read only as the sign of the digit right after it. There is no subtraction:
        // 10 -5 is two numbers, so coordinates and data can be listed with blanks alone.
        if (IsDigit(c) || (c == '-' && at_ + 1 < s_.size() && IsDigit(s_[at_ + 1]))) {
            t.kind = Token::Number;
            t.number = NumberValue();
            return t;
        }
        if (IsIdentStart(c)) {
            t.kind = Token::Ident;
            while (at_ < s_.size() && (IsIdentStart(s_[at_]) || IsDigit(s_[at_])))
                t.text += char(std::toupper(static_cast<unsigned char>(s_[at_++])));
            return t;
        }
        Fail(std::string("unexpected character '") + c + "'");
    }

    // Reports the line the lexer has reached, whereas Parser::Fail() reports the line on which the
    // current token begins.
    [[noreturn]] void Fail(const std::string& message) const {
        throw ScriptError(file_ + ":" + std::to_string(line_) + ": " + message);
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsIdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }

    // Commas count as blanks, so they are optional between values. Line breaks do too: the grammar
    // ends a statement, not the line. A // comment stops before its line break, so that the break
    // is still counted in line_.
    void SkipBlanks() {
        while (at_ < s_.size()) {
            char c = s_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++at_;
            } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
                while (at_ < s_.size() && s_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
    }

    // HexDigit() serves both bases, and the d >= base test ends a decimal number at a letter: 12AB
    // is the number 12 followed by the identifier AB.
    int64_t NumberValue() {
        bool negative = s_[at_] == '-';
        if (negative) ++at_;
        int base = 10;
        if (s_.compare(at_, 2, "0x") == 0 || s_.compare(at_, 2, "0X") == 0) {
            base = 16;
            at_ += 2;
        }
        int64_t value = 0;
        size_t start = at_;
        while (at_ < s_.size()) {
            int d = HexDigit(s_[at_]);
            if (d < 0 || d >= base) break;
            value = value * base + d;
            // Tested after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and the int64_t cannot overflow.
            if (value > 0xFFFFFFFFLL) Fail("number too large");
            ++at_;
        }
        // Reached without a digit when 0x is followed by something that is not a hex digit.
        if (at_ == start) Fail("bad number");
        return negative ? -value : value;
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The text between quotes as Windows-1251 bytes.
    std::string QuotedText() {
        std::string out;
        ++at_;
        for (;;) {
            // A text must close on the line it starts on, so a forgotten quote is reported there
            // and not far below. A line break inside a text is written \n.
            if (at_ >= s_.size() || s_[at_] == '\n') Fail("unterminated text");
            unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c == '\\') {
                if (++at_ >= s_.size()) Fail("unterminated text");
                char e = s_[at_++];
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case '0': out += '\0'; break;
                    case '\\': out += '\\'; break;
                    case '"': out += '"'; break;
                    // Two hex digits give one raw Windows-1251 byte, without conversion: \x41 is 4
                    // * 16 + 1 = 65, the letter A. A digit beyond the end of the script counts as
                    // -1 and fails like a wrong one.
                    case 'x': {
                        int hi = at_ < s_.size() ? HexDigit(s_[at_]) : -1;
                        int lo = at_ + 1 < s_.size() ? HexDigit(s_[at_ + 1]) : -1;
                        if (hi < 0 || lo < 0) Fail("\\x needs two hex digits");
                        out += char(hi * 16 + lo);
                        at_ += 2;
                        break;
                    }
                    default: Fail(std::string("unknown escape \\") + e);
                }
                continue;
            }
            // Plain characters are converted from UTF-8, and one without a Windows-1251 byte stops
            // the parse instead of being replaced.
            char32_t cp = Utf8CodePoint();
            if (!AppendCp1251(out, cp)) Fail("character U+" + Hex(cp) + " is not in Windows-1251");
        }
    }

    // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
    // payload bits. For D0 96, extra is 1, the mask 0x3F >> 1 = 0x1F leaves 0x10, and 0x10 << 6 |
    // 0x16 is U+0416.
    char32_t Utf8CodePoint() {
        unsigned char c = static_cast<unsigned char>(s_[at_++]);
        if (c < 0x80) return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0) Fail("script is not UTF-8");
        char32_t cp = c & (0x3F >> extra);
        for (int i = 0; i < extra; ++i) {
            if (at_ >= s_.size() || (static_cast<unsigned char>(s_[at_]) & 0xC0) != 0x80)
                Fail("script is not UTF-8");
            cp = cp << 6 | (static_cast<unsigned char>(s_[at_++]) & 0x3F);
        }
        return cp;
    }

    static std::string Hex(char32_t v) {
        std::ostringstream o;
        o << std::hex << std::uppercase << uint32_t(v);
        return o.str();
    }

    const std::string& s_;
    std::string file_;
    size_t at_ = 0;
    int line_ = 1;
};

// Holds a menu as a tree until it is written, because the end flag of an item depends on whether a
// sibling follows it. A popup of a standard menu has a text and no id; a popup of a command menu
// has an id and no text.
struct MenuNode {
    enum Kind { Item, Popup, Separator } kind = Item;
    uint16_t id = 0;
    uint16_t flags = 0;  // extra flags of a standard menu item
    std::u16string text;
    std::vector<MenuNode> children;
};

// Serves one script: symbols_ starts empty, while out_ is the caller's vector and may already hold
// resources of other scripts.
class Parser {
public:
    Parser(const std::string& text, const std::string& file, const std::string& folder,
           std::vector<Resource>& out)
        : lex_(text, file), file_(file), folder_(folder), out_(out) {
        // Loads the first token, since the parsing methods expect tok_ to be filled when they are
        // called.
        Advance();
    }

    void Run() {
        while (tok_.kind != Token::End) Statement();
    }

private:
    void Advance() { tok_ = lex_.Next(); }
    [[noreturn]] void Fail(const std::string& message) const {
        throw ScriptError(file_ + ":" + std::to_string(tok_.line) + ": " + message);
    }
    bool IsConstant(const std::string& name) const { return Constants().count(name) || symbols_.count(name); }
    bool IsWord(const char* word) const { return tok_.kind == Token::Ident && tok_.text == word; }
    // Moves on only when the word matches, so a chain of calls can try alternatives without going
    // back. The word must be given in upper case, and a quoted text does not match it.
    bool Accept(const char* word) {
        if (!IsWord(word)) return false;
        Advance();
        return true;
    }
    void Expect(Token::Kind kind, const char* what) {
        if (tok_.kind != kind) Fail(std::string("expected ") + what);
        Advance();
    }
    std::string TextToken() {
        if (tok_.kind != Token::Text) Fail("expected a quoted text");
        std::string s = tok_.text;
        Advance();
        return s;
    }
    std::u16string WideText() {
        std::u16string w;
        // Unescaped characters cannot produce this byte, since AppendCp1251() finds no character
        // for it; the escape \x98 can.
        if (!Cp1251ToUtf16(TextToken(), w)) Fail("byte 0x98 has no character");
        return w;
    }

    // term ('|' term | '+' term)*
    int64_t Expression() {
        // Both operators bind equally and run from left to right, unlike in C++: 1 | 1 + 1 is 2
        // here and 3 there. A lone term is returned unmasked, so that -1 keeps its sign for the
        // range checks in Word() and Coordinate(); a combined value is cut to 32 bits.
        int64_t value = Term();
        for (;;) {
            if (tok_.kind == Token::Pipe) {
                Advance();
                value = (value | Term()) & 0xFFFFFFFF;
            } else if (tok_.kind == Token::Plus) {
                Advance();
                value = (value + Term()) & 0xFFFFFFFF;
            } else {
                return value;
            }
        }
    }
    int64_t Term() {
        if (tok_.kind == Token::Number) {
            int64_t v = tok_.number;
            Advance();
            return v;
        }
        if (tok_.kind == Token::LParen) {
            Advance();
            int64_t v = Expression();
            Expect(Token::RParen, "')'");
            return v;
        }
        if (tok_.kind == Token::Ident) {
            auto it = Constants().find(tok_.text);
            if (it == Constants().end()) {
                it = symbols_.find(tok_.text);
                if (it == symbols_.end()) Fail("unknown name " + tok_.text);
            }
            Advance();
            // The iterator points into a map and not into tok_, so it is still valid after
            // Advance().
            return it->second;
        }
        Fail("expected a number");
    }
    uint32_t Dword() { return uint32_t(Expression() & 0xFFFFFFFF); }
    // Accepts the signed and the unsigned spelling of 16 bits: IDC_STATIC, which is -1, and 65535
    // both give 0xFFFF.
    uint16_t Word() {
        int64_t v = Expression();
        if (v < -0x8000 || v > 0xFFFF) Fail("value does not fit 16 bits");
        return uint16_t(v);
    }
    int16_t Coordinate() {
        int64_t v = Expression();
        if (v < -0x8000 || v > 0x7FFF) Fail("coordinate out of range");
        return int16_t(v);
    }
    uint16_t Id() {
        int64_t v = Expression();
        if (v < 1 || v > 0xFFFF) Fail("id must be 1-65535");
        return uint16_t(v);
    }

    // A resource's id, or its name.
    void IdOrName(Resource& r) {
        // An identifier with a known value is an id, and an unknown one is a name. BITMAP kLogo
        // therefore makes a resource named KLOGO, unless an included header has given kLogo a
        // number.
        if (tok_.kind == Token::Ident && !IsConstant(tok_.text)) {
            r.name = tok_.text;
            Advance();
        } else if (tok_.kind == Token::Text) {
            // Upper-cased as identifiers are, so "Logo" and Logo name the same resource.
            for (char c : TextToken()) r.name += char(std::toupper(static_cast<unsigned char>(c)));
            if (r.name.empty()) Fail("empty resource name");
        } else {
            r.id = Id();
        }
    }

    // Runs after the statement's first word or type number has been consumed, so origin holds the
    // line of the id or name. SortResources() quotes it when two resources share a key.
    Resource Start(uint16_t type) {
        Resource r;
        r.type = type;
        r.origin = file_ + ":" + std::to_string(tok_.line);
        return r;
    }

    void Statement() {
        if (Accept("INCLUDE")) return Include();
        if (Accept("STRINGTABLE")) return StringTable();
        if (Accept("DIALOG")) return Dialog();
        if (Accept("MENU")) return Menu();
        if (Accept("COMMANDMENU")) return CommandMenu();
        if (Accept("BITMAP")) return FileResource(kTypeBitmap);
        if (Accept("ICON")) return FileResource(kTypeIcon);
        if (Accept("CURSOR")) return FileResource(kTypeCursor);
        if (tok_.kind == Token::Number) return Custom();
        Fail("expected a resource statement");
    }

    // INCLUDE "header": every "kName = number" of a C++ header becomes a name
    // for its number, so that ids are written once for the code and the
    // scripts alike.
    void Include() {
        // The header is scanned as plain characters and not parsed as C++, so the type written
        // before a name plays no part.
        std::vector<uint8_t> bytes = ReadFile(TextToken());
        std::string text(bytes.begin(), bytes.end());
        auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        auto space = [&](size_t& at) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        };
        for (size_t at = 0; at < text.size();) {
            // A name starts only at a k that begins a word; the k in "mask" is passed over because
            // a word character precedes it.
            if (text[at] != 'k' || (at && word(text[at - 1]))) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < text.size() && word(text[end])) ++end;
            std::string name = text.substr(at, end - at);
            at = end;
            space(at);
            if (at >= text.size() || text[at] != '=') continue;
            ++at;
            space(at);
            size_t digits = at;
            const bool hex = text.compare(at, 2, "0x") == 0;
            if (hex) digits += 2;
            end = digits;
            while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                             : std::isdigit(static_cast<unsigned char>(text[end]))))
                ++end;
            // Skips a value that is not a plain number: kA = kB has no digits, and 10u has a
            // letter right after them. The scan goes on from the value itself, so kB is then tried
            // as a name of its own.
            if (end == digits || (end < text.size() && word(text[end]))) continue;
            const int64_t value = std::stoll(text.substr(digits, end - digits), nullptr, hex ? 16 : 10);
            at = end;
            // Names in a script are read in upper case, as every word is.
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            // Meeting a name again with the same value is fine, so a header can be included twice;
            // a different value is an error.
            auto [it, added] = symbols_.emplace(name, value);
            if (!added && it->second != value) Fail("name " + name + " given two values");
        }
    }

    void StringTable() {
        Expect(Token::Open, "'{'");
        while (tok_.kind != Token::Close) {
            Resource r = Start(kTypeString);
            r.id = Id();
            std::string text = TextToken();
            r.data.assign(text.begin(), text.end());
            // The closing zero counts in the resource's size, so "OK" takes 3 bytes.
            r.data.push_back(0);
            out_.push_back(std::move(r));
        }
        Advance();
    }

    void Dialog() {
        Resource r = Start(kTypeDialog);
        IdOrName(r);
        platform::DialogTemplate d;
        d.x = Coordinate();
        d.y = Coordinate();
        d.cx = Coordinate();
        d.cy = Coordinate();
        // Each option may be left out. The loop ends at the first token that is none of them,
        // which has to be the opening brace.
        for (;;) {
            if (Accept("STYLE")) {
                d.style = Dword();
            } else if (Accept("EXSTYLE")) {
                d.exStyle = Dword();
            } else if (Accept("CAPTION")) {
                d.caption = WideText();
            } else if (Accept("CLASS")) {
                d.windowClass = NameOrOrdinal();
            } else if (Accept("MENU")) {
                d.menu = NameOrOrdinal();
            } else if (Accept("FONT")) {
                d.style |= platform::kDialogSetFontStyle;
                d.pointSize = Word();
                d.faceName = WideText();
            } else {
                break;
            }
        }
        Expect(Token::Open, "'{'");
        while (tok_.kind != Token::Close) {
            if (!Accept("CONTROL")) Fail("expected CONTROL");
            d.items.push_back(Control());
        }
        Advance();
        if (d.items.size() > 0xFFFF) Fail("too many controls");
        auto bytes = platform::WriteDialogTemplate(d);
        r.data.assign(bytes.begin(), bytes.end());
        out_.push_back(std::move(r));
    }

    // A quoted text is a name, even when empty, as for a control without a title. Anything else
    // must be a 16-bit expression and becomes an ordinal.
    platform::TemplateName NameOrOrdinal() {
        platform::TemplateName n;
        if (tok_.kind == Token::Text) {
            n.text = WideText();
        } else {
            n.isOrdinal = true;
            n.ordinal = Word();
        }
        return n;
    }

    platform::DialogItemTemplate Control() {
        platform::DialogItemTemplate item;
        item.title = NameOrOrdinal();
        item.id = Word();
        // Unquoted BUTTON becomes the ordinal 0x80, while "BUTTON" in quotes goes through
        // NameOrOrdinal() and stays a text.
        if (tok_.kind == Token::Ident && ControlClasses().count(tok_.text)) {
            item.windowClass.isOrdinal = true;
            item.windowClass.ordinal = ControlClasses().at(tok_.text);
            Advance();
        } else {
            item.windowClass = NameOrOrdinal();
            if (!item.windowClass.isOrdinal && item.windowClass.text.empty()) Fail("empty class name");
        }
        item.style = Dword();
        item.x = Coordinate();
        item.y = Coordinate();
        item.cx = Coordinate();
        item.cy = Coordinate();
        // An extended style may follow; the next CONTROL, DATA or '}' may not.
        bool more = tok_.kind == Token::Number || tok_.kind == Token::LParen ||
                    (tok_.kind == Token::Ident && IsConstant(tok_.text));
        // The words CONTROL and DATA are not constants, so they end the control's numbers. A
        // header name cannot collide with them, because such names begin with k, read as K.
        if (more) item.exStyle = Dword();
        if (Accept("DATA")) {
            item.creationData = DataBlock();
            // 0xFFFD + 2 = 0xFFFF, so the data and a 2-byte length word together still fit a
            // 16-bit size.
            if (item.creationData.size() > 0xFFFD) Fail("creation data too long");
        }
        return item;
    }

    void Menu() {
        Resource r = Start(kTypeMenu);
        IdOrName(r);
        std::vector<MenuNode> items = MenuItems(false);
        // Refers to r.data, so it must not be used once r has been moved into out_.
        std::vector<uint8_t>& out = r.data;
        PutWord(out, 0);  // version
        PutWord(out, 0);  // header size
        WriteStandardMenu(items, out);
        out_.push_back(std::move(r));
    }

    void CommandMenu() {
        Resource r = Start(kTypeCommandMenu);
        IdOrName(r);
        std::vector<MenuNode> items = MenuItems(true);
        WriteCommandMenu(items, r.data);
        out_.push_back(std::move(r));
    }

    // '{' item* '}'; a popup must hold at least one item, since a level is
    // closed by the flag of its last item.
    std::vector<MenuNode> MenuItems(bool compact) {
        // With compact set, the COMMANDMENU grammar applies: popups and items have an id and
        // nothing else. Otherwise a popup takes a text and flags, and a MENUITEM takes a text, an
        // id and flags.
        Expect(Token::Open, "'{'");
        std::vector<MenuNode> items;
        while (tok_.kind != Token::Close) {
            MenuNode n;
            if (Accept("POPUP")) {
                n.kind = MenuNode::Popup;
                if (compact)
                    n.id = Word();
                else
                    n.text = WideText();
                if (!compact) n.flags = MenuFlags();
                // The inner call consumes its own closing brace, so this loop goes on with the
                // popup's next sibling.
                n.children = MenuItems(compact);
            } else if (compact && Accept("SEPARATOR")) {
                n.kind = MenuNode::Separator;
            } else if (compact && Accept("ITEM")) {
                n.id = Word();
            } else if (!compact && Accept("MENUITEM")) {
                if (Accept("SEPARATOR")) {
                    n.kind = MenuNode::Separator;
                } else {
                    n.text = WideText();
                    n.id = Word();
                    n.flags = MenuFlags();
                }
            } else {
                Fail(compact ? "expected POPUP, ITEM or SEPARATOR" : "expected POPUP or MENUITEM");
            }
            items.push_back(std::move(n));
        }
        Advance();
        if (items.empty()) Fail("empty menu level");
        return items;
    }

    // Takes the words in any order, and none at all is fine, since the first other token ends the
    // list. GRAYED CHECKED gives 0x01 | 0x08 = 0x09.
    uint16_t MenuFlags() {
        uint16_t flags = 0;
        for (;;) {
            if (Accept("GRAYED"))
                flags |= 0x01;
            else if (Accept("INACTIVE"))
                flags |= 0x02;
            else if (Accept("CHECKED"))
                flags |= 0x08;
            else
                return flags;
        }
    }

    // Grows the vector before calling data(), because resize() may move the storage.
    static void PutWord(std::vector<uint8_t>& out, uint16_t w) {
        out.resize(out.size() + 2);
        byte_order::Put16(out.data() + out.size() - 2, w);
    }
    static void PutText(std::vector<uint8_t>& out, const std::u16string& s) {
        for (char16_t c : s) PutWord(out, uint16_t(c));
        PutWord(out, 0);
    }

    // Writes depth first: a popup's children follow its text directly, with no count or offset,
    // and 0x80 on the last item closes a level. A menu of just POPUP "A" { MENUITEM "B" 5 } gives
    // 0x10 | 0x80 = 0x90, text A, then 0x80, 5, text B. A popup has no id word.
    static void WriteStandardMenu(const std::vector<MenuNode>& items, std::vector<uint8_t>& out) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuNode& n = items[i];
            uint16_t last = i + 1 == items.size() ? 0x80 : 0;
            switch (n.kind) {
                case MenuNode::Popup:
                    PutWord(out, uint16_t(0x10 | last | n.flags));
                    PutText(out, n.text);
                    WriteStandardMenu(n.children, out);
                    break;
                case MenuNode::Separator:
                    // A separator is an item with id 0 and an empty text: three words, all zero
                    // unless it is the last of its level.
                    PutWord(out, last);
                    PutWord(out, 0);
                    PutText(out, u"");
                    break;
                case MenuNode::Item:
                    PutWord(out, uint16_t(last | n.flags));
                    PutWord(out, n.id);
                    PutText(out, n.text);
                    break;
            }
        }
    }

    // An entry is two words, the id and then the flags, the reverse of a standard item, and has no
    // text. ITEM 5 SEPARATOR ITEM 6 gives 5, 0, then 0, 0x800, then 6, 0x80. Children follow their
    // popup's entry directly.
    static void WriteCommandMenu(const std::vector<MenuNode>& items, std::vector<uint8_t>& out) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuNode& n = items[i];
            uint16_t last = i + 1 == items.size() ? 0x80 : 0;
            uint16_t kind = n.kind == MenuNode::Popup ? 0x10 : n.kind == MenuNode::Separator ? 0x800 : 0;
            PutWord(out, n.id);
            PutWord(out, uint16_t(kind | last));
            if (n.kind == MenuNode::Popup) WriteCommandMenu(n.children, out);
        }
    }

    // A relative name is looked up in folder_. An absolute name replaces the folder, which is how
    // the path operator / works. Binary mode keeps line-break bytes as they are in the file.
    std::vector<uint8_t> ReadFile(const std::string& name) {
        std::filesystem::path path = std::filesystem::path(folder_) / name;
        std::ifstream in(path, std::ios::binary);
        if (!in) Fail("cannot read " + path.string());
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void FileResource(uint16_t type) {
        Resource r = Start(type);
        IdOrName(r);
        r.data = ReadFile(TextToken());
        // The size is tested before the two letters, so a shorter file is not read past its end.
        // 14 + 12 is the file header plus the smallest bitmap info header. Icons and cursors keep
        // all their bytes.
        if (type == kTypeBitmap) {
            // A bitmap resource is the file without its 14-byte file header.
            if (r.data.size() < 14 + 12 || r.data[0] != 'B' || r.data[1] != 'M') Fail("not a BMP file");
            r.data.erase(r.data.begin(), r.data.begin() + 14);
        }
        out_.push_back(std::move(r));
    }

    // The type must be a single number, not an expression. For example, 555 1 { DWORD 1002 } makes
    // resource 1 of type 555 with the bytes EA 03 00 00.
    void Custom() {
        int64_t type = tok_.number;
        if (type < 1 || type > 0xFFFF) Fail("type must be 1-65535");
        Advance();
        Resource r = Start(uint16_t(type));
        IdOrName(r);
        if (Accept("FILE"))
            r.data = ReadFile(TextToken());
        else
            r.data = DataBlock();
        out_.push_back(std::move(r));
    }

    // '{' (BYTE n* | WORD n* | DWORD n* | "text")* '}'
    std::vector<uint8_t> DataBlock() {
        Expect(Token::Open, "'{'");
        std::vector<uint8_t> out;
        // A width holds until the next width word, even across a text: BYTE 1 2 "ab" 3 gives 01 02
        // 61 62 03. Zero means that no width has been given yet.
        int width = 0;
        while (tok_.kind != Token::Close) {
            if (Accept("BYTE")) {
                width = 1;
            } else if (Accept("WORD")) {
                width = 2;
            } else if (Accept("DWORD")) {
                width = 4;
            } else if (tok_.kind == Token::Text) {
                std::string s = TextToken();
                out.insert(out.end(), s.begin(), s.end());
            } else {
                if (!width) Fail("expected BYTE, WORD, DWORD or a text");
                int64_t v = Expression();
                // The range covers both the signed and the unsigned reading of a width: for BYTE,
                // from -(1 << 7) = -128 to (1 << 8) - 1 = 255.
                int64_t low = width == 4 ? -0x80000000LL : -(1LL << (8 * width - 1));
                int64_t high = width == 4 ? 0xFFFFFFFFLL : (1LL << (8 * width)) - 1;
                if (v < low || v > high) Fail("value does not fit its width");
                // Stores the lowest byte first whatever the machine's byte order, so WORD 0x1234
                // gives 34 12. A negative value is cast to unsigned before the shift, and BYTE -1
                // gives FF.
                for (int i = 0; i < width; ++i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
            }
        }
        Advance();
        return out;
    }

    Lexer lex_;
    Token tok_;
    std::map<std::string, int64_t> symbols_;
    std::string file_;
    std::string folder_;
    std::vector<Resource>& out_;
};

}  // namespace

void ParseScript(const std::string& text, const std::string& fileName, const std::string& baseFolder,
                 std::vector<Resource>& out) {
    Parser(text, fileName, baseFolder, out).Run();
}

void ParseScriptFile(const std::string& path, std::vector<Resource>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("cannot read " + path);
    // The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Passing the script's own folder makes its INCLUDE and resource paths relative to the script.
    ParseScript(text, path, std::filesystem::path(path).parent_path().string(), out);
}

// Call this once all scripts are parsed into the vector, because duplicates are found only among
// the resources it holds at that time.
void SortResources(std::vector<Resource>& resources) {
    auto less = [](const Resource& a, const Resource& b) {
        // The compare function takes a key and an entry, so b is wrapped in a temporary entry that
        // borrows its name. A null name means that the id is the key.
        TavrixResourceEntry e{b.type, b.id, b.name.empty() ? nullptr : b.name.c_str(), 0, nullptr};
        return TavrixCompareResourceKey(a.type, a.id, a.name.empty() ? nullptr : a.name.c_str(), e) < 0;
    };
    // A stable sort keeps equal keys in parse order, so the message names the earlier one as the
    // first.
    std::stable_sort(resources.begin(), resources.end(), less);
    for (size_t i = 1; i < resources.size(); ++i) {
        // After the sort a resource cannot be less than the one before it, so a pair that is not
        // in strict order has equal keys.
        if (!less(resources[i - 1], resources[i]))
            throw ScriptError(resources[i].origin + ": duplicate resource (first at " + resources[i - 1].origin + ")");
    }
}

}  // namespace rescomp
