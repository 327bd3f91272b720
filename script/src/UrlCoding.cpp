// "ToBase64", "FromBase64", "escape" and "unescape": texts for the web and
// mail-like transports. Each takes one argument as text (a byte 0 ends it)
// and gives a new String; malformed input never raises.
#include <cstring>
#include <string>

#include "NativeText.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/StreamObj.h"

namespace {

// The position of a character is its 6-bit value, and Base64Value computes the inverse, so the two
// must change together.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character ("=" counts 0); -1 outside.
int Base64Value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 0;
    return -1;
}

// Any other character counts 0 instead of failing: "%G1" decodes to byte 1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Pushes text up to its first byte 0 as the call's String result (a global
// function only pushes; its caller returns from the call).
void ReturnCut(Executor& ex, const std::string& text) {
    Val result;
    // c_str() makes the cut: a byte 0 inside text, such as decoded padding, ends the result.
    result.SetString(text.c_str());
    ex.Push(result);
}

void ToBase64(Executor& ex) {
    NativeArgs args(ex);
    OwnedText text(args.GetString(0));
    const auto* p = reinterpret_cast<const uint8_t*>(text.get());
    size_t n = strlen(text.get());
    std::string out;
    // Four characters for each started group of three bytes: n = 4 gives 6 / 3 * 4 = 8.
    out.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        // Bytes past the end count 0, so a short last group still fills its second character: "M"
        // (77) gives 19 and 16, "TQ", then "==".
        uint32_t b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < n ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < n ? kAlphabet[b2 & 63] : '=';
    }
    ReturnCut(ex, out);
}

void FromBase64(Executor& ex) {
    NativeArgs args(ex);
    OwnedText text(args.GetString(0));
    const auto* p = reinterpret_cast<const uint8_t*>(text.get());
    size_t n = strlen(text.get());
    std::string out;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        int w = Base64Value(p[i]), x = Base64Value(p[i + 1]), y = Base64Value(p[i + 2]), z = Base64Value(p[i + 3]);
        // A character outside the alphabet, a line break included, ends the decoding; the groups
        // before it are kept.
        if (w < 0 || x < 0 || y < 0 || z < 0) break;
        // The casts drop bits already used in the byte before. "TQ==" has the values 19, 16, 0, 0:
        // byte 77 ("M"), then two zero bytes that ReturnCut cuts off.
        out += char((w << 2) | (x >> 4));
        out += char((x << 4) | (y >> 2));
        out += char((y << 6) | z);
    }
    ReturnCut(ex, out);
}

void Escape(Executor& ex) {
    NativeArgs args(ex);
    OwnedText text(args.GetString(0));
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text.get(); *p; ++p) {
        // Unsigned, so that bytes from 0x80 up compare as such and b >> 4 stays within kHex.
        auto b = uint8_t(*p);
        if (b == ' ') {
            out += '+';
        } else if (b < 0x20 || b >= 0x80 || strchr("&\\/+=%\"<>", b)) {
            // "+" and "%" must be coded too, since Unescape gives them a meaning: "a+b" becomes
            // "a%2Bb".
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += char(b);
        }
    }
    ReturnCut(ex, out);
}

void Unescape(Executor& ex) {
    NativeArgs args(ex);
    OwnedText text(args.GetString(0));
    StreamObj* output = ex.Output();
    const uint8_t* in = output ? output->ReadTable() : nullptr;
    std::string out;
    for (const char* p = text.get(); *p; ++p) {
        char c = *p;
        if (c == '%') {
            // p[2] is read only when p[1] is not the end. A code cut short ends the result: "ab%4"
            // gives "ab".
            if (!p[1] || !p[2]) break;
            c = char(HexValue(p[1]) << 4 | HexValue(p[2]));
            p += 2;
        } else if (c == '+') {
            c = ' ';
        }
        out += in ? char(in[uint8_t(c)]) : c;
    }
    ReturnCut(ex, out);
}

}  // namespace

FuncGlobal toBase64Global("ToBase64", ToBase64);
FuncGlobal fromBase64Global("FromBase64", FromBase64);
FuncGlobal escapeGlobal("escape", Escape);
FuncGlobal unescapeGlobal("unescape", Unescape);
