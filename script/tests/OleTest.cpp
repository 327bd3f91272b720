// "OLEobject" and "OLEarray" against a fake automation server the test
// registers with the platform's dispatch registry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/LangDll.h"
#include "platform/ole.h"
#include "OleObjects.h"

namespace {

using librarytest::SourceRun;

// Runs script source that creates OLEobject and OLEarray values, and checks what reaches a fake
// automation server and what comes back. The fixture registers FakeServer under "Fake.Server"
// before each test, so the script finds it by name, asks it for a member's id and then calls
// Invoke with that id. Invoke answers with values the script returns as text, or with failures
// that must become error texts. Arguments are checked another way: the Take member records them in
// the shared variable received, which the test reads after the run.
const CLSID kFakeClsid{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// A null pointer gives the empty text. Only the low byte of each character is kept, which is
// enough for the plain names used here.
std::string Narrow(const OLECHAR* s) {
    std::string out;
    for (; s && *s; ++s) out += char(*s);
    return out;
}

// The caller owns the returned string. Invoke passes it on through EXCEPINFO, whose receiver has
// to free it.
BSTR Wide(const char* s) {
    std::u16string w(s, s + strlen(s));
    return SysAllocString(w.c_str());
}

// What the last "Take" call received.
struct Received {
    std::vector<VARTYPE> types;
    std::vector<std::string> arrayElements;  // vt:text of each element
    // An upper bound below the lower one stands for no array received yet.
    LONG lower = 0, upper = -1;
    int arraysDuringCall = 0;
    double number = 0;
};
Received received;

class FakeServer final : public IDispatch {
public:
    // The order must match kNames in GetIDsOfNames, where an id is the index plus one: "Child" has
    // index 3 and gets kChild, 4.
    enum : DISPID { kValue = 1, kAdd, kItem, kChild, kRange, kFail, kTake };

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            // COM hands out each interface pointer with a reference of its own, which the caller
            // releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            // The object is gone after the delete, so refs may no longer be read.
            return 0;
        }
        return refs;
    }
    HRESULT GetIDsOfNames(const IID&, OLECHAR** names, UINT, LCID, DISPID* ids) override {
        static const char* const kNames[] = {"Value", "Add", "Item", "Child", "Range", "Fail", "Take"};
        for (DISPID i = 0; i < 7; ++i)
            if (Narrow(names[0]) == kNames[i]) {
                *ids = i + 1;
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* info,
                   UINT* argErr) override {
        auto setInt = [&](LONG v) {
            // A caller that wants no result passes null here.
            if (result) {
                result->vt = VT_I4;
                result->lVal = v;
            }
        };
        switch (id) {
        case kValue:
            if (flags == DISPATCH_PROPERTYPUT) {
                // A property put carries the new value as an argument named DISPID_PROPERTYPUT;
                // without that name the call is refused.
                if (p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
                if (p->rgvarg[0].vt != VT_I4) {
                    *argErr = 0;
                    return DISP_E_TYPEMISMATCH;
                }
                value = p->rgvarg[0].lVal;
                return S_OK;
            }
            setInt(value);
            return S_OK;
        case kAdd: {
            if (flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
            // Each argument becomes a digit, so a wrong order would show: 1, 2, 3 arrive reversed,
            // and walking from the end gives 1, 12 and then 123.
            LONG sum = 0;
            // The last argument comes first.
            for (UINT i = 0; i < p->cArgs; ++i) sum = sum * 10 + p->rgvarg[p->cArgs - 1 - i].lVal;
            setInt(sum);
            return S_OK;
        }
        case kItem:
            // Refuses the method flag, so o.Item(4), written as a call, gets its 40 only when the
            // caller tries again as a property get.
            if (flags != DISPATCH_PROPERTYGET || p->cArgs != 1) return DISP_E_MEMBERNOTFOUND;
            setInt(p->rgvarg[0].lVal * 10);
            return S_OK;
        case kChild: {
            // A new server starts with one reference, and that one passes to the receiver of the
            // result.
            auto* child = new FakeServer();
            child->value = 77;
            result->vt = VT_DISPATCH;
            result->pdispVal = child;
            return S_OK;
        }
        case kRange: {
            // The element count comes first, then the lower bound, so the valid indexes are 1 to 3
            // and not 0 to 2.
            SAFEARRAYBOUND bound{3, 1};
            SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
            for (LONG i = 1; i <= 3; ++i) {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_I4;
                v.lVal = i * 100;
                SafeArrayPutElement(sa, &i, &v);
            }
            // The array now belongs to the result, and whoever clears the result destroys it.
            result->vt = VT_ARRAY | VT_VARIANT;
            result->parray = sa;
            return S_OK;
        }
        case kFail:
            // DISP_E_EXCEPTION tells the caller to read these texts, which it then owns.
            info->bstrSource = Wide("Fake");
            info->bstrDescription = Wide("it broke");
            return DISP_E_EXCEPTION;
        case kTake:
            received = Received{};
            // Counted while the call is running, so that a temporary array made for the arguments
            // is included.
            received.arraysDuringCall = platform::SafeArrayCount();
            for (UINT i = 0; i < p->cArgs; ++i) {
                const VARIANT& v = p->rgvarg[i];
                received.types.push_back(v.vt);
                if (v.vt == VT_R8) received.number = v.dblVal;
                // A script array arrives by reference, as a pointer to the array pointer, hence
                // the extra dereference below.
                if (v.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
                    SAFEARRAY* sa = *v.pparray;
                    SafeArrayGetLBound(sa, 1, &received.lower);
                    SafeArrayGetUBound(sa, 1, &received.upper);
                    for (LONG j = received.lower; j <= received.upper; ++j) {
                        VARIANT e;
                        VariantInit(&e);
                        SafeArrayGetElement(sa, &j, &e);
                        received.arrayElements.push_back(std::to_string(e.vt) + ":" +
                                                         (e.vt == VT_BSTR ? Narrow(e.bstrVal) : ""));
                        // SafeArrayGetElement gives a copy, so its string has to be freed on each
                        // pass.
                        VariantClear(&e);
                    }
                }
            }
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    uint32_t refs = 1;
    LONG value = 5;
};

IUnknown* MakeFake() { return static_cast<IDispatch*>(new FakeServer()); }

class OleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override { platform::RegisterOleClass("Fake.Server", kFakeClsid, MakeFake); }
    // Restores both settings, as they belong to the platform and not to the fixture, and a test
    // that switched OLE off would otherwise spoil the following ones.
    void TearDown() override {
        platform::UnregisterOleClass("Fake.Server");
        platform::SetOleAvailable(true);
    }
    // Each call makes a new server, so Value starts at 5 again whatever an earlier script stored.
    std::string Text(const std::string& source) { return run.Text("var o = new OLEobject('Fake.Server');" + source); }
    SourceRun run;
};

TEST_F(OleTest, MembersOfTheServer) {
    EXPECT_EQ(Text("return o.Value;"), "5");
    EXPECT_EQ(Text("o.Value = 42; return o.Value;"), "42");
    EXPECT_EQ(Text("return o.Add(1, 2, 3);"), "123");
    EXPECT_EQ(Text("return o.Item(4);"), "40");  // the method fails; the property answers
    // The equal constructors show that a returned dispatch pointer is wrapped as the same class as
    // o.
    EXPECT_EQ(Text("var c = o.Child(); return c.Value + ' ' + (c.constructor == o.constructor);"), "77 True");
    // getItem counts from the array's lower bound and brackets count from 0: with bounds 1 to 3,
    // getItem(2) is the second element, 200, and r[0] the first, 100.
    EXPECT_EQ(Text("var r = o.Range(); return r.lBound + ' ' + r.uBound + ' ' + r.dim + ' ' + r.getItem(2) + ' ' + "
                   "r[0];"),
              "1 3 1 200 100");
}

TEST_F(OleTest, ErrorTexts) {
    EXPECT_EQ(run.Fails("var o = new OLEobject('Fake.Server'); o.Nothing;"), 7075);
    EXPECT_STREQ(run.error.Text(), "Name is not recognized: Nothing. Name is not recognized: ");
    EXPECT_EQ(run.Fails("var o = new OLEobject('Fake.Server'); o.Fail();"), 7075);
    // "Fake" and "it broke" are the source and description that kFail put into EXCEPINFO.
    EXPECT_STREQ(run.error.Text(), "Invoke method failure: Fail. Fake application. it broke");
    EXPECT_EQ(run.Fails("var o = new OLEobject('No.Such.Server');"), 7075);
    EXPECT_STREQ(run.error.Text(),
                 "Invoke CLSIDFromProgID failure. The registered CLSID for the ProgID is invalid");
    // OLE that cannot start: the new expression gives undefined.
    run.Fails("o = undefined;");
    // Comes after o was cleared, so that variable holds no server when OLE goes off.
    platform::SetOleAvailable(false);
    SourceRun fresh;
    EXPECT_EQ(fresh.Text("return new OLEobject('Fake.Server') == undefined;"), "True");
}

TEST_F(OleTest, ArraysAndArguments) {
    // The number of dimensions is followed by a pair of bounds for each, here 0 to 1 and 1 to 3.
    // uBound follows the elements present, not the declared bound: b is still empty, so it answers
    // 1 + 0 - 1 = 0.
    EXPECT_EQ(run.Text("var a = new OLEarray(2, 0, 1, 1, 3); var b = a.getItem(0);"
                       "return a.dim + ' ' + a.lBound + ' ' + a.uBound + ' ' + b.lBound + ' ' + b.uBound + ' ' + b.dim;"),
              "2 0 1 1 0 1");
    // In order: a lower bound above the upper, a missing pair of bounds, a missing index, an index
    // past the one element present, an index below the lower bound, and a missing value.
    const struct {
        const char* source;
        int32_t code;
    } failures[] = {
        {"new OLEarray(1, 5, 4);", 7001},
        {"new OLEarray(2, 0, 1);", 7020},
        {"var a = new OLEarray(1, 1, 3); a.getItem();", 7020},
        {"var a = new OLEarray(1, 1, 3); a[0] = 1; a.getItem(2);", 604},
        {"var a = new OLEarray(1, 1, 3); a[0] = 1; a.setItem(0, 5);", 604},
        {"var a = new OLEarray(1, 1, 3); a.setItem(1);", 7020},
    };
    for (const auto& f : failures) EXPECT_EQ(run.Fails(f.source), f.code) << f.source;
    // a[1] and item 2 are the same element, so 9 replaces 5. With two elements present, uBound is
    // 1 + 2 - 1 = 2, although 3 was declared.
    EXPECT_EQ(run.Text("var a = new OLEarray(1, 1, 3); a[1] = 5; a.setItem(2, 9); return a.getItem(2) + ' ' + a.uBound;"),
              "9 2");

    // A baseline, because the checks below compare differences and arrays may already exist.
    const int before = platform::SafeArrayCount();
    run.Text("var o = new OLEobject('Fake.Server'); var a = new OLEarray(1, 1, 3); a[0] = 'x'; a[1] = 'y';"
             "a[2] = 'z'; o.Take(a, 2.5, o); return 0;");
    // Reversed: the last argument first.
    ASSERT_EQ(received.types.size(), 3u);
    EXPECT_EQ(received.types[0], VT_DISPATCH);
    EXPECT_EQ(received.types[1], VT_R8);
    EXPECT_EQ(received.types[2], VT_BYREF | VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(received.number, 2.5);
    EXPECT_EQ(received.lower, 1);
    EXPECT_EQ(received.upper, 3);
    // The 8 is VT_BSTR, so the elements arrive as strings.
    EXPECT_EQ(received.arrayElements, (std::vector<std::string>{"8:x", "8:y", "8:z"}));
    EXPECT_EQ(received.arraysDuringCall, before + 1);
    EXPECT_EQ(platform::SafeArrayCount(), before);  // destroyed after the call
}

}  // namespace
