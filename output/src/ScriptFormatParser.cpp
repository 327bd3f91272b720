// "TavrixFormatParser" and the registration of the format classes.
#include "core/Error.h"
#include "docmodel/DocTextField.h"
#include "ScriptFormats.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/STextField.h"

// Lets a script walk a document or a range of a text field and send the elements to a handler
// object. The script first stores an event handler and, if wanted, an error handler; "parse" then
// binds those that are format writers to the running executor, feeds them through an
// ElementHandler and unbinds them on every way out. The end of the file refers to the parser and
// both writer classes, two of which are defined in another source.
extern ClassGlobal RtfWriterClass, HtmlWriterClass;

namespace {

// Names are parted by zero bytes and an empty name ends the list. The 1-based position of a name
// is its method id, so this order and the enum below must change together.
const char kParserNames[] = "setHandler\0setErrorHandler\0parse\0";
enum : int32_t { kIdSetHandler = 1, kIdSetErrorHandler, kIdParse };

void NewParser(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new TavDocParserObj());
}

// Gives null both for a value that is no object and for an object of another class, so callers
// need just one test.
template <class T>
T* As(const Val& value) {
    return value.Tag() == kTagObject ? dynamic_cast<T*>(value.Object()) : nullptr;
}

// Binds a writer to the run for the length of one "parse".
class WritingScope {
public:
    // A handler that is no format writer leaves the pointer null, and both ends do nothing. If
    // Begin throws, this object was never complete and its destructor does not run, so a writer
    // already bound by an outer "parse" is not ended here.
    WritingScope(const Val& value, Executor& ex) {
        writer = As<ScriptFormatWriter>(value);
        if (writer) writer->Begin(ex);
    }
    ~WritingScope() {
        if (writer) writer->End();
    }
    // A copy would call End a second time for the same writer.
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    ScriptFormatWriter* writer = nullptr;
};

}  // namespace

ClassGlobal ParserClass("TavrixFormatParser", MakeClassObj<NewParser>);

TavDocParserObj::TavDocParserObj() : ValObj(ParserClass.GetClass()) {}

int32_t TavDocParserObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kParserNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void TavDocParserObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

// The setters check the class of the argument before storing it, so a refused value leaves the
// earlier handler in place.
void TavDocParserObj::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdParse) {
        Parse(ex);
        return;
    }
    if (id != kIdSetHandler && id != kIdSetErrorHandler) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    const Val& given = args.Get(0);
    if (id == kIdSetHandler) {
        if (!As<DocHandler<TavDocElem>>(given)) ThrowError(kErrCannotCast);
        handler = given;
    } else {
        if (!As<DocErrorHandler<TavDocExc>>(given)) ThrowError(kErrCannotCast);
        errorHandler = given;
    }
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

void TavDocParserObj::Parse(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 1) ThrowError(kErrArgumentCount);
    const Val& source = args.Get(0);
    auto* document = As<DocVal>(source);
    auto* text = As<STextField>(source);
    // A text field object can outlive its field, so it is checked for being alive before Field is
    // used.
    if ((!document && !text) || (text && !text->FieldAlive())) ThrowError(kErrCannotCast);

    // Kept here, so that a converter replacing them changes nothing now.
    const Val events = handler;
    const Val errors = errorHandler;
    // Takes the element events when no handler has been set.
    DocHandler<TavDocElem> nobody;
    auto* target = As<DocHandler<TavDocElem>>(events);
    auto* errorTarget = As<DocErrorHandler<TavDocExc>>(errors);
    // One object may serve as both handlers. It must be bound once only, since a second Begin
    // raises an error; the second scope then gets undefined and stays idle.
    const bool sameWriter = events.Object() && events.Object() == errors.Object();
    WritingScope writing(events, ex);
    WritingScope errorWriting(sameWriter ? Val::Undefined() : errors, ex);
    ElementHandler context(target ? *target : nobody, errorTarget);

    if (document) {
        document->EnsureComplete();
        ParseDocumentElements(context, document->Need());
    } else {
        DocTextField& field = text->Field();
        const uint32_t count = field.Count();
        uint32_t first = 0, end = count;
        // The range is half open and is cut to the field. With 10 objects, 4 and 20 give 4 to 10,
        // while 8 and 3 give the empty range 3 to 3. A negative number turns into a huge unsigned
        // one, so -1 as the end means the whole rest.
        if (args.Count() > 1 && !args.Get(1).IsUndefined()) first = uint32_t(args.GetInt(1));
        if (args.Count() > 2 && !args.Get(2).IsUndefined()) end = uint32_t(args.GetInt(2));
        if (end > count) end = count;
        if (first > end) first = end;
        ParseFieldElements(context, field, first, end);
    }
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

void RegisterScriptFormats() {
    // Writes to a volatile variable may not be optimised away, so the references to the three
    // class objects remain in the program.
    [[maybe_unused]] static const void* volatile named;
    for (const void* reg : {static_cast<const void*>(&ParserClass), static_cast<const void*>(&RtfWriterClass),
                            static_cast<const void*>(&HtmlWriterClass)})
        named = reg;
}
