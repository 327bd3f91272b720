// OLE automation as an in-process dispatch registry: VARIANT, BSTR, SAFEARRAY and the class factory table
// that CoCreateInstance looks up.
#include "platform/ole.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/locale.h"

// Keeps COM-style values and objects inside the process. Variants, strings and arrays own what
// they hold: VariantCopy copies deeply, or adds a reference for an interface pointer, and
// VariantClear releases again, going through SafeArrayDestroy, which clears each element in turn.
// The State behind S() holds the class table, the initialise count and the number of live arrays.
// CLSIDFromProgID turns a registered name into a CLSID, and CoCreateInstance runs the matching
// factory, but only after a successful OleInitialize.
struct SAFEARRAY {
    VARTYPE type;
    std::vector<SAFEARRAYBOUND> bounds;
    std::vector<VARIANT> elements;
};

namespace {

struct OleClass {
    CLSID clsid;
    platform::OleFactory factory;
};

struct State {
    bool available = true;
    int initialised = 0;
    int arrays = 0;
    std::map<std::string, OleClass> classes;  // by ProgID
};

State& S() {
    static State s;
    return s;
}

std::string Narrow(const OLECHAR* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// The element offset of indices, or -1 outside the bounds.
long Offset(const SAFEARRAY* a, const LONG* indices) {
    // Row-major, with the last index moving fastest. With 3 elements from 1 and 4 elements from 0,
    // the indices {2, 3} give 0 * 3 + 1 = 1, then 1 * 4 + 3 = 7.
    long offset = 0;
    for (size_t d = 0; d < a->bounds.size(); ++d) {
        const long i = long(indices[d]) - a->bounds[d].lLbound;
        if (i < 0 || i >= long(a->bounds[d].cElements)) return -1;
        offset = offset * long(a->bounds[d].cElements) + i;
    }
    return offset;
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof a) == 0; }
const IID IID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Overwrites without releasing, so use it on raw memory or on a variant whose contents are owned
// elsewhere; VariantClear is the one that frees.
void VariantInit(VARIANT* v) {
    memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference variant points at someone else's data, so it is emptied and nothing is freed.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            SafeArrayDestroy(v->parray);
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* out, const VARIANT* in) {
    if (!out || !in) return E_INVALIDARG;
    // The old value has to go before the raw assignment below overwrites the pointer to it, so out
    // must already be a valid variant.
    VariantClear(out);
    *out = *in;
    if (in->vt & VT_BYREF) return S_OK;
    if (in->vt & VT_ARRAY) {
        if (!in->parray) return S_OK;
        SAFEARRAY* copy = SafeArrayCreate(in->parray->type, UINT(in->parray->bounds.size()), in->parray->bounds.data());
        if (!copy) return E_OUTOFMEMORY;
        // SafeArrayCreate set the new elements to VT_EMPTY, so the clear inside each copy has
        // nothing to release. Nested arrays copy through the same recursion.
        for (size_t i = 0; i < copy->elements.size(); ++i) VariantCopy(&copy->elements[i], &in->parray->elements[i]);
        out->parray = copy;
    } else if (in->vt == VT_BSTR) {
        out->bstrVal = in->bstrVal ? SysAllocStringLen(in->bstrVal, SysStringLen(in->bstrVal)) : nullptr;
    } else if ((in->vt == VT_DISPATCH || in->vt == VT_UNKNOWN) && in->punkVal) {
        in->punkVal->AddRef();
    }
    return S_OK;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // A 4-byte count of bytes, the characters, a terminating zero.
    auto* block = static_cast<uint8_t*>(::operator new(4 + (size_t(length) + 1) * 2, std::nothrow));
    if (!block) return nullptr;
    // The prefix leaves out the terminator: 3 characters give a prefix of 6 in a block of 4 + 8 =
    // 12 bytes. The returned pointer is past the prefix, which is why SysFreeString and
    // SysStringLen step back 4 bytes.
    const uint32_t bytes = length * 2;
    memcpy(block, &bytes, 4);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 4);
    if (text) memcpy(chars, text, size_t(length) * 2);
    else memset(chars, 0, size_t(length) * 2);
    chars[length] = 0;
    return chars;
}

void SysFreeString(BSTR text) {
    if (text) ::operator delete(reinterpret_cast<uint8_t*>(text) - 4);
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - 4, 4);
    return bytes / 2;
}

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, const SAFEARRAYBOUND* bounds) {
    if (type != VT_VARIANT || dims == 0 || !bounds) return nullptr;
    size_t count = 1;
    for (UINT d = 0; d < dims; ++d) {
        // Testing after each factor keeps the product from wrapping where size_t has 64 bits: at
        // most 2^26 times a 32-bit count stays below 2^58. A dimension of 0 elements gives an
        // array without elements.
        count *= bounds[d].cElements;
        if (count > (size_t(1) << 26)) return nullptr;
    }
    auto* a = new (std::nothrow) SAFEARRAY{type, std::vector<SAFEARRAYBOUND>(bounds, bounds + dims), {}};
    if (!a) return nullptr;
    a->elements.resize(count);
    for (VARIANT& v : a->elements) VariantInit(&v);
    ++S().arrays;
    return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    for (VARIANT& v : a->elements) VariantClear(&v);
    delete a;
    --S().arrays;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* a) { return a ? UINT(a->bounds.size()) : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound || dim < 1 || dim > a->bounds.size()) return DISP_E_BADINDEX;
    *bound = a->bounds[dim - 1].lLbound;
    return S_OK;
}

// The bound is inclusive: 5 elements from 1 end at 5, and a dimension without elements gives one
// less than its lower bound. dim counts from 1.
HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound || dim < 1 || dim > a->bounds.size()) return DISP_E_BADINDEX;
    *bound = a->bounds[dim - 1].lLbound + LONG(a->bounds[dim - 1].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* a, const LONG* indices, void* out) {
    if (!a || !indices || !out) return E_INVALIDARG;
    const long at = Offset(a, indices);
    if (at < 0) return DISP_E_BADINDEX;
    auto* v = static_cast<VARIANT*>(out);
    // out may be uninitialised memory, and VariantCopy would try to free what it found there. A
    // value the caller still owns in out is therefore not released.
    VariantInit(v);
    return VariantCopy(v, &a->elements[size_t(at)]);
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, const LONG* indices, const void* value) {
    if (!a || !indices || !value) return E_INVALIDARG;
    const long at = Offset(a, indices);
    if (at < 0) return DISP_E_BADINDEX;
    return VariantCopy(&a->elements[size_t(at)], static_cast<const VARIANT*>(value));
}

HRESULT OleInitialize(void*) {
    if (!S().available) return E_FAIL;
    ++S().initialised;
    return S_OK;
}

void OleUninitialize() {
    if (S().initialised > 0) --S().initialised;
}

DWORD OleBuildVersion() { return DWORD(23) << 16 | 640; }

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    auto it = S().classes.find(Narrow(progId));
    if (it == S().classes.end()) return CO_E_CLASSSTRING;
    *clsid = it->second.clsid;
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return E_INVALIDARG;
    if (S().initialised <= 0) return E_UNEXPECTED;
    // The table is keyed by ProgID, so a CLSID is found by scanning; if two names share one, the
    // first in name order is used.
    for (const auto& [name, c] : S().classes) {
        if (!(c.clsid == clsid)) continue;
        IUnknown* object = c.factory();
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        // Drops the factory's reference, so the caller holds just the one QueryInterface added,
        // and a refused interface leaves none behind.
        object->Release();
        return hr;
    }
    return REGDB_E_CLASSNOTREG;
}

namespace platform {

void RegisterOleClass(const char* progId, const CLSID& clsid, OleFactory factory) {
    S().classes[progId] = OleClass{clsid, factory};
}
void UnregisterOleClass(const char* progId) { S().classes.erase(progId); }
void SetOleAvailable(bool available) { S().available = available; }
int SafeArrayCount() { return S().arrays; }

}  // namespace platform
