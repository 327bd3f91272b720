// "TavrixFormatRTFWriter" and "TavrixFormatHTMLWriter".
#include <cstring>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "database/fields/WordAnchor.h"
#include "ScriptFormats.h"
#include "script/GlobalVars.h"
#include "script/ImageObj.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "scriptlib/MarkerCode.h"

namespace {

using OwnedText = std::unique_ptr<char, FreeDeleter>;

// The order fixes the method ids: position 1 becomes kIdHyperlink, 2 kIdCtxMarker and 3 kIdAnchor.
const char kRtfNames[] = "setHyperlinkConverter\0setCtxMarkerConverter\0setAnchorConverter\0";
// Positions 1 and 2 are used directly as the ids that HTMLWriterObj::CallMethod compares.
const char kHtmlNames[] = "setLinkConverter\0setPictureConverter\0";

void ReturnUndefined(Executor& ex) {
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

// The stream a writer's `new` names. Errors: 7020 without one, 7002 for
// another value.
StreamObj* TargetArgument(const NativeArgs& args) {
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    const Val& v = args.Get(0);
    auto* stream = v.Tag() == kTagObject ? dynamic_cast<StreamObj*>(v.Object()) : nullptr;
    if (!stream) ThrowError(kErrCannotCast);
    return stream;
}

void NewRtfWriter(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new RTFWriterObj(TargetArgument(args)));
}

void NewHtmlWriter(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new HTMLWriterObj(TargetArgument(args)));
}

}  // namespace

ClassGlobal RtfWriterClass("TavrixFormatRTFWriter", MakeClassObj<NewRtfWriter>);
ClassGlobal HtmlWriterClass("TavrixFormatHTMLWriter", MakeClassObj<NewHtmlWriter>);

// ---- The writers' common part

ScriptFormatWriter::ScriptFormatWriter(StreamObj* target) : target(target) { target->AddRef(); }

// Gives back the reference taken in the constructor, which kept the script's stream alive between
// runs.
ScriptFormatWriter::~ScriptFormatWriter() { target->Release(); }

// The test comes before any change, so a nested attempt leaves the outer run's stream and executor
// as they were. The executor is set last: if making the stream throws, the writer still counts as
// unbound.
void ScriptFormatWriter::Begin(Executor& run) {
    if (ex) ThrowError(kErrInternal);
    output = std::make_unique<ObjStream>(target, run);
    ex = &run;
}

void ScriptFormatWriter::End() {
    // Runs while the stream still exists, because RTFWriterObj drops its open document here and
    // that document writes to the stream.
    Ending();
    output.reset();
    ex = nullptr;
}

Stream& ScriptFormatWriter::Output() {
    if (!output) ThrowError(kErrInternal);
    return *output;
}

// Another value is not refused but becomes undefined, so a script can switch a converter off by
// passing something that is no function.
Val ScriptFormatWriter::FunctionOrUndefined(const Val& value) {
    CodePos pos;
    return value.GetCode(pos) ? value : Val::Undefined();
}

// Returns false without touching result when no "parse" is running or the converter is no
// function, which lets callers keep their defaults.
bool ScriptFormatWriter::Call(const Val& converter, ValObj* self, const Val* args, uint32_t count, Val& result) {
    CodePos function;
    if (!ex || !converter.GetCode(function)) return false;
    Val held = Args::List(args, count);
    // The executor is in the middle of the "parse" call, so its position is put back after the
    // converter has run.
    const CodePos saved = ex->GetPosition();
    ex->CallFunction(held, function, self, result, NewLocals::kYes);
    ex->RestorePosition(saved);
    return true;
}

void ScriptFormatWriter::Convert(const Val& converter, ValObj* self, const Val* args, uint32_t count,
                                 std::string& text) {
    // Cleared first, so that text from an earlier call cannot remain when there is no converter or
    // it returns undefined.
    text.clear();
    Val result;
    if (!Call(converter, self, args, count, result) || result.IsUndefined()) return;
    OwnedText converted(result.ToString(ex));
    if (!converted) ThrowError(kErrCannotCast);
    text = converted.get();
}

// Fills one or two values and returns how many, so args must have room for two. An anchor of 0
// means none and leaves the second value untouched.
uint32_t ScriptFormatWriter::LinkArguments(uintptr_t target, uintptr_t anchor, Val* args) {
    args[0].SetInt(int32_t(uint32_t(target)));
    if (!anchor) return 1;
    // The anchor travels through the writer interface as an integer but is the address of a
    // WordAnchor, which must still exist during the call.
    const auto* place = reinterpret_cast<const WordAnchor*>(anchor);
    std::string codes;
    // The hashes end at the first 0 or at the end of the array; their codes are joined without a
    // separator.
    for (uint32_t hash : place->hashes) {
        if (!hash) break;
        char code[kMarkerCodeLength + 1];
        CodeToText(hash, code);
        codes += code;
    }
    args[1].SetString(codes.c_str());
    return 2;
}

// ---- "TavrixFormatRTFWriter"

RTFWriterObj::RTFWriterObj(StreamObj* target) : VarsObj(RtfWriterClass.GetClass()), ScriptFormatWriter(target) {}

int32_t RTFWriterObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kRtfNames, name)) return kIdHyperlink - 1 + pos;
    return VarsObj::FindMember(name, create);
}

// Must give the same ids as FindMember. Otherwise a lookup by this path would treat a method name
// as an ordinary variable of the object.
int32_t RTFWriterObj::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (int32_t pos = FindMemberName(kRtfNames, name)) return kIdHyperlink - 1 + pos;
    return VarsObj::FindVarName(key, name, create, hint);
}

void RTFWriterObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    // The three method names cannot be assigned to; other ids are the object's own variables and
    // go to VarsObj.
    if (id >= kIdHyperlink && id <= kIdAnchor) ThrowError(kErrUnknownMethod);
    VarsObj::SetMember(id, value, ex);
}

void RTFWriterObj::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdHyperlink || id > kIdAnchor) {
        VarsObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    if (id == kIdHyperlink) {
        // The flag is set even if no argument is a function. The writer is then asked for links,
        // and the texts come back empty.
        scriptFlags |= kLinks;
        // All four converters are replaced on each call, in the order of the Link enum, so none is
        // left over from an earlier one.
        for (uint32_t i = 0; i < 4; ++i) links[i] = FunctionOrUndefined(args.Get(i));
    } else if (id == kIdCtxMarker) {
        const bool on = args.GetBool(0) != 0;
        const Val& textsArg = args.Get(2);
        int32_t texts = 0;
        if (!textsArg.IsUndefined() && !textsArg.GetBool(texts)) ThrowError(kErrCannotCast);
        marker = FunctionOrUndefined(args.Get(1));
        // Both options are cleared before being set again from the arguments, so a later call can
        // turn them off.
        scriptFlags = (scriptFlags | kMarkers) & ~(kHighlight | kNeighbours);
        if (on) scriptFlags |= kHighlight;
        if (texts) {
            scriptFlags |= kNeighbours;
            // The new texts are collected here first, so a value without a text form raises its
            // error before markerTexts has changed.
            std::string fresh[4] = {"<<", ">>", "", ""};
            // The texts start at the fourth argument. A call with five arguments sets the two link
            // texts, and both tooltips stay empty.
            for (uint32_t i = 0; i < 4 && 3 + i < args.Count(); ++i) {
                const Val& given = args.Get(3 + i);
                // An undefined that was passed gives an empty text, whereas an argument left out
                // keeps the default.
                if (given.IsUndefined()) {
                    fresh[i].clear();
                    continue;
                }
                OwnedText text(given.ToString(&ex));
                if (!text) ThrowError(kErrCannotCast);
                fresh[i] = text.get();
            }
            for (uint32_t i = 0; i < 4; ++i) markerTexts[i] = fresh[i];
        }
    } else {
        anchor = FunctionOrUndefined(args.Get(0));
    }
    ReturnUndefined(ex);
}

std::string RTFWriterObj::LinkText(Link which, uintptr_t target, uintptr_t anchor) {
    Val args[2];
    const uint32_t count = LinkArguments(target, anchor, args);
    std::string text;
    Convert(links[which], this, args, count, text);
    return text;
}

std::string RTFWriterObj::LinkTarget(uintptr_t target, uintptr_t anchor) { return LinkText(kTarget, target, anchor); }

std::string RTFWriterObj::LinkLocation(uintptr_t target, uintptr_t anchor) {
    return LinkText(kLocation, target, anchor);
}

std::string RTFWriterObj::LinkTooltip(uintptr_t target, uintptr_t anchor) { return LinkText(kTip, target, anchor); }

// The result points to a member, so it holds only until the next call. Without a converter it is
// 0, and a converter must return a real boolean: a number is refused.
const int* RTFWriterObj::LinkNewWindow(uintptr_t target, uintptr_t anchor) {
    newWindow = 0;
    Val args[2];
    const uint32_t count = LinkArguments(target, anchor, args);
    Val result;
    if (Call(links[kNewWindow], this, args, count, result)) {
        if (result.Tag() != kTagBool) ThrowError(kErrCannotCast);
        newWindow = result.Int() != 0;
    }
    return &newWindow;
}

std::string RTFWriterObj::MarkBookmarkName(uint32_t n) {
    Val arg;
    arg.SetInt(int32_t(n));
    std::string text;
    Convert(marker, this, &arg, 1, text);
    return text;
}

std::string RTFWriterObj::AnchorBookmarkName(uint32_t value) {
    Val arg;
    // The script sees the low 16 bits as a signed number, so 0xFFFF arrives as -1.
    arg.SetInt(int16_t(value));
    std::string text;
    Convert(anchor, this, &arg, 1, text);
    return text;
}

// ---- "TavrixFormatHTMLWriter"

HTMLWriterObj::HTMLWriterObj(StreamObj* target) : ValObj(HtmlWriterClass.GetClass()), ScriptFormatWriter(target) {}

int32_t HTMLWriterObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kHtmlNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void HTMLWriterObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void HTMLWriterObj::CallMethod(int32_t id, Executor& ex) {
    // Ids other than those of the two setters belong to the base class.
    if (id != 1 && id != 2) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    if (id == 1) {
        // The option bit is what Options reports, while WantLinks below tells the HTML writer to
        // ask for addresses.
        options |= kLinkOption;
        link = FunctionOrUndefined(args.Get(0));
        WantLinks(1);
    } else {
        options |= kPictureOption;
        picture = FunctionOrUndefined(args.Get(0));
        WantPictures(1);
    }
    ReturnUndefined(ex);
}

bool HTMLWriterObj::LinkAddress(uintptr_t target, uintptr_t anchor, std::string& address) {
    Val args[2];
    const uint32_t count = LinkArguments(target, anchor, args);
    Convert(link, this, args, count, address);
    // An empty address counts as no link, whether the converter is missing, returned undefined or
    // returned an empty text.
    return !address.empty();
}

bool HTMLWriterObj::PictureSource(PictureData* contents, std::string& source) {
    // Cleared here as well, because the return for a missing picture comes before Convert would do
    // it.
    source.clear();
    if (!contents) return false;
    Val arg;
    auto* image = new ImageObj(contents);
    arg.SetObject(image);
    // Drops the reference from the creation; arg holds its own and keeps the image alive for the
    // converter call.
    image->Release();
    Convert(picture, this, &arg, 1, source);
    return !source.empty();
}
