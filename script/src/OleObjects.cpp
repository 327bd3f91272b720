// OLE automation for scripts: "OLEobject" drives an automation server through IDispatch by member name, and
// OleArrObj carries arrays to and from SAFEARRAYs.
#include "OleObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "core/DateTime.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/Resources.h"
#include "script/ClassObj.h"
#include "script/DateObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

namespace {

// Code of every error that OleAutoError::Raise throws; the cause is told only by the message text.
constexpr int32_t kErrOle = 7075;
// Counts the terminating zero, so a message holds at most 767 characters.
constexpr size_t kMessageSize = 768;
// The order must match the ids that follow kIdDim, as OleArrObj::FindMember computes the id from
// the position.
const char kOleArrayNames[] = "dim\0lBound\0uBound\0getItem\0setItem\0";

// Number of live OLE users: each OleString and AutoCtl counts as one.
int oleUsers = 0;
// 0: OLE is initialized; 1: no user; 2: wrong major version; 3: minor version too low; 4:
// OleInitialize failed.
int oleState = 1;

void ReturnOle(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// The new expression gives undefined: the placeholder goes.
void NewGivesUndefined(Executor& ex) {
    // This is the slot that NativeArgs::SetInstance would fill, so the arguments must already be
    // popped. The undefined pushed at the end matches what SetInstance pushes.
    const uint32_t n = ex.stack.Count();
    if (n < 5) ThrowError(kErrBounds);
    Val& place = ex.stack.At(n - 5);
    if (place.Tag() != kTagObject) ThrowError(kErrStack);
    place = Val();
    ex.Push(Val::Undefined());
}

// The length comes from the BSTR, not from a terminator, so embedded zeros are converted too. A
// null or empty text, or a failed conversion, gives an empty string.
std::string AnsiOf(BSTR text) {
    if (!text) return {};
    const int length = int(SysStringLen(text));
    if (!length) return {};
    std::string out(size_t(length) * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), int(out.size()), nullptr, nullptr);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// The caller owns the result. An empty text skips the conversion, since MultiByteToWideChar treats
// a length of 0 as an error, and still gives a valid empty BSTR.
BSTR BstrOf(const char* ansi) {
    const int length = int(strlen(ansi));
    std::vector<char16_t> wide(size_t(length) + 1);
    const int n = length ? MultiByteToWideChar(CP_ACP, 0, ansi, length, wide.data(), length) : 0;
    BSTR b = SysAllocStringLen(wide.data(), UINT(std::max(n, 0)));
    if (!b) ThrowError(kErrNoMemory);
    return b;
}

// Appends one formatted part, ". " before it when the message has one.
void AppendPart(std::string& message, int32_t id, ...) {
    char part[kMessageSize];
    va_list args;
    va_start(args, id);
    FormatResStringV(id, part, sizeof part, args);
    va_end(args);
    if (!message.empty()) message += ". ";
    message += part;
    // The cut is made after each part, so a long early part can crowd out the later ones.
    if (message.size() > kMessageSize - 1) message.resize(kMessageSize - 1);
}

// new OLEobject(progId)
void ConstructOleObject(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> name(args.GetString(0));
    // Besides converting the name, this object counts as an OLE user, so it must exist before
    // OleState() is asked; otherwise OLE might not be initialized yet.
    OleString progId(name.get());
    // When OLE is not available the script gets undefined instead of an error.
    if (OleState() != 0) {
        NewGivesUndefined(ex);
        return;
    }
    // Raise always throws, so each step below runs only after the one before it succeeded.
    OleAutoError reporter;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.Bstr(), &clsid);
    if (FAILED(hr)) reporter.Raise(10, hr, nullptr, 0, nullptr, 0);
    IUnknown* unknown = nullptr;
    // IUnknown is requested first and IDispatch separately, so that a server that starts but
    // offers no automation is reported as kind 12 and not as a failed start, kind 11.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&unknown));
    if (FAILED(hr) || !unknown) reporter.Raise(11, hr, nullptr, 0, nullptr, 0);
    IDispatch* dispatch = nullptr;
    hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // Released before the result is checked, so the error path does not keep the server alive.
    unknown->Release();
    if (FAILED(hr) || !dispatch) reporter.Raise(12, hr, nullptr, 0, nullptr, 0);
    // AutoCtl takes over the dispatch reference and adds itself as an OLE user while progId still
    // counts as one, so OLE stays initialized throughout.
    OwnedObject held(new AutoCtl(dispatch));
    args.SetInstance(held.Take());
}

// new OLEarray(n, low1, high1, ...)
OleArrObj* MakeDimensions(const NativeArgs& args, int32_t dims, int32_t level) {
    // Each level reads its own pair of bounds. For new OLEarray(2, 0, 1, 5, 7), level 0 reads
    // arguments 1 and 2 (0 to 1) and level 1 reads 3 and 4 (5 to 7).
    const int32_t low = args.GetInt(uint32_t(1 + 2 * level)), high = args.GetInt(uint32_t(2 + 2 * level));
    // The second value is the number of dimensions from this level inward: 2 for the outer array
    // of the example, 1 for the inner ones.
    OwnedObject held(new OleArrObj(low, dims - level));
    if (level + 1 < dims) {
        auto* self = static_cast<OleArrObj*>(held.Take());
        // Ownership goes to a second holder because self is needed as an OleArrObj in the loop; an
        // error in a deeper level then still releases this one.
        OwnedObject again(self);
        // The 64-bit counter lets the loop end even when high is 2147483647, where a 32-bit one
        // would overflow.
        for (int64_t i = low; i <= high; ++i) {
            Val element;
            OleArrObj* inner = MakeDimensions(args, dims, level + 1);
            element.SetObject(inner);
            // The element has its own reference by now, so the one from creation is dropped.
            inner->Release();
            self->Append(element);
        }
        return static_cast<OleArrObj*>(again.Take());
    }
    return static_cast<OleArrObj*>(held.Take());
}

void ConstructOleArray(Executor& ex) {
    NativeArgs args(ex);
    const int32_t dims = args.GetInt(0);
    if (dims < 1) ThrowError(kErrInvalidArgument);
    // One argument for the count and two for each dimension: two dimensions need five.
    if (args.Count() < uint32_t(1 + 2 * dims)) ThrowError(kErrArgumentCount);
    // All bounds are checked before anything is built. Equal bounds are accepted and mean one
    // position.
    for (int32_t d = 0; d < dims; ++d)
        if (args.GetInt(uint32_t(2 + 2 * d)) < args.GetInt(uint32_t(1 + 2 * d))) ThrowError(kErrInvalidArgument);
    args.SetInstance(MakeDimensions(args, dims, 0));
}

// An "OLEarray" from dimension d (from 1) of a SAFEARRAY.
OleArrObj* ArrayFromSafeArray(SAFEARRAY* sa, UINT d, std::vector<LONG>& index, OleAutoError& reporter) {
    const UINT dims = SafeArrayGetDim(sa);
    // Only the outermost call checks the dimension count and sizes index; the deeper calls share
    // that vector.
    if (d == 1) {
        if (dims == 0) reporter.Raise(5, E_UNEXPECTED, nullptr, 0, nullptr, 0);
        index.assign(dims, 0);
    }
    LONG low, high;
    HRESULT hr = SafeArrayGetLBound(sa, d, &low);
    if (FAILED(hr)) reporter.Raise(6, hr, nullptr, 0, nullptr, 0);
    hr = SafeArrayGetUBound(sa, d, &high);
    if (FAILED(hr)) reporter.Raise(7, hr, nullptr, 0, nullptr, 0);
    // Dimensions left from here inward: in an array of three, d = 1 gives 3 and d = 3 gives 1.
    OwnedObject held(new OleArrObj(low, int32_t(dims - d + 1)));
    auto* array = static_cast<OleArrObj*>(held.Take());
    OwnedObject again(array);
    for (LONG i = low; i <= high; ++i) {
        // Each level writes only its own place, so at the innermost level index holds the complete
        // position of one element.
        index[d - 1] = i;
        Val element;
        if (d == dims) {
            VARIANT v;
            VariantInit(&v);
            hr = SafeArrayGetElement(sa, index.data(), &v);
            if (FAILED(hr)) reporter.Raise(8, hr, nullptr, 0, nullptr, 0);
            VariantToValue(element, v);
            // SafeArrayGetElement delivers a copy, whose strings and references must be freed
            // after the conversion.
            VariantClear(&v);
        } else {
            OleArrObj* inner = ArrayFromSafeArray(sa, d + 1, index, reporter);
            element.SetObject(inner);
            inner->Release();
        }
        array->Append(element);
    }
    return static_cast<OleArrObj*>(again.Take());
}

// Copies the nested arrays into sa one level per dimension, with the recursion mirroring
// ArrayFromSafeArray. Arrays created for elements are added to made, which the caller goes on to
// release.
void FillSafeArray(SAFEARRAY* sa, OleArrObj& level, UINT d, std::vector<LONG>& index,
                   std::vector<SAFEARRAY*>* made) {
    const UINT dims = SafeArrayGetDim(sa);
    for (uint32_t i = 0; i < level.Count(); ++i) {
        // SAFEARRAY positions count from the lower bound: with a lower bound of 5, element 2 goes
        // to position 7.
        index[d - 1] = level.LowerBound() + LONG(i);
        const Val& element = level.At(i);
        if (d == dims) {
            VARIANT v;
            ValueToVariant(v, element, made);
            const HRESULT hr = SafeArrayPutElement(sa, index.data(), &v);
            // SafeArrayPutElement stores a copy, so the local variant is cleared whether or not
            // the call succeeded.
            VariantClear(&v);
            if (FAILED(hr)) level.Raise(9, hr, nullptr, 0, nullptr, 0);
        } else {
            auto* inner = dynamic_cast<OleArrObj*>(element.Object());
            // An element that should be an inner array but is not is passed over, and its
            // positions stay VT_EMPTY.
            if (inner) FillSafeArray(sa, *inner, d + 1, index, made);
        }
    }
}

// Takes each dimension's bounds from the first element of the level above, so the nested arrays
// are expected to be rectangular. A sibling that is longer makes SafeArrayPutElement fail later,
// while a shorter one leaves empty positions.
SAFEARRAY* MakeSafeArray(OleArrObj& outer) {
    std::vector<SAFEARRAYBOUND> bounds;
    OleArrObj* level = &outer;
    for (;;) {
        bounds.push_back(SAFEARRAYBOUND{level->Count(), level->LowerBound()});
        if (level->Dims() <= 1) break;
        // An empty outer level has no first element to tell the next dimension's bounds, and is
        // refused.
        OleArrObj* next = level->Count() ? dynamic_cast<OleArrObj*>(level->At(0).Object()) : nullptr;
        if (!next) ThrowError(kErrInvalidArgument);
        level = next;
    }
    // The bounds run from the outermost dimension inward, the order in which FillSafeArray fills
    // index.
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, UINT(bounds.size()), bounds.data());
    if (!sa) ThrowError(kErrNoMemory);
    return sa;
}

}  // namespace

// AutoCtl and OleArrObj take their class from these two records, so objects converted from a
// VARIANT have the same class as those made with new.
ClassGlobal OleObjectClass("OLEobject", MakeClassObj<ConstructOleObject>);
ClassGlobal OleArrayClass("OLEarray", MakeClassObj<ConstructOleArray>);

// ---- the OLE user count

int OleAddUser() {
    // Only the first user checks the version and initializes OLE. Later users get the stored
    // state, also a failed one, which is not tried again until the last user has gone.
    if (oleUsers++ == 0) {
        const DWORD version = OleBuildVersion();
        // OleBuildVersion has the major version in the high word, which must match exactly, and
        // the minor in the low word, which may be higher.
        if ((version >> 16) != 23) {
            oleState = 2;
        } else if ((version & 0xFFFF) < 639) {
            oleState = 3;
        } else {
            // S_FALSE, for OLE already initialized on this thread, counts as success as well and
            // needs its own OleUninitialize.
            oleState = SUCCEEDED(OleInitialize(nullptr)) ? 0 : 4;
        }
    }
    return oleState;
}

int OleRelease() {
    // The state before the release is returned, since the last release resets it.
    const int found = oleState;
    if (oleUsers > 0 && --oleUsers == 0) {
        // OleUninitialize must balance a successful OleInitialize only, so states 2 to 4 skip it.
        if (oleState == 0) OleUninitialize();
        oleState = 1;
    }
    return found;
}

int OleState() { return oleState; }

// ---- OleString

OleString::OleString() { OleAddUser(); }

// Delegating to the default constructor completes the object first, so if SetAnsi throws, the
// destructor still runs and the user count stays balanced.
OleString::OleString(const char* text) : OleString() { SetAnsi(text); }

OleString::~OleString() {
    SysFreeString(bstr);
    OleRelease();
}

// Null is taken as an empty text. The old BSTR is dropped and a new one is made only when Bstr()
// asks for it.
void OleString::SetAnsi(const char* text) {
    ansi = text ? text : "";
    haveAnsi = true;
    SysFreeString(bstr);
    bstr = nullptr;
}

// Stores a copy with its full length, embedded zeros included. The text must not be this object's
// own BSTR, which is freed first.
void OleString::SetBstr(BSTR text) {
    SysFreeString(bstr);
    bstr = SysAllocStringLen(text, SysStringLen(text));
    if (!bstr && text) ThrowError(kErrNoMemory);
    haveAnsi = false;
}

// The result is borrowed: it lasts until the next SetAnsi or SetBstr or the end of this object.
BSTR OleString::Bstr() {
    if (!bstr) bstr = BstrOf(haveAnsi ? ansi.c_str() : "");
    return bstr;
}

const char* OleString::Ansi() {
    // Converted once and kept; SetBstr clears the flag so that a stale text is not returned.
    if (!haveAnsi) {
        ansi = AnsiOf(bstr);
        haveAnsi = true;
    }
    return ansi.c_str();
}

// ---- OleAutoError

void OleAutoError::Names::Insert(const char* name, DISPID id) {
    auto at = std::lower_bound(names.begin(), names.end(), id,
                               [](const Name& n, DISPID v) { return uint32_t(n.id) < uint32_t(v); });
    if (at != names.end() && at->id == id) return;
    // Computed before reserve, which can move the elements and invalidate the iterator.
    const size_t position = size_t(at - names.begin());
    if (names.size() == names.capacity()) names.reserve(names.size() + 10);
    names.insert(names.begin() + long(position), Name{id, name});
}

// Gives null for an id that was not inserted. The pointer leads into the list and is good only
// until the next Insert.
const char* OleAutoError::Names::Find(DISPID id) const {
    auto at = std::lower_bound(names.begin(), names.end(), id,
                               [](const Name& n, DISPID v) { return uint32_t(n.id) < uint32_t(v); });
    return at != names.end() && at->id == id ? at->name.c_str() : nullptr;
}

// Builds the message from two parts, the operation that failed (kind) and the reason (hr), and
// always throws. A code with no case adds no reason. The argument counts from 1, and 0 means that
// none is known.
void OleAutoError::Raise(int kind, HRESULT hr, const char* name, DISPID id, EXCEPINFO* info, UINT argument) {
    std::string message;
    const char* member = names.Find(id);
    if (!member) member = "";
    switch (kind) {
    case 1: AppendPart(message, 7050, member); break;
    case 2: AppendPart(message, 7051, member); break;
    case 3: AppendPart(message, 7052, member); break;
    case 4: AppendPart(message, 7029, name ? name : ""); break;
    default:
        // Kinds 5 to 12 map to consecutive texts: 5 to 7053, 8 to 7056, 12 to 7060.
        if (kind >= 5 && kind <= 12) AppendPart(message, 7053 + (kind - 5));
        break;
    }
    char position[16];
    snprintf(position, sizeof position, "%u", argument);
    switch (hr) {
    case E_UNEXPECTED: AppendPart(message, 7102); break;
    case DISP_E_UNKNOWNINTERFACE: AppendPart(message, 7067); break;
    case DISP_E_MEMBERNOTFOUND: AppendPart(message, 7064); break;
    case DISP_E_PARAMNOTFOUND:
        if (argument) AppendPart(message, 7062, position);
        break;
    case DISP_E_TYPEMISMATCH:
        if (argument) AppendPart(message, 7063, position);
        break;
    case DISP_E_UNKNOWNNAME: AppendPart(message, 7029, ""); break;
    case DISP_E_NONAMEDARGS: AppendPart(message, 7065); break;
    case DISP_E_BADVARTYPE: AppendPart(message, 7030, ""); break;
    case DISP_E_EXCEPTION:
        if (info) {
            // The texts are copied before the server's strings are freed; the pointers are then
            // nulled so that the caller cannot free them again.
            const std::string source = AnsiOf(info->bstrSource), description = AnsiOf(info->bstrDescription);
            AppendPart(message, 7061, source.c_str(), description.c_str());
            SysFreeString(info->bstrSource);
            SysFreeString(info->bstrDescription);
            SysFreeString(info->bstrHelpFile);
            info->bstrSource = info->bstrDescription = info->bstrHelpFile = nullptr;
        }
        break;
    case DISP_E_OVERFLOW: AppendPart(message, 7066); break;
    case DISP_E_BADINDEX: AppendPart(message, 7068); break;
    case DISP_E_UNKNOWNLCID: AppendPart(message, 7069); break;
    case DISP_E_BADPARAMCOUNT: AppendPart(message, 7020, ""); break;
    case DISP_E_PARAMNOTOPTIONAL: AppendPart(message, 7031); break;
    case REGDB_E_WRITEREGDB: AppendPart(message, 7071); break;
    case REGDB_E_CLASSNOTREG: AppendPart(message, 7070); break;
    case CO_E_CLASSSTRING: AppendPart(message, 7072); break;
    case E_OUTOFMEMORY: AppendPart(message, 652); break;
    case E_INVALIDARG: AppendPart(message, 7001, ""); break;
    default: break;
    }
    ThrowError(kErrOle, 0, message.c_str());
}

// ---- conversions

void VariantToValue(Val& out, const VARIANT& in) {
    // Types without a case below, and null pointers, leave out as it is after this call.
    out.Clear();
    const bool byRef = in.vt & VT_BYREF;
    const VARTYPE type = VARTYPE(in.vt & ~VT_BYREF);
    if (type & VT_ARRAY) {
        // By reference, the variant holds the address of an array pointer, so there are two
        // pointers to check.
        SAFEARRAY* sa = byRef ? (in.pparray ? *in.pparray : nullptr) : in.parray;
        if (!sa) return;
        OleAutoError reporter;
        std::vector<LONG> index;
        OleArrObj* array = ArrayFromSafeArray(sa, 1, index, reporter);
        out.SetObject(array);
        array->Release();
        return;
    }
    // The field passed in serves to select the type: for in.iVal, byref is read as a pointer to
    // short. That is why a null byref must be turned away before the first use.
    auto ref = [&](auto field) { return byRef ? *static_cast<decltype(field)*>(in.byref) : field; };
    if (byRef && !in.byref) return;
    switch (type) {
    case VT_I2: out.SetInt(ref(in.iVal)); break;
    case VT_I4: out.SetInt(ref(in.lVal)); break;
    case VT_R4: out.SetDouble(ref(in.fltVal)); break;
    case VT_R8: out.SetDouble(ref(in.dblVal)); break;
    case VT_DATE: {
        // Both dates count in days, so the difference is the days since 1970 and the factor turns
        // them into milliseconds: 1.5 days give 129600000.
        auto* date = new DateObj((ref(in.date) - UnixEpochDays()) * 86400000.0);
        out.SetObject(date);
        date->Release();
        break;
    }
    case VT_BSTR: out.SetString(AnsiOf(ref(in.bstrVal)).c_str()); break;
    case VT_DISPATCH: {
        IDispatch* d = ref(in.pdispVal);
        if (!d) break;
        // The variant keeps its own reference and AutoCtl releases one in its destructor, so a
        // second is needed.
        d->AddRef();
        auto* object = new AutoCtl(d);
        out.SetObject(object);
        object->Release();
        break;
    }
    // Only the low byte counts: VARIANT_TRUE, which is -1, gives true.
    case VT_BOOL: out.SetBool((ref(in.boolVal) & 0xFF) != 0); break;
    case VT_VARIANT:
        if (byRef && in.pvarVal) VariantToValue(out, *in.pvarVal);
        break;
    case VT_UNKNOWN: {
        IUnknown* u = ref(in.punkVal);
        IDispatch* d = nullptr;
        // QueryInterface already returns a counted reference, so there is no AddRef as for
        // VT_DISPATCH. An object without IDispatch gives no value.
        if (!u || FAILED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d) break;
        auto* object = new AutoCtl(d);
        out.SetObject(object);
        object->Release();
        break;
    }
    case VT_UI1: out.SetInt(ref(in.bVal)); break;
    default: break;
    }
}

// VariantClear on out frees a string or an object reference, but not an array, which is passed by
// reference; that is why arrays are listed in made. Values and objects with no matching case stay
// VT_EMPTY.
void ValueToVariant(VARIANT& out, const Val& in, std::vector<SAFEARRAY*>* made) {
    VariantInit(&out);
    switch (in.Tag()) {
    case kTagInt:
        out.vt = VT_I4;
        out.lVal = in.Int();
        return;
    case kTagBool:
        out.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1.
        out.boolVal = in.Int() ? -1 : 0;
        return;
    // Numbers the table leaves out go as doubles rather than as nothing.
    case kTagDouble:
        out.vt = VT_R8;
        out.dblVal = in.Double();
        return;
    case kTagPosInf:
    case kTagNegInf:
    case kTagNaN:
        out.vt = VT_R8;
        out.dblVal = in.Tag() == kTagNaN ? std::nan("") : in.Tag() == kTagPosInf ? HUGE_VAL : -HUGE_VAL;
        return;
    case kTagObject: break;
    default: return;
    }
    ValObj* object = in.Object();
    if (auto* s = dynamic_cast<StringObj*>(object)) {
        out.vt = VT_BSTR;
        out.bstrVal = BstrOf(s->Text());
    } else if (auto* d = dynamic_cast<DateObj*>(object)) {
        out.vt = VT_DATE;
        out.date = d->Value().Days();
    } else if (auto* a = dynamic_cast<OleArrObj*>(object)) {
        SAFEARRAY* sa = MakeSafeArray(*a);
        // Listed first, so that it goes even when filling fails.
        if (made) made->push_back(sa);
        std::vector<LONG> index(SafeArrayGetDim(sa), 0);
        FillSafeArray(sa, *a, 1, index, made);
        // pparray needs the address of an array pointer that is still valid after this function
        // returns, so that pointer gets a heap cell.
        auto** holder = new SAFEARRAY*(sa);
        if (made) made->push_back(reinterpret_cast<SAFEARRAY*>(holder));
        out.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
        out.pparray = holder;
    } else if (auto* o = dynamic_cast<AutoCtl*>(object)) {
        out.vt = VT_DISPATCH;
        out.pdispVal = o->Dispatch();
        // VariantClear will release one reference, and the script object must keep its own.
        out.pdispVal->AddRef();
    }
}

// ---- AutoCtl

AutoCtl::AutoCtl(IDispatch* dispatch_) : ValObj(OleObjectClass.GetClass()), dispatch(dispatch_) { OleAddUser(); }

AutoCtl::~AutoCtl() {
    // The server goes first, because OleRelease may shut OLE down when this was the last user.
    if (dispatch) dispatch->Release();
    OleRelease();
}

int32_t AutoCtl::FindMember(const char* name, bool create) {
    // Built-in member names win over members of the server with the same name.
    const int32_t base = ValObj::FindMember(name, create);
    if (base != kIdUnknown) return base;
    OleString text(name);
    OLECHAR* names[] = {text.Bstr()};
    DISPID id = 0;
    const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (FAILED(hr)) Raise(4, hr, name, 0, nullptr, 0);
    // Remembered for Invoke, which retries a failed call of this member as an indexed property.
    // The comparison is case-sensitive.
    if (strcmp(name, "Item") == 0) itemId = id;
    // An id is all that Invoke gets, so the name is kept for its error messages.
    this->names.Insert(name, id);
    return id;
}

void AutoCtl::GetMember(int32_t id, Val& out) {
    // Ids from -16 to -1 belong to the base object here and in SetMember and CallMethod; the rest
    // are passed to the server as DISPIDs.
    if (id >= -16 && id <= -1) {
        ValObj::GetMember(id, out);
        return;
    }
    // Read into a local value, so out keeps its old content when Invoke throws.
    Val result;
    Invoke(id, DISPATCH_PROPERTYGET, {}, &result);
    out.Clear();
    out = std::move(result);
}

void AutoCtl::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id >= -16 && id <= -1) {
        ValObj::SetMember(id, value, ex);
        return;
    }
    Invoke(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

void AutoCtl::CallMethod(int32_t id, Executor& ex) {
    if (id >= -16 && id <= -1) {
        ValObj::CallMethod(id, ex);
        return;
    }
    // Popping the arguments may drop the last reference to this object from the stack; self keeps
    // it alive until the call is done.
    Val self;
    self.SetObject(this);
    std::vector<Val> args;
    {
        // The arguments are copied out and the popped list is let go before the server is called.
        NativeArgs popped(ex);
        for (uint32_t i = 0; i < popped.Count(); ++i) args.push_back(popped.Get(i));
    }
    Val result;
    Invoke(id, DISPATCH_METHOD, args, &result);
    ReturnOle(ex, result);
}

// Makes a single attempt and returns its code instead of raising it. After a failure the strings
// in info belong to the caller. Errors from converting values are thrown, after the variants are
// cleared.
HRESULT AutoCtl::InvokeOnce(DISPID id, WORD flags, const std::vector<Val>& args, bool named, Val* result,
                            EXCEPINFO& info, UINT& argument) {
    std::vector<SAFEARRAY*> made;
    std::vector<VARIANT> variants(args.size());
    for (VARIANT& v : variants) VariantInit(&v);
    auto cleanUp = [&] {
        for (VARIANT& v : variants) VariantClear(&v);
        // The holders (pointers to arrays) and the arrays, made in pairs.
        for (size_t i = 0; i + 1 < made.size(); i += 2) {
            SafeArrayDestroy(made[i]);
            delete reinterpret_cast<SAFEARRAY**>(made[i + 1]);
        }
        if (made.size() % 2) SafeArrayDestroy(made.back());
    };
    HRESULT hr;
    VARIANT out;
    VariantInit(&out);
    try {
        // IDispatch expects the arguments last first: of three, args[0] goes to variants[2].
        for (size_t i = 0; i < args.size(); ++i) ValueToVariant(variants[args.size() - 1 - i], args[i], &made);
        // A property put must pass its value as an argument named DISPID_PROPERTYPUT.
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{variants.empty() ? nullptr : variants.data(), named ? &putId : nullptr, UINT(args.size()),
                          named ? 1u : 0u};
        info = EXCEPINFO{};
        UINT argErr = 0;
        hr = dispatch->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params,
                              flags == DISPATCH_PROPERTYPUT || !result ? nullptr : &out, &info, &argErr);
        // Turns the index in the reversed list into a position from 1: of three arguments, 0
        // becomes 3 and 2 becomes 1.
        argument = FAILED(hr) && argErr < args.size() ? UINT(args.size()) - argErr : 0;
        // Inside the try block because this conversion can throw too, and out must be cleared then
        // as well.
        if (SUCCEEDED(hr) && result) VariantToValue(*result, out);
    } catch (...) {
        VariantClear(&out);
        cleanUp();
        throw;
    }
    VariantClear(&out);
    cleanUp();
    return hr;
}

void AutoCtl::Invoke(DISPID id, WORD flags, const std::vector<Val>& args, Val* result) {
    EXCEPINFO info{};
    UINT argument = 0;
    // This first code and info are kept through the retries, since they are what is reported if
    // nothing works.
    const HRESULT hr = InvokeOnce(id, flags, args, flags == DISPATCH_PROPERTYPUT, result, info, argument);
    if (SUCCEEDED(hr)) return;
    // Retries: the item as an indexed property, then a property read with
    // the same arguments and no value wanted.
    EXCEPINFO ignored{};
    UINT ignoredArgument = 0;
    // Covers servers that offer Item as a property with an index, so that Item(3) written as a
    // call becomes a property read with the argument 3.
    if (id == itemId && args.size() == 1) {
        Val value;
        if (SUCCEEDED(InvokeOnce(id, DISPATCH_PROPERTYGET, args, false, &value, ignored, ignoredArgument))) {
            if (result) *result = std::move(value);
            // Raise would free the strings of the first attempt; leaving without it means freeing
            // them here.
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrHelpFile);
            return;
        }
        SysFreeString(ignored.bstrSource);
        SysFreeString(ignored.bstrDescription);
        SysFreeString(ignored.bstrHelpFile);
    }
    // The pointers just freed must not be seen again by the clean-up below.
    ignored = EXCEPINFO{};
    if (SUCCEEDED(InvokeOnce(id, DISPATCH_PROPERTYGET, args, false, nullptr, ignored, ignoredArgument))) {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        return;
    }
    SysFreeString(ignored.bstrSource);
    SysFreeString(ignored.bstrDescription);
    SysFreeString(ignored.bstrHelpFile);
    // Numbers the operation as Raise expects it: 1 for a put, 2 for a read, 3 for a method call.
    const int kind = flags == DISPATCH_METHOD ? 3 : flags == DISPATCH_PROPERTYGET ? 2 : 1;
    Raise(kind, hr, nullptr, id, &info, argument);
}

// ---- OleArrObj

OleArrObj::OleArrObj(int32_t lowerBound_, int32_t dims_)
    : ArrObj(OleArrayClass.GetClass()), lowerBound(lowerBound_), dims(dims_) {}

int32_t OleArrObj::FindMember(const char* name, bool create) {
    // Position 1 ("dim") becomes kIdDim and the others follow. Names not listed go straight to
    // ValObj, so the lookup of ArrObj is not consulted.
    if (int32_t pos = FindMemberName(kOleArrayNames, name)) return kIdDim + pos - 1;
    return ValObj::FindMember(name, create);
}

void OleArrObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdDim: out.Clear(); out.SetInt(dims); return;
    case kIdLBound: out.Clear(); out.SetInt(lowerBound); return;
    // Follows the current element count: a lower bound of 5 with three elements gives 7, and an
    // empty array gives one less than its lower bound.
    case kIdUBound: out.Clear(); out.SetInt(lowerBound + int32_t(Count()) - 1); return;
    default: ArrObj::GetMember(id, out);
    }
}

void OleArrObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdGetItem && id != kIdSetItem) {
        if (id >= -16 && id <= -1) {
            ValObj::CallMethod(id, ex);
            return;
        }
        ArrObj::CallMethod(id, ex);
        return;
    }
    // Holds this object while its arguments are popped and used, as in AutoCtl::CallMethod.
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    if (args.Count() < (id == kIdGetItem ? 1u : 2u)) ThrowError(kErrArgumentCount);
    // Subtracted in 64 bits, because an index of 2147483647 with a lower bound of -1 would
    // overflow 32 bits. With a lower bound of 5, index 7 is position 2.
    const int64_t position = int64_t(args.GetInt(0)) - lowerBound;
    // Positions outside lBound..uBound have no element.
    if (position < 0 || position >= int64_t(Count())) ThrowError(kErrBounds);
    // Stays undefined for setItem, which has no value to return.
    Val result;
    if (id == kIdGetItem)
        result.Assign(At(uint32_t(position)));
    else
        SetElement(uint32_t(position), args.Get(1));
    ReturnOle(ex, result);
}
