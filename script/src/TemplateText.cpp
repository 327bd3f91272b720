// Literal text blocks: "{/ ... /}" writes its text to the run's output,
// "{% ... %}" inside it switches back to code, and a "%" after a blank
// inserts the value of the expression that follows (up to the next blank
// outside parentheses). The text is copied as it stands: no escapes.
//
// The scanner looks only at "/", "{" and "%", and never examines the byte
// right after one of them: in "x/{%" the "{%" is literal text. An insert
// takes the blank before its "%" and the blank that ends it: "Sum: %s ok"
// writes "Sum:", the value, then "ok".
#include "core/Error.h"
#include "script/CodeFormat.h"
#include "script/Compiler.h"
#include "script/ScriptErrors.h"

namespace {

constexpr uint32_t kMaxTextRun = 0xFFFF;  // the length operand of a text instruction

}  // namespace

void ScriptCompiler::EmitText(uint32_t from, uint32_t to) {
    while (from < to) {
        uint32_t n = to - from < kMaxTextRun ? to - from : kMaxTextRun;
        token = SourceToken{from, n};
        CompileStatement(kTokText, 0);
        from += n;
    }
}

void ScriptCompiler::InsertExpression(uint32_t percent) {
    // Compiled as "(" expression ")" and a print.
    token = SourceToken{percent, 1};
    CompileStatement(kTokOpenParen, 0);
    int32_t depth = 0;
    for (;;) {
        int32_t value;
        uint16_t kind = NextToken(value, depth > 0);
        if (kind == kTokNothing) continue;
        if (kind == kTokEnd) break;
        if (kind == kTokOpenParen) {
            ++depth;
        } else if (kind == kTokCloseParen && depth > 0) {
            --depth;
        }
        CompileStatement(kind, value);
    }
    CompileStatement(kTokCloseParen, 0);
    CompileStatement(kTokInsertEnd, 0);
}

uint16_t ScriptCompiler::ScanTemplate() {
    uint32_t size = SourceSize();
    // An unclosed block is reported at its "{/".
    auto unclosed = [&]() {
        token = CompileStack.Count() && Top().kind == kTokTextStart ? Top().token : SourceToken{size, 0};
        ThrowError(kErrMissingBracket);
    };
    if (pos >= size) unclosed();
    uint32_t pending = pos;  // start of the text not yet emitted
    ++pos;
    for (;;) {
        while (pos < size && src[pos] != '/' && src[pos] != '{' && src[pos] != '%') ++pos;
        if (pos >= size) unclosed();
        uint32_t at = pos++;
        uint8_t c = src[at];
        if (pos < size && ((c == '/' && src[pos] == '}') || (c == '{' && src[pos] == '%'))) {
            EmitText(pending, at);
            ++pos;
            token = SourceToken{at, 2};
            return c == '/' ? kTokTextEnd : kTokCodeStart;
        }
        if (c == '%' && src[at - 1] == ' ') {
            EmitText(pending, at - 1);
            InsertExpression(at);
            if (pos < size) ++pos;  // the blank that ended the expression
            // Scanning goes on right there, so that "/}" or another insert
            // may follow the blank.
            pending = pos;
            continue;
        }
        if (pos < size) ++pos;
    }
}
