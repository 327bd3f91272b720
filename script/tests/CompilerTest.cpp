// The compiler: code shapes as listings, break and continue, errors, definitions and scopes, expressions run,
// the step limit, and the script files of the test folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "script/ScriptErrors.h"

using namespace scripttest;
using namespace compilertest;

namespace {

// Writes the unit the compiler should make for a source, instruction by
// instruction. Every header records a token of the source: At picks it
// (the nth whole-token occurrence of its text) for the instructions that
// follow. Labels stand for code offsets not known yet.
class Shape {
public:
    // A jump target. Jumps may name it before or after Bind gives it a place; those made before
    // are collected in uses and filled in by Bind. A label left unbound keeps zeros as the
    // operands of its jumps.
    struct Label {
        // Offset in code, not in the finished unit; -1 as long as the label is not bound.
        int64_t at = -1;
        std::vector<uint32_t> uses;  // relative operands to patch
    };

    explicit Shape(std::string source) : src(std::move(source)) {}

    // Counts occurrences from 1. A neighboring character rules a match out only where word
    // characters meet, so "i" is not found in "if", but "=" is found inside "+=" and has to be
    // counted there. If nothing matches, the test fails and the token stays as it was.
    Shape& At(const std::string& text, int nth = 1) {
        for (size_t from = 0;;) {
            size_t i = src.find(text, from);
            if (i == std::string::npos) {
                ADD_FAILURE() << "no token " << text << " in " << src;
                return *this;
            }
            bool before = i == 0 || !IsWord(src[i - 1]) || !IsWord(text[0]);
            bool after = i + text.size() >= src.size() || !IsWord(src[i + text.size()]) || !IsWord(text.back());
            // The count goes down only for whole tokens, because nth is not touched when one of
            // the two checks is false.
            if (before && after && --nth == 0) {
                tok = SourceToken{uint32_t(i), uint32_t(text.size())};
                return *this;
            }
            from = i + 1;
        }
    }
    // For places that cannot be picked by a token's text: runs of plain template text and
    // positions of length 0.
    Shape& AtSpan(uint32_t offset, uint32_t length) {
        tok = SourceToken{offset, length};
        return *this;
    }
    Shape& AtEnd() { return AtSpan(uint32_t(src.size()), 0); }

    // Every instruction starts with the same 8 bytes: the token's source offset, then a word that
    // packs the opcode with the token's length. The other emitters append their operands after
    // this.
    Shape& Op(uint32_t op) {
        Put32(code, tok.offset);
        Put32(code, OpcodeWord(uint8_t(op), uint16_t(tok.length)));
        return *this;
    }
    // The name follows as one length byte and its characters, without a terminator, so it can have
    // at most 255 of them.
    Shape& Name(const char* name) {
        Op(kOpName).code.push_back(uint8_t(strlen(name)));
        code.insert(code.end(), name, name + strlen(name));
        return *this;
    }
    // Unlike a name, a text has a 16-bit length in front of its characters.
    Shape& Text(const std::string& text) {
        Op(kOpText);
        Put16(code, uint16_t(text.size()));
        code.insert(code.end(), text.begin(), text.end());
        return *this;
    }
    Shape& Int(int32_t v) {
        Op(kOpInteger);
        Put32(code, uint32_t(v));
        return *this;
    }
    Shape& Bool(int v) {
        Op(kOpBoolean);
        Put16(code, uint16_t(v));
        return *this;
    }
    // For calls and new: the one byte after the header is the number of arguments already pushed.
    Shape& Count(uint32_t op, uint8_t n) {
        Op(op).code.push_back(n);
        return *this;
    }
    // The operand is 4 bytes and relative, and may still be open when this returns.
    Shape& Jump(uint32_t op, Label& l) {
        Op(op);
        return Use(l);
    }
    Shape& Leave(uint32_t op, Label& l, uint16_t count) {
        Jump(op, l);
        Put16(code, count);
        return *this;
    }
    // 58 with its catch and finally targets (null: none) and its end.
    Shape& Try(Label* c, Label* f, Label& end) {
        Op(kOpTry);
        // The operands have a fixed order: catch, finally, end. A missing handler is written as 0,
        // which cannot be mistaken for a target: distances count from the end of the operand, and
        // what follows there is the next operand, not code.
        for (Label* l : {c, f}) {
            if (l) {
                Use(*l);
            } else {
                Put32(code, 0);
            }
        }
        return Use(end);
    }
    // Fixes the label at the current end of the code and fills in the jumps waiting for it. In "if
    // (a) b;" the operand lies at 26 and the label at 48, so 48 - 30 = 18 is stored: the 10 bytes
    // of the name b and the 8 of its discard.
    Shape& Bind(Label& l) {
        l.at = code.size();
        for (uint32_t u : l.uses) Patch(u, uint32_t(l.at - (u + 4)));
        // Nothing waits any longer; jumps made from here on are resolved at once in Use.
        l.uses.clear();
        return *this;
    }
    // A definition in front of the unit: the function named at the current
    // token, its body at label.
    // Requires: the label is bound.
    Shape& Define(const Label& body) {
        // Takes the name from the current token, so At has to pick it first. The offset counts
        // from the start of code, as the size of all definitions is known only in Bytes.
        definitions.push_back({tok, uint32_t(body.at)});
        return *this;
    }
    // The standard end of a unit, at the end of the source.
    Shape& End() { return AtEnd().Op(kOpUndefined).Op(kOpReturn).Op(kOpHalt); }

    // Puts the definitions in front of the code, which moves it back by their total size. Body
    // offsets are absolute and get that size added; jumps are relative and stay valid. For
    // "function f(a, b) c;" the body lies at 20 in the code, the single definition takes 8 + 1 + 1
    // + 4 = 14 bytes, and 34 is written.
    std::vector<uint8_t> Bytes() const {
        uint32_t size = 0;
        // The full size has to be known before the first definition is written, since its body
        // offset already includes those after it.
        for (const auto& d : definitions) size += 8 + 1 + d.name.length + 4;
        std::vector<uint8_t> out;
        for (const auto& d : definitions) {
            Put32(out, d.name.offset);
            Put32(out, OpcodeWord(kOpDefineFunction, uint16_t(d.name.length)));
            out.push_back(uint8_t(d.name.length));
            // The name is copied from the source through its token, so the token must cover
            // exactly the name.
            out.insert(out.end(), src.begin() + d.name.offset, src.begin() + d.name.offset + d.name.length);
            Put32(out, d.body + size);
        }
        out.insert(out.end(), code.begin(), code.end());
        return out;
    }

private:
    struct Definition {
        SourceToken name;
        uint32_t body;  // offset in the code
    };
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    static bool IsWord(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    static void Put16(std::vector<uint8_t>& b, uint16_t v) {
        b.resize(b.size() + 2);
        byte_order::Put16(b.data() + b.size() - 2, v);
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t v) {
        // Grows the buffer first and takes its address afterwards, because resizing may move the
        // bytes.
        b.resize(b.size() + 4);
        byte_order::Put32(b.data() + b.size() - 4, v);
    }
    // Writes a relative operand, measured from the byte after it. A bound label is filled in right
    // away: the last jump in "while (a) b;" has its operand at 76 and its target at 8, so 8 - 80 =
    // -72 is stored as a wrapped 32-bit value. An open label gets 0 until Bind.
    Shape& Use(Label& l) {
        uint32_t at = uint32_t(code.size());
        Put32(code, 0);
        if (l.at >= 0) {
            Patch(at, uint32_t(l.at - (at + 4)));
        } else {
            l.uses.push_back(at);
        }
        return *this;
    }
    void Patch(uint32_t at, uint32_t v) { byte_order::Put32(code.data() + at, v); }

    std::string src;
    // Stays set until the next At, so instructions written in a row share one source position.
    SourceToken tok;
    std::vector<uint8_t> code;
    std::vector<Definition> definitions;
};

using L = Shape::Label;

struct ShapeCase {
    const char* source;
    std::function<void(Shape&)> body;  // the code between the unit's first discard and its end
};

// Every code shape of the language, byte for byte, headers included.
TEST(Compiler, CodeShapes) {
    ShapeCase cases[] = {
        {"x = 1;", [](Shape& s) { s.At("x").Name("x").At("1").Int(1).At("=").Op(kOpAssign).At(";").Op(kOpDiscard); }},
        {"if (a) b;",
         [](Shape& s) {
             L l;
             s.At("a").Name("a").At(")").Jump(kOpJumpIfFalse, l).At("b").Name("b").At(";").Op(kOpDiscard).Bind(l);
         }},
        {"if (a) { b; } else { c; }",
         [](Shape& s) {
             L l1, l2;
             s.At("a").Name("a").At(")").Jump(kOpJumpIfFalse, l1).At("b").Name("b").At(";").Op(kOpDiscard);
             // The jump over the else branch belongs to the first branch but is recorded at
             // "else". l1 is bound behind it, so a false condition lands directly on the else
             // code.
             s.At("else").Jump(kOpJump, l2).Bind(l1).At("c").Name("c").At(";", 2).Op(kOpDiscard).Bind(l2);
         }},
        {"while (a) b;",
         [](Shape& s) {
             L t, b, e;
             // The label lies before the loop check, so the check runs on each pass and not just
             // on entry.
             s.Bind(t).At("(").Op(kOpLoopCheck).At("a").Name("a").At(")").Jump(kOpJumpIfTrue, b);
             // A true condition jumps over the exit jump into the body; a false one falls through
             // to the exit jump.
             s.Jump(kOpJump, e).Bind(b).At("b").Name("b").At(";").Op(kOpDiscard).Jump(kOpJump, t).Bind(e);
         }},
        {"for (i = 0; i < 3; i++) b;",
         [](Shape& s) {
             L c, b, e, n;
             s.At("i").Name("i").At("0").Int(0).At("=").Op(kOpAssign).At(";").Op(kOpDiscard);
             // The code keeps the order of the source: condition, step, body. The step therefore
             // lies in front of the body, and the condition has to jump over it to b.
             s.Bind(c).Op(kOpLoopCheck).At("i", 2).Name("i").At("3").Int(3).At("<").Op(kOpLess);
             s.At(";", 2).Jump(kOpJumpIfTrue, b).Jump(kOpJump, e);
             s.Bind(n).At("i", 3).Name("i").At("++").Op(kOpIncrementAfter);
             // After the step control returns to the condition at c, while the end of the body
             // goes back to the step at n.
             s.At(")").Op(kOpDiscard).Jump(kOpJump, c).Bind(b);
             s.At("b").Name("b").At(";", 3).Op(kOpDiscard).Jump(kOpJump, n).Bind(e);
         }},
        {"for (k in o) b;",
         [](Shape& s) {
             L t, b, e;
             // The 0 pushed before t is the loop's cursor and stays on the stack during the loop.
             // The variable and the object are evaluated again for each step.
             s.At("(").Int(0).Bind(t).At("k").Op(kOpLoopCheck).Name("k").At("o").Name("o");
             s.At(")").Op(kOpForInStep).Jump(kOpJumpIfTrue, b).Jump(kOpJump, e);
             // Leaving the loop at e still has the cursor on the stack; the last discard removes
             // it.
             s.Bind(b).At("b").Name("b").At(";").Op(kOpDiscard).Jump(kOpJump, t).Bind(e).Op(kOpDiscard);
         }},
        // "var" declares the loop variable local, then the loop is as above.
        {"for (var k in o) b;",
         [](Shape& s) {
             L t, b, e;
             // The declaration lies before t, so it runs once and not on each pass.
             s.At("(").Int(0).At("k").Name("k").Op(kOpDeclareLocal);
             s.Bind(t).Op(kOpLoopCheck).Name("k").At("o").Name("o");
             s.At(")").Op(kOpForInStep).Jump(kOpJumpIfTrue, b).Jump(kOpJump, e);
             s.Bind(b).At("b").Name("b").At(";").Op(kOpDiscard).Jump(kOpJump, t).Bind(e).Op(kOpDiscard);
         }},
        {"with (o) b;",
         [](Shape& s) {
             s.At("o").Name("o").At(")").Op(kOpWith).At("b").Name("b").At(";").Op(kOpDiscard).Op(kOpEndWith);
         }},
        {"function f(a, b) c;",
         [](Shape& s) {
             L f, e;
             // The jump makes the unit's main code skip the body, which is entered only through
             // the definition.
             s.At("function").Jump(kOpJump, e).Bind(f).At("f").Define(f);
             s.Op(kOpBindFunction).Name("f").Op(kOpSwap).Op(kOpAssignFunctionName).Op(kOpDiscard);
             // The argument list is on the stack. Each parameter works on a duplicate: it takes
             // the element at its position, pushes its name, swaps the two and assigns a local.
             // The original is kept for the next parameter.
             s.At("a").Op(kOpDuplicate).Int(0).Op(kOpIndex).Name("a").Op(kOpSwap).Op(kOpAssignLocal).Op(kOpDiscard);
             s.At("b").Op(kOpDuplicate).Int(1).Op(kOpIndex).Name("b").Op(kOpSwap).Op(kOpAssignLocal).Op(kOpDiscard);
             // The discard at the closing parenthesis drops the argument list once the last
             // parameter has been taken from it.
             s.At(")").Op(kOpDiscard).At("c").Name("c").At(";").Op(kOpDiscard);
             // A body that runs to its end without a return statement gives undefined.
             s.Op(kOpUndefined).Op(kOpReturn).Bind(e);
         }},
        {"return a;", [](Shape& s) { s.At("a").Name("a").At(";").Op(kOpReturn); }},
        // A return inside for-in loops drops their cursors first.
        {"for (k in o) return a;",
         [](Shape& s) {
             L t, b, e;
             s.At("(").Int(0).Bind(t).At("k").Op(kOpLoopCheck).Name("k").At("o").Name("o");
             s.At(")").Op(kOpForInStep).Jump(kOpJumpIfTrue, b).Jump(kOpJump, e);
             // The swap puts the cursor above the return value, so the discard removes the cursor
             // and leaves the value for the return.
             s.Bind(b).At("a").Name("a").At(";").Op(kOpSwap).Op(kOpDiscard).Op(kOpReturn);
             s.Jump(kOpJump, t).Bind(e).Op(kOpDiscard);
         }},
        {"throw a;", [](Shape& s) { s.At("a").Name("a").At(";").Op(kOpThrow); }},
        {"try { a; } catch (x) { b; } finally { c; }",
         [](Shape& s) {
             L c, f, e;
             s.At("{").Try(&c, &f, e).At("a").Name("a").At(";").Op(kOpDiscard).At("catch").Op(kOpEndTry);
             // The thrown value is already on the stack when the handler starts. The name goes on
             // top, so a swap is needed before the assignment, which is the ordinary one and not
             // the local one.
             s.Bind(c).At("x").Name("x").Op(kOpSwap).Op(kOpAssign).Op(kOpDiscard);
             s.At("b").Name("b").At(";", 2).Op(kOpDiscard).At("}", 2).Op(kOpEndHandler);
             s.Bind(f).At("c").Name("c").At(";", 3).Op(kOpDiscard).At("}", 3).Op(kOpEndHandler).Bind(e);
         }},
        {"try { a; } finally { c; }",
         [](Shape& s) {
             L f, e;
             // With no catch block the first operand is 0, and the instruction that ends the try
             // block is recorded at "finally".
             s.At("{").Try(nullptr, &f, e).At("a").Name("a").At(";").Op(kOpDiscard).At("finally").Op(kOpEndTry);
             s.Bind(f).At("c").Name("c").At(";", 2).Op(kOpDiscard).At("}", 2).Op(kOpEndHandler).Bind(e);
         }},
        {"var x = a;",
         [](Shape& s) { s.At("x").Name("x").At("a").Name("a").At("=").Op(kOpAssignLocal).At(";").Op(kOpDeclareLocal); }},
        {"new C(a);",
         [](Shape& s) {
             // The discard after the constructor call is recorded at "new"; the one of the
             // statement itself follows at the semicolon.
             s.At("C").Name("C").At("a").Name("a").At("new").Count(kOpNew, 1).Op(kOpDiscard).At(";").Op(kOpDiscard);
         }},
        {"o.m(a);",
         [](Shape& s) {
             s.At("o").Name("o").At("m").Name("m").At(".").Op(kOpMember).At("a").Name("a");
             s.At("(").Count(kOpCall, 1).At(";").Op(kOpDiscard);
         }},
        {"a[i];", [](Shape& s) { s.At("a").Name("a").At("i").Name("i").At("]").Op(kOpIndex).At(";").Op(kOpDiscard); }},
        {"x += e;",
         [](Shape& s) {
             // A compound assignment is two instructions at one token: the compound one first,
             // then the plain operator it applies.
             s.At("x").Name("x").At("e").Name("e").At("+=").Op(kOpCompoundAssign).Op(kOpAdd).At(";").Op(kOpDiscard);
         }},
        {"x = a ? b : c;",
         [](Shape& s) {
             L l1, l2;
             s.At("x").Name("x").At("a").Name("a").At("?").Jump(kOpJumpIfFalse, l1).At("b").Name("b");
             // Both branches meet at l2 in front of the assignment, so either one leaves its
             // single value for it.
             s.At(":").Jump(kOpJump, l2).Bind(l1).At("c").Name("c").Bind(l2).At("=").Op(kOpAssign).At(";").Op(kOpDiscard);
         }},
        {"a || b;",
         [](Shape& s) {
             L l;
             // A copy of the left value as a boolean decides the jump. If it is true, the left
             // value stays as the result; if not, it is dropped and b takes its place.
             s.At("a").Name("a").At("||").Op(kOpDuplicateBool).Jump(kOpJumpIfTrue, l).Op(kOpDiscard);
             s.At("b").Name("b").Bind(l).At(";").Op(kOpDiscard);
         }},
        {"{/ab %v cd/}",
         [](Shape& s) {
             // The blanks on either side of %v belong to neither text: ab covers offsets 2 and 3,
             // cd covers 8 and 9. The print is recorded at offset 7 with length 0.
             s.AtSpan(2, 2).Text("ab").At("v").Name("v").AtSpan(7, 0).Op(kOpPrint).AtSpan(8, 2).Text("cd");
         }},
    };
    for (const ShapeCase& c : cases) {
        Shape s(c.source);
        // A unit begins with a discard that belongs to no token, and offsets in the code count
        // from there.
        s.AtSpan(0, 0).Op(kOpDiscard);
        c.body(s);
        s.End();
        std::vector<uint8_t> expected = s.Bytes();
        std::vector<uint8_t> actual = Compile(c.source);
        // The bytes decide; the two listings are there only to make a mismatch readable.
        EXPECT_EQ(actual, expected) << c.source << "\n  got:  " << Disassemble(actual)
                                    << "\n  want: " << Disassemble(expected);
    }
}

// Loops, try blocks and handlers decide how "break" and "continue" leave:
// a plain jump, 61 through try frames, 62 out of a handler (bit 15).
TEST(Compiler, BreakAndContinue) {
    // The count is the number of try frames left on the way to the loop, and 62 adds 32768 for bit
    // 15. In the row with 62/32769 the break stands in the inner catch block and also leaves the
    // outer try block: 32768 + 1.
    struct {
        const char* source;
        const char* leaves;  // the 61 and 62 instructions with their counts
    } cases[] = {
        {"while (a) { break; continue; }", ""},
        {"try { while (a) break; } finally {}", ""},
        {"while (a) try { break; } finally { continue; }", "61/1 62/32768"},
        {"while (a) try { x; } catch (e) { break; }", "62/32768"},
        {"for (;;) { try { try { continue; } finally {} } finally {} }", "61/2"},
        {"while (a) try { try { x; } catch (e) { break; } } finally {}", "62/32769"},
        {"for (k in o) { try { break; } catch (e) {} }", "61/1"},
    };
    for (const auto& c : cases) {
        std::string leaves;
        // The blank added at the end gives the last instruction a terminator as well, which the
        // cut below relies on.
        std::string listing = Disassemble(Compile(c.source)) + " ";
        for (size_t i = 0; (i = listing.find("6", i)) != std::string::npos; ++i) {
            // A 6 also turns up inside operands and other opcodes, so it counts only at the start
            // of an entry and only as 61 or 62 with its colon.
            if ((i == 0 || listing[i - 1] == ' ') && (listing.compare(i, 3, "61:") == 0 || listing.compare(i, 3, "62:") == 0)) {
                size_t slash = listing.find('/', i), blank = listing.find(' ', i);
                if (!leaves.empty()) leaves += ' ';
                // Drops the jump target between the colon and the slash, which changes with the
                // code size, and keeps the opcode and the count, as in 61/2.
                leaves += listing.substr(i, 2) + listing.substr(slash, blank - slash);
            }
        }
        EXPECT_EQ(leaves, c.leaves) << c.source;
    }
    // A function inside a loop is outside it: no loop to leave, no cursor
    // to drop before its return.
    EXPECT_EQ(CompileError("while (a) { function f() { break; } }").code, kErrNotInLoop);
    // The three opcodes are the swap, discard and return that CodeShapes expects for a return
    // directly inside a for-in loop. Here they would drop a value that is not a cursor.
    std::string listing = Disassemble(Compile("for (k in o) { function f() { return 1; } }"));
    EXPECT_EQ(listing.find("43 11 39"), std::string::npos) << listing;
    // Nor does a return inside a try block: the try frame lies above the cursor.
    listing = Disassemble(Compile("for (k in o) try { return k; } finally {}"));
    EXPECT_EQ(listing.find("43 11 39"), std::string::npos) << listing;
}

// An error also has to point at the right token. For brackets and quotes that never close this is
// the opening one, not the end of the source where the lack is noticed: "{ x = 1;" reports its
// first character.
TEST(Compiler, Errors) {
    struct {
        const char* source;
        int32_t code;
        const char* at;  // the text the current token starts with
    } cases[] = {
        {"if (a) x = 1; else x = 2;", kErrMisplacedElse, "else"},
        {"x = 1", kErrOperationRequired, ""},
        {"new C;", kErrMissingBracket, ";"},
        {"5;", kErrCommandRequires, "5"},
        {"[1];", kErrCommandRequires, "["},
        {"break;", kErrNotInLoop, "break"},
        {"x = (1;", kErrMissingBracket, "(1"},
        {"{ x = 1;", kErrMissingBracket, "{"},
        {"if (a) { x = 1;", kErrMissingBracket, "{"},
        {"a ? b;", kErrColonRequired, "?"},
        {"a : b;", kErrQuestionRequired, ":"},
        {"x = );", kErrValueRequired, ")"},
        {"x y;", kErrOperationRequired, "y"},
        {"x = +1;", kErrOperationRequired, "+"},
        {"if x;", kErrOpenParenthesis, "x"},
        {"while x;", kErrOpenParenthesis, "x"},
        {"x);", kErrOpenParenthesis, ")"},
        {"a];", kErrCloseBracket, "]"},
        {"try x;", kErrOpenParenthesis, "x"},
        {"try { } x;", kErrTryWithoutHandler, "x"},
        {"try { } catch (1) { }", kErrCatchSyntax, "1"},
        {"synchronized x;", kErrMissingBracket, "x"},
        {"function (a) {}", kErrMissingBracket, "("},
        {"x = 'abc", kErrQuoteRequired, "'abc"},
    };
    for (const auto& c : cases) {
        CompileFailure f = CompileError(c.source);
        EXPECT_EQ(f.code, c.code) << c.source;
        std::string src = c.source;
        // Compares only as many characters as the row gives, so the table can name the start of a
        // token without its full length.
        EXPECT_EQ(src.substr(f.token.offset, strlen(c.at)), c.at) << c.source;
    }
}

// Prefix operators take their own operand; calls, members and indexes bind
// tighter still.
TEST(Compiler, PrefixOperators) {
    // In the listings 2 pushes a name, 3 an integer, 11 discards, and 37 39 0 is the standard end.
    // Order shows the binding: in "a * -b;" the 28 stands before the 6, so b is negated before the
    // product, and in "-x.y;" the member access 47 comes before the 28.
    struct {
        const char* source;
        const char* code;
    } cases[] = {
        {"-x;", "11 2:x 28 11 37 39 0"},
        {"a * -b;", "11 2:a 2:b 28 6 11 37 39 0"},
        {"!-x;", "11 2:x 28 29 11 37 39 0"},
        {"-x.y;", "11 2:x 2:y 47 28 11 37 39 0"},
        {"~a[1] + 2;", "11 2:a 3:1 49 30 3:2 4 11 37 39 0"},
        {"++x.y;", "11 2:x 2:y 47 31 11 37 39 0"},
        {"f();", "11 2:f 42:0 11 37 39 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Disassemble(Compile(c.source)), c.code) << c.source;
    }
}

// Definitions come first in source order; "synchronized" marks the next one.
TEST(Compiler, Definitions) {
    // 40 defines a plain function and 55 a synchronized one. Only g gets 55, so the mark must not
    // carry over to h.
    std::string listing = Disassemble(Compile("function f() {} synchronized function g() {} function h() {}"));
    EXPECT_EQ(listing.substr(0, 4), "40:f");
    // The main code is found by its opening discard and the jump over the first function's body.
    size_t g = listing.find(" 55:g@"), h = listing.find(" 40:h@"), main = listing.find(" 11 35:");
    EXPECT_TRUE(g < h && h < main) << listing;
}

TEST(Compiler, EmptySourceHoldsNoCode) {
    // Blanks and comments alone are no unit, and CompileUnit reports that by returning false. A
    // lone semicolon already counts as code.
    for (const char* source : {"", "  \n", "# nothing\n/* at all */"}) {
        ByteStream in(Bytes(source)), out;
        ScriptCompiler compiler(in, out);
        EXPECT_FALSE(compiler.CompileUnit()) << source;
    }
    ByteStream in(Bytes(";")), out;
    ScriptCompiler compiler(in, out);
    EXPECT_TRUE(compiler.CompileUnit());
}

// What runs shows the grouping and the operators the code applies.
TEST(Compiler, ExpressionsRun) {
    // Some rows go against habits from other languages. (1, 2) gives its first value, 1. A
    // statement before else has no semicolon, the opposite of which is an error in the Errors
    // test. For the compound row x goes 1, 3, 12, 6; in "6 & 3 | 8 ^ 1" the two sides are 2 and 9,
    // which gives 11.
    struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"a = true; b = false; return a ? b : 1 ? 2 : 3;", "3"},  // (a ? b : 1) ? 2 : 3
        {"x = (1, 2); return x;", "1"},
        {"function f() { return 7; } return f();", "7"},
        {"x = 5; return -x * 2 + 1;", "-9"},
        {"x = 5; return 3 * -x;", "-15"},
        {"x = true; return !x == false;", "True"},
        {"return 2 + 3 * 4 - 10 / 5;", "12"},
        {"return 1 << 2 + 1;", "8"},
        {"return 1 < 2 == 2 > 1;", "True"},
        {"return 6 & 3 | 8 ^ 1;", "11"},
        {"x = 1; x += 2; x <<= 2; x >>>= 1; return x;", "6"},
        {"x = 1; y = x++; return '' + x + y + ++x;", "213"},
        {"return 1.5 + .5e1;", "6.5"},
        {"return 'it''s' + \"\\101\\tb\";", "it'sA\tb"},
        {"return true && 1 == 2 || !false;", "True"},
        {"function f(a, b) { return b; } return f(1) == null;", "True"},
        {"var n = 0; for (var i = 0; i < 5; i++) n += i; return n;", "10"},
        {"n = 0; for (;;) { if (++n >= 3) break; } return n;", "3"},
        {"n = 0; i = 0; while (i < 10) { i++; if (i % 2 == 1) continue; n += i; } return n;", "30"},
        {"if (1 > 2) x = 1 else x = 2; return x;", "2"},
        // Arguments run left to right; a bare name is read when the call
        // takes its arguments, after all of them ran.
        {"function f(a, b) { return a + ':' + b; } i = 1; return f(i++, i++) + '/' + i;", "1:2/3"},
        {"function f(a, b) { return a + ':' + b; } i = 1; return f(i, i = 5);", "5:5"},
    };
    for (const auto& c : cases) {
        // A new run for each row, so a variable set by one script cannot supply a value that a
        // later one fails to set.
        SourceRun run;
        try {
            Val v = run.Run(c.source);
            // The text is made while the run is still alive, since the conversion uses its
            // executor.
            EXPECT_EQ(TextOf(v, &run.run.ex), c.result) << c.source;
        } catch (const Error& e) {
            ADD_FAILURE() << c.source << " failed with " << e.Code();
        }
    }
    // Assignment groups to the left: (a = b) = c assigns to a value.
    SourceRun run;
    EXPECT_EQ(run.Fails("a = b = c;"), kErrNotAssignable);
}

// A name's place is looked up again whenever its scope may have changed:
// each call has new locals of its own shape, and a name that named a base
// member ("toString") names the variable once one is made.
TEST(Compiler, NamesFollowTheirScopes) {
    // In the row with "var s = x; var x = 5;" the first read still finds the global 1, because a
    // local exists only once its declaration has run; x then means 5, so each call gives 6. The
    // row with f(3) adds 6 + 4 + 2 + 0 = 12, which needs a separate m for each level of the
    // recursion.
    struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"function f(k) { if (k) var a = 1; var b = 2; return b; } return '' + f(true) + f(false) + f(true);", "222"},
        {"function f(n) { var m = n * 2; if (n > 0) m = m + f(n - 1); return m; } return f(3);", "12"},
        {"function f() { var n = 0; for (var i = 0; i < 2; i++) { if (i == 1) var toString = 7; n = toString; } "
         "return n; } return f();",
         "7"},
        {"x = 1; function f() { var s = x; var x = 5; return s + x; } return f() + f();", "12"},
        // Calls made alike share what names were found; one that adds a
        // name must not lend it to the next.
        {"x = 'g'; function f(a, k) { if (k) var x = a; return x; } return f(1, true) + f(2, false) + f(3, true) + "
         "f(4, false);",
         "1g3g"},
    };
    for (const auto& c : cases) {
        SourceRun run;
        try {
            Val v = run.Run(c.source);
            EXPECT_EQ(TextOf(v, &run.run.ex), c.result) << c.source;
        } catch (const Error& e) {
            ADD_FAILURE() << c.source << " failed with " << e.Code();
        }
    }
}

}  // namespace

namespace {

// Reads in binary mode, so line ends reach the comparison unchanged. A file that cannot be opened
// fails the test, but the caller still gets a text and goes on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Calls escape the loop checks; the step limit stops any code.
TEST(Compiler, StepLimitStopsRunawayCode) {
    // The second script has no loop at all: f(40) would make 2^41 - 1 calls while staying only 41
    // deep, so neither a loop check nor a stack limit would end it soon. The third has endless
    // loops in its handlers too and must still end with kErrAborted.
    for (const char* source : {"while (true) {}", "function f(n) { if (n > 0) { f(n - 1); f(n - 1); } } f(40);",
                               "try { while (true) {} } catch (e) { while (true) {} } finally { while (true) {} }"}) {
        SourceRun run;
        // Has to be set before the script starts, as nothing else would end these scripts in
        // reasonable time.
        run.run.ex.SetStepLimit(10000);
        EXPECT_EQ(run.Fails(source), kErrAborted) << source;
    }
}

// Whole scripts under tests/data print what their .out file holds.
TEST(Compiler, ScriptFiles) {
    for (const char* name : {"functions", "loops", "errors", "text"}) {
        // SCRIPT_TEST_DATA has to be defined by the build as the path of the data folder; a new
        // script needs both a .script and a .out file there.
        std::string base = std::string(SCRIPT_TEST_DATA) + "/" + name;
        SourceRun run;
        try {
            run.Run(ReadFile(base + ".script"));
        } catch (const Error& e) {
            ADD_FAILURE() << name << " failed with " << e.Code();
        }
        // Runs even after a failure, so the difference also shows how far the script got.
        EXPECT_EQ(run.Output(), ReadFile(base + ".out")) << name;
    }
}

}  // namespace
