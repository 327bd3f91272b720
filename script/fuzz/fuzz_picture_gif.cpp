// Arbitrary bytes as the stored contents of a "Picture" (as a document
// picture hands them over): the first four bytes give the recorded width
// and height, the rest are the stored bits. A script then asks "nBits",
// reads every pixel, fills a rectangle and writes "toGIF" into a
// "VirtualText". Errors are expected answers; the GIF must still be whole:
// sub-blocks of at most 254 bytes and the bytes 00 3B at the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "script/Compiler.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/ImageObj.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptProgram.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int kMaxSide = 64;

const char kDriver[] =
    "var n = p.nBits(); var sum = 0;"
    "for (var y = 0; y < p.Height; y++) for (var x = 0; x < p.Width; x++) sum += p.getPixel(x, y);"
    "p.setColor(0x336699); p.fillRect(1, 1, 5, 5);"
    "p.toGIF(true, v);";

// The sub-blocks from the image data on, and the trailer.
bool WholeGif(const std::string& d) {
    if (d.size() < 13 + 768 + 11 + 2) return false;
    size_t at = 13 + 768 + 8 + 10 + 1;
    while (at < d.size() && d[at] != 0) {
        const size_t length = static_cast<uint8_t>(d[at]);
        if (length > 254) return false;
        at += 1 + length;
    }
    return at + 2 == d.size() && d[at] == 0 && static_cast<uint8_t>(d[at + 1]) == 0x3B;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > kMaxInput) return 0;
    static bool ready = (InitScriptLibrary(), true);
    (void)ready;
    VirtualText source, code;
    source.Write(kDriver, uint32_t(strlen(kDriver)));
    source.Seek(0);
    {
        ScriptCompiler compiler(source, code);
        compiler.CompileUnit();
    }
    auto* contents = new PictureData();
    contents->SetBits(data + 4, uint32_t(size - 4));
    contents->width = uint16_t(data[0] % kMaxSide);
    contents->height = uint16_t(data[2] % kMaxSide);
    auto* picture = new ImageObj(contents);
    contents->Release();

    auto* gif = new VirtualTextObj();
    bool written = false;

    GlobalVars* library = new GlobalVars();
    Vars* scope = new Vars();
    {
        Val p, v;
        p.SetObject(picture);
        picture->Release();
        v.SetObject(gif);
        scope->SetElement(uint32_t(scope->FindMember("p", true)), p);
        scope->SetElement(uint32_t(scope->FindMember("v", true)), v);
        ScriptProgram program(scope, library);
        Executor ex(program);
        program.AddUnit(code, 0, nullptr, 0);
        try {
            ex.RunProgram();
            Val result;
            ex.Pop(result);
            written = true;
        } catch (const Error&) {
        }
    }
    if (written) {
        VirtualText& text = gif->Text();
        std::string bytes(text.Size(), '\0');
        text.Seek(0);
        if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
        if (!WholeGif(bytes)) abort();
    }
    gif->Release();
    scope->Release();
    library->Release();
    return 0;
}
