// The stream member set over "VirtualText" and a memory "OutputStream":
// escapes, code pages, reading lines and bytes, copying, checksums, and the
// host's view of a script stream.
#include <memory>
#include <string>

#include "LibraryTestSupport.h"
#include "core/Crc16.h"
#include "core/LangDll.h"
#include "script/ScriptLibrary.h"
#include "script/StreamObj.h"

using namespace librarytest;

namespace {

// Runs short scripts against script streams and compares the text they return, the bytes they
// leave or the error they raise. For each test the fixture makes a fresh run and binds a host
// stream over written as the script variable mem. Text puts the common functions before a source
// and turns its outcome into a string, which the tables of cases compare. The last test goes the
// other way and drives a script stream from C++ through ObjStream.
class StreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        InitScriptLibrary();
        run = std::make_unique<SourceRun>();
        // The fixture keeps the reference it gets from new, and the script scope holds another
        // through v; TearDown gives up the fixture's own.
        mem = new OutputStreamRef(&written);
        Val v;
        v.SetObject(mem);
        Vars& scope = *run->scope.scope;
        scope.SetElement(uint32_t(scope.FindMember("mem", true)), v);
    }
    void TearDown() override {
        // The run goes first, while written still exists. Left to the destructor, members would
        // die in reverse order, written before run, and the scope could still hold a stream that
        // points at it.
        run.reset();
        mem->Release();
    }
    // What source returns, run after the common functions.
    std::string Text(const std::string& source) {
        // Fails answers 0 when the source ran, and lastText then holds its result. A raised error
        // becomes text such as "error 7002", so a failing case shows its code in the comparison.
        if (int32_t code = run->Fails(std::string(kCommon) + source)) return "error " + std::to_string(code);
        return run->lastText;
    }
    // esc runs with the stream as this and must write with PrintS, which does not escape. Print
    // would meet the '&' of '&lt;' in escapeStr and call esc again. all goes back to the start,
    // reads up to 100000 bytes and so moves the position.
    static constexpr const char* kCommon = ("function esc(c) { if (c == '<') { this.PrintS('&lt;'); } else { this.PrintS('&amp;'); } } "
                         "function all(s) { s.reset(); return s.read(100000); } ");
    std::string Written() { return std::string(written.bytes.begin(), written.bytes.end()); }

    std::unique_ptr<SourceRun> run;
    ByteStream written;
    OutputStreamRef* mem = nullptr;
};

TEST_F(StreamTest, PrintingEscapes) {
    struct Case {
        const char* source;
        const char* result;
    };
    // Without an Escape function the characters of escapeStr are dropped, so 'a<b&c' prints as
    // "abc". Assigning to Print does not replace the method.
    const Case cases[] = {
        {"var v = new VirtualText(); v.escapeStr = '<&'; v.Escape = esc; v.Print('a<b&c'); return all(v);",
         "a&lt;b&amp;c"},
        {"var v = new VirtualText(); v.escapeStr = '<&'; v.Print('a<b&c'); return all(v);", "abc"},
        {"var v = new VirtualText(); v.escapeStr = '<&'; v.Escape = esc; v.PrintS('a<b&c'); return all(v);",
         "a<b&c"},
        {"var v = new VirtualText(); v.escapeStr = '<&'; v.Escape = esc; v.Print(1, 'x', 2.5); return all(v);",
         "1x2.5"},
        {"var v = new VirtualText(); v.escapeStr = '<'; return v.escapeStr + (v.Escape == undefined);", "<True"},
        {"var v = new VirtualText(); v.Print = 5; v.Print('still'); return all(v);", "still"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.source), c.result) << c.source;
    // The same through a host stream.
    EXPECT_EQ(Text("mem.escapeStr = '<&'; mem.Escape = esc; mem.Print('a<b&c'); mem.Escape = undefined; "
                   "mem.Print('a<b&c'); mem.PrintS('a<b&c'); return mem.read(10);"),
              "");
    // The three calls in order: "a&lt;b&amp;c" with esc, "abc" once Escape is undefined, and
    // "a<b&c" from PrintS.
    EXPECT_EQ(Written(), "a&lt;b&amp;cabca<b&c");
    EXPECT_EQ(run->Fails("mem.Escape();"), kErrUnknownMethod);
}

TEST_F(StreamTest, CodePages) {
    struct Case {
        const char* what;
        std::string source;
        std::string result;
    };
    // Byte E0 is the Cyrillic a of the internal code page, C1 in KOI8-R.
    const std::string setup = "var v = new VirtualText(); var w = new VirtualText(); ";
    const std::string koi = "v.CharSet = 'koi8-r'; ";
    // Clears the code page before reading back, so the result shows the bytes as stored.
    const std::string raw = "v.CharSet = ''; ";
    // Text is converted on its way in by Print, PrintS and write, and on its way out by readBytes
    // and readLine: E0 is stored as C1, and C1 is read as E0. The other calls work on stored
    // bytes. readByte answers a signed value, so 193 comes back as 193 - 256 = -63. Page names are
    // matched by exact case.
    const Case cases[] = {
        {"name read back", setup + koi + "return v.CharSet;", "koi8-r"},
        {"unknown name", setup + "v.CharSet = 'mac'; return v.CharSet;", ""},
        {"name in capitals", setup + "v.CharSet = 'KOI8-R'; v.Print('\xE0'); return v.CharSet + all(v);", "\xE0"},
        {"Print converts", setup + koi + "v.Print('\xE0'); " + raw + "return all(v);", "\xC1"},
        {"PrintS converts", setup + koi + "v.PrintS('\xE0'); " + raw + "return all(v);", "\xC1"},
        {"write converts", setup + koi + "v.write('\xE0'); " + raw + "return all(v);", "\xC1"},
        {"writeByte does not", setup + koi + "v.writeByte(224); " + raw + "return all(v);", "\xE0"},
        {"readBytes converts", setup + "v.writeByte(193); v.reset(); " + koi + "return v.readBytes(5);", "\xE0"},
        {"readLine converts", setup + "v.writeByte(193); v.reset(); " + koi + "return v.readLine();", "\xE0"},
        {"read does not", setup + "v.writeByte(193); v.reset(); " + koi + "return v.read(5);", "\xC1"},
        {"readByte does not", setup + "v.writeByte(193); v.reset(); " + koi + "return v.readByte();", "-63"},
        {"skip does not", setup + "v.writeByte(193); v.writeByte(65); v.reset(); " + koi + "v.skip(1); return v.read(1);",
         "A"},
        {"copyTo does not", setup + "v.writeByte(193); v.reset(); " + koi + "w.CharSet = 'koi8-r'; v.copyTo(w); " +
                                "w.CharSet = ''; return all(w);",
         "\xC1"},
        {"crc does not", setup + "v.writeByte(193); v.reset(); " + koi + "return v.crc(1);",
         std::to_string(Crc16("\xC1", 1, 0))},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.source), c.result) << c.what;
}

TEST_F(StreamTest, ReadingAndCopying) {
    struct Case {
        const char* what;
        std::string source;
        std::string result;
    };
    // Six bytes, a b CR LF c d, with the position back at the start.
    const std::string ab = "var v = new VirtualText(); v.write('ab'); v.writeByte(13); v.writeByte(10); v.write('cd'); "
                           "v.reset(); ";
    // At the end of the data readLine and readByte give undefined, which adds nothing to a string;
    // a blank line gives '' instead. copyTo answers whether it copied all n bytes: asked for 10 of
    // 4 it copies the 4 and answers False. The progress case keeps the last number passed to p, 60
    // * 10 = 600. write inserts rather than overwrites, so X before abc makes four bytes.
    const Case cases[] = {
        {"readByte", "var v = new VirtualText(); v.writeByte(224); v.reset(); return v.readByte() + ',' + v.readByte();",
         "-32,"},
        {"readLine over CR LF", ab + "return v.readLine() + '|' + v.readLine() + '|' + v.readLine();", "ab|cd|"},
        {"readLine of a lone LF",
         "var v = new VirtualText(); v.writeByte(10); v.reset(); var a = v.readLine(); "
         "return (a == '') + '|' + (v.readLine() == undefined);",
         "True|True"},
        {"readLine with max keeps the rest", ab + "return v.readLine(1) + '|' + v.readLine();", "a|b"},
        {"long line",
         "var v = new VirtualText(); for (var i = 0; i < 150; i++) v.write('0123456789'); v.reset(); "
         "return v.readLine().length;",
         "1500"},
        {"copyTo short of n",
         "var v = new VirtualText(); var w = new VirtualText(); v.write('abcd'); v.reset(); "
         "var r = v.copyTo(w, 10); return r + all(w);",
         "Falseabcd"},
        {"copyTo everything",
         "var v = new VirtualText(); var w = new VirtualText(); v.write('abcd'); v.reset(); "
         "var r = v.copyTo(w); return r + all(w);",
         "Trueabcd"},
        {"copyTo reports progress",
         "function p(n) total = n; var v = new VirtualText(); var w = new VirtualText(); "
         "for (var i = 0; i < 60; i++) v.write('0123456789'); v.reset(); v.copyTo(w, 1000, p); return total;",
         "600"},
        {"crc consumes its bytes",
         "var v = new VirtualText(); v.write('abcd'); v.reset(); return v.crc(3) + v.read(5);",
         std::to_string(Crc16("abc", 3, 0)) + "d"},
        {"insert at the position",
         "var v = new VirtualText(); v.write('abc'); v.reset(); v.write('X'); return all(v) + v.length();", "Xabc4"},
        {"remove after reset",
         "var v = new VirtualText(); v.write('abc'); v.reset(); v.remove(2); return all(v);", "c"},
        {"Erase", "var v = new VirtualText(); v.write('abc'); v.Erase(); return v.length();", "0"},
        {"read stops at a zero byte",
         "var v = new VirtualText(); v.write('a'); v.writeByte(0); v.write('b'); v.reset(); return v.read(3);", "a"},
        {"read far beyond the data",
         "var v = new VirtualText(); v.write('abc'); v.reset(); return v.read(2000000000);", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.source), c.result) << c.what;

    struct Failure {
        const char* source;
        int32_t code;
    };
    // A negative count is an invalid argument, while a copy target that is no stream or a progress
    // argument that is no function fails the cast. Scripts cannot make an OutputStream from
    // nothing or from another script stream.
    const Failure failures[] = {
        {"var v = new VirtualText(); v.read(-1);", kErrInvalidArgument},
        {"var v = new VirtualText(); v.copyTo(5);", kErrCannotCast},
        {"var v = new VirtualText(); v.copyTo(v, 1, 2);", kErrCannotCast},
        {"new OutputStream();", kErrArgumentCount},
        {"new OutputStream(new VirtualText());", kErrInvalidArgument},
        {"var v = new VirtualText(); v.CharSet();", kErrUnknownMethod},
    };
    for (const Failure& f : failures) EXPECT_EQ(run->Fails(f.source), f.code) << f.source;
}

TEST_F(StreamTest, HostViewOfAScriptStream) {
    auto* text = new VirtualTextObj();
    Val hold;
    hold.SetObject(text);
    // hold has its own reference, which keeps the object alive for the rest of the test.
    text->Release();
    ScriptProgram program(run->scope.scope, run->library);
    Executor ex(program);
    ObjStream stream(text, ex);
    EXPECT_EQ(stream.Write("hello", 5), 5u);
    // The write left the position at 5. The object itself is rewound, since Seek through ObjStream
    // raises kErrInternal.
    text->Reset();
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 3, MustFill::Yes), 3u);
    EXPECT_STREQ(buffer, "hel");
    // Three of the five bytes are already read, so only two are left for a read that must fill
    // eight.
    EXPECT_EQ(CodeOf([&] { stream.Read(buffer, 8, MustFill::Yes); }), kErrEof);
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list needs one common type for its elements.
    for (auto call : {+[](ObjStream& s) { s.Seek(0); }, +[](ObjStream& s) { s.Tell(); },
                      +[](ObjStream& s) { s.Size(); }})
        EXPECT_EQ(CodeOf([&] { call(stream); }), kErrInternal);
}

}  // namespace
