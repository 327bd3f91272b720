// The script class "AutoHiperLink": AutoHiperLinkVal maps its members (initProhod, setLinks, deleteLinks,
// positions) onto one AutoLinker pass.
#include "autolink/AutoHiperLink.h"

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "scriptlib/DocVal.h"

namespace {

// Names are separated by zero bytes and stand in the order of the ids below. FindMember adds the
// name's position, counted from 1, to kMemberBase: "setLinks" is second, so 80 + 2 = 82, which is
// kSetLinks. A new name must go in at the same place in both lists.
const char kMembers[] = "initProhod\0setLinks\0releaseProhod\0deleteLinks\0positions\0";

enum : int32_t {
    kInitProhod = AutoHiperLinkVal::kMemberBase + 1,
    kSetLinks,
    kReleaseProhod,
    kDeleteLinks,
    kPositions,
};

// new AutoHiperLink(a0, refine, backAnchor, linkField): a0 is not read.
void ConstructAutoHiperLink(Executor& ex) {
    NativeArgs args(ex);
    // The placeholder is checked before the engine starts its log.
    const uint32_t depth = ex.stack.Count();
    // The count is unsigned, so with fewer than five entries depth - 5 would wrap round to a huge
    // index.
    if (depth < 5) ThrowError(kErrBounds);
    if (ex.stack.At(depth - 5).Tag() != kTagObject) ThrowError(kErrStack);
    DataBase* database = AppDataBase();
    // The database of the script's context serves when no application database is set.
    if (!database) database = ex.Context().database;
    // Settings are read before the engine exists, so that a bad one leaves
    // the log alone.
    int32_t refine = 0, backAnchor = 1, linkField = AutoLinker::kDefaultLinkField;
    // Settings left out keep their defaults: no refinement, back anchors on, link field 21.
    if (args.Count() > 1) refine = args.GetInt(1);
    if (args.Count() > 2) backAnchor = args.GetInt(2);
    if (args.Count() > 3) linkField = args.GetInt(3);
    auto engine = std::make_unique<AutoLinker>(database);
    engine->refine = refine;
    engine->backAnchor = backAnchor;
    engine->linkField = linkField;
    args.SetInstance(new AutoHiperLinkVal(database, std::move(engine)));
}

ValObj* MakeAutoHiperLinkClass(const char* name) { return new ClassObj(ConstructAutoHiperLink, name); }

}  // namespace

ClassGlobal AutoHiperLinkClass("AutoHiperLink", MakeAutoHiperLinkClass);

void LinkAutoHiperLink() {}

Doc& DocumentArgument(const Val& value) {
    // A null from the tag test and a null from a failed cast both end in the same error below.
    auto* document = value.Tag() == kTagObject ? dynamic_cast<DocVal*>(value.Object()) : nullptr;
    if (!document || !document->Document()) ThrowError(kErrCannotCast);
    return *document->Document();
}

AutoHiperLinkVal::AutoHiperLinkVal(DataBase* database, std::unique_ptr<AutoLinker> engine)
    : ValObj(AutoHiperLinkClass.GetClass()), database(database), engine(std::move(engine)) {}

// Destroying the engine member ends the pass: its destructor logs the total and deletes the
// methods.
AutoHiperLinkVal::~AutoHiperLinkVal() = default;

int32_t AutoHiperLinkVal::FindMember(const char* name, bool create) {
    if (int32_t position = FindMemberName(kMembers, name)) return kMemberBase + position;
    return ValObj::FindMember(name, create);
}

void AutoHiperLinkVal::CallMethod(int32_t id, Executor& ex) {
    // The ids run without gaps from 81 to 85, so two comparisons sort out those the base class
    // must handle.
    if (id < kInitProhod || id > kPositions) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    int32_t result = 0;
    switch (id) {
    case kInitProhod:
        result = engine->AddMethod(args.GetInt(0), args.GetInt(1));
        break;
    case kSetLinks: {
        Doc& document = DocumentArgument(args.Get(0));
        result = engine->ProcessDocument(document, args.GetInt(1), args.GetInt(2));
        break;
    }
    case kReleaseProhod:
        // Drops one (kind, key) method; the pass itself goes on with the others.
        result = engine->RemoveMethod(args.GetInt(0), args.GetInt(1));
        break;
    case kDeleteLinks:
        result = engine->DeleteLinks(DocumentArgument(args.Get(0)));
        break;
    case kPositions:
        result = engine->UpdatePositions(DocumentArgument(args.Get(0)), database);
        break;
    }
    // Each case leaves an integer in result, so a script gets one value back from every method. An
    // error thrown while arguments are read skips the push.
    Val value;
    value.SetInt(result);
    ex.Push(value);
    ex.ReturnFromCall();
}
