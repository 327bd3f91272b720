// The small value objects of the script toolkit: "Dimension", "Point", "Rectangle" and the "Event" every handler
// receives.
#include "ToolkitGeometry.h"

#include <cstdio>

#include "ScriptValues.h"
#include "script/GlobalVars.h"

namespace {

// Gives scripts small changeable objects for sizes, points and rectangles, and the event passed to
// handlers. A member name becomes its 1-based position in the class's name list; Field turns that
// id into a pointer to an integer, and GeometryVal reads or writes through it. A geometry class
// therefore supplies its list, Field and Describe, while PlaceVal adds the methods shared by
// points and rectangles. Ids that match none of these fall through to ValObj. EventVal does its
// own lookup because some of its members hold values of any type.
const char kDimensionNames[] = "height\0width\0";
// The order fixes the ids: "y" is 1, "x" is 2 and "equals" is 3, which PointVal::Field and
// PointVal::FirstMethod repeat as numbers.
const char kPointNames[] = "y\0x\0equals\0move\0translate\0";
// Four fields come first here, so "equals" is 5, the number RectangleVal::FirstMethod returns.
const char kRectangleNames[] = "width\0height\0y\0x\0equals\0move\0translate\0";
const char kEventNames[] = "arg\0clickCount\0evt\0id\0key\0modifiers\0target\0when\0x\0y\0controlDown\0shiftDown\0";
// From this position on the event's names have no field behind them: "controlDown" is 11 and
// "shiftDown" 12.
constexpr int32_t kEventControlDown = 11;

int32_t IntValue(const Val& value) {
    int32_t v;
    if (!value.GetInt(v)) ThrowError(kErrCannotCast);
    return v;
}

// The one object argument a copy constructor takes. Errors: 7002 for any
// other value.
template <class T>
const T& CopySource(const NativeArgs& args) {
    return ObjectOf<T>(args.Get(0));
}

void ConstructDimension(Executor& ex) {
    NativeArgs args(ex);
    // One argument has to be a Dimension to copy, so a lone number is an error; with two or more,
    // the first two are width and height.
    auto* made = args.Count() == 0   ? new DimensionVal(0, 0)
                 : args.Count() == 1 ? new DimensionVal(CopySource<DimensionVal>(args).width,
                                                        CopySource<DimensionVal>(args).height)
                                     : new DimensionVal(args.GetInt(0), args.GetInt(1));
    args.SetInstance(made);
}

void ConstructPoint(Executor& ex) {
    NativeArgs args(ex);
    PointVal* made;
    if (args.Count() == 0) {
        made = new PointVal(0, 0);
    } else if (args.Count() == 1) {
        const PointVal& from = CopySource<PointVal>(args);
        made = new PointVal(from.horizontal, from.vertical);
    } else {
        made = new PointVal(args.GetInt(0), args.GetInt(1));
    }
    args.SetInstance(made);
}

void ConstructRectangle(Executor& ex) {
    NativeArgs args(ex);
    RectangleVal* made;
    if (args.Count() == 0) {
        made = new RectangleVal(0, 0, 0, 0);
    } else if (args.Count() == 1) {
        const RectangleVal& from = CopySource<RectangleVal>(args);
        made = new RectangleVal(from.horizontal, from.vertical, from.width, from.height);
    } else {
        // Two numbers are the size and the corner stays at 0,0: the arguments 30 and 20 print as
        // "(0,0)(30,20)".
        made = new RectangleVal(0, 0, args.GetInt(0), args.GetInt(1));
    }
    args.SetInstance(made);
}

// Arguments are not read: the toolkit defines only the empty event.
void ConstructEvent(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new EventVal());
}

}  // namespace

ClassGlobal DimensionClass("Dimension", MakeClassObj<ConstructDimension>);
ClassGlobal PointClass("Point", MakeClassObj<ConstructPoint>);
ClassGlobal RectangleClass("Rectangle", MakeClassObj<ConstructRectangle>);
ClassGlobal EventClass("Event", MakeClassObj<ConstructEvent>);

// ---- GeometryVal

int32_t GeometryVal::FindMember(const char* name, bool create) {
    // The class's own names are tried first; position 0 means the name is not among them.
    if (const int32_t pos = FindMemberName(names, name)) return pos;
    return ValObj::FindMember(name, create);
}

void GeometryVal::GetMember(int32_t id, Val& out) {
    // Field gives null for method ids too, so reading a method as a property is left to ValObj.
    if (int32_t* field = Field(id)) {
        out.SetInt(*field);
        return;
    }
    ValObj::GetMember(id, out);
}

void GeometryVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    // A value that is no integer raises its error before the store, so the field keeps its old
    // number.
    int32_t* field = Field(id);
    if (!field) {
        ValObj::SetMember(id, value, ex);
        return;
    }
    *field = IntValue(value);
}

void GeometryVal::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdToString) {
        NativeArgs args(ex);
        // The longest text fits: a rectangle of four 11-character numbers needs 44, six signs and
        // the closing zero, 51 in all.
        char text[64];
        Describe(text, sizeof text);
        Val v;
        v.SetString(text);
        ReturnValue(ex, v);
        return;
    }
    if (!CallOwn(id, ex)) ValObj::CallMethod(id, ex);
}

// ---- Dimension

DimensionVal::DimensionVal(int32_t width, int32_t height)
    : GeometryVal(DimensionClass.GetClass(), kDimensionNames), height(height), width(width) {}

int32_t* DimensionVal::Field(int32_t id) { return id == 1 ? &height : id == 2 ? &width : nullptr; }

void DimensionVal::Describe(char* text, size_t size) {
    // The casts match %ld whatever type int32_t is on the platform.
    snprintf(text, size, "(%ld,%ld)", long(width), long(height));
}

// ---- Point and Rectangle

bool PlaceVal::CallOwn(int32_t id, Executor& ex) {
    // Counting from FirstMethod lets both classes share this code: "move" is id 4 in a point and 6
    // in a rectangle, and both become 1.
    const int32_t method = id - FirstMethod();
    if (method < 0 || method > 2) return false;
    NativeArgs args(ex);
    if (method == 0) {
        // Another object or undefined is simply not equal; a number or a
        // boolean is no object at all.
        const Val& other = args.Get(0);
        if (!other.IsUndefined() && other.Tag() != kTagObject) ThrowError(kErrCannotCast);
        auto* place = dynamic_cast<PlaceVal*>(other.Object());
        // The class must match too, so a Point never equals a Rectangle at the same place. Of the
        // members, the two coordinates are compared.
        const bool same = place && place->ClassObject() == ClassObject() && place->horizontal == horizontal &&
                          place->vertical == vertical;
        Val v;
        v.SetBool(same);
        ReturnValue(ex, v);
        return true;
    }
    // Both numbers are read before either coordinate changes, so a bad second argument leaves the
    // place unmoved. From (10,20), "move" by 5,5 gives (5,5) and "translate" gives (15,25).
    const int32_t h = args.GetInt(0), v = args.GetInt(1);
    horizontal = method == 1 ? h : horizontal + h;
    vertical = method == 1 ? v : vertical + v;
    ReturnValue(ex, Val::Undefined());
    return true;
}

PointVal::PointVal(int32_t horizontal, int32_t vertical) : PlaceVal(PointClass.GetClass(), kPointNames) {
    // The coordinates belong to PlaceVal, so they cannot stand in this class's initializer list.
    this->horizontal = horizontal;
    this->vertical = vertical;
}

int32_t* PointVal::Field(int32_t id) { return id == 1 ? &horizontal : id == 2 ? &vertical : nullptr; }

void PointVal::Describe(char* text, size_t size) {
    snprintf(text, size, "(%ld,%ld)", long(horizontal), long(vertical));
}

RectangleVal::RectangleVal(int32_t horizontal, int32_t vertical, int32_t width, int32_t height)
    : PlaceVal(RectangleClass.GetClass(), kRectangleNames), height(height), width(width) {
    this->horizontal = horizontal;
    this->vertical = vertical;
}

int32_t* RectangleVal::Field(int32_t id) {
    // These numbers repeat the order of kRectangleNames, where the size comes before the
    // coordinates.
    switch (id) {
    case 1: return &width;
    case 2: return &height;
    case 3: return &horizontal;
    case 4: return &vertical;
    default: return nullptr;
    }
}

void RectangleVal::Describe(char* text, size_t size) {
    snprintf(text, size, "(%ld,%ld)(%ld,%ld)", long(horizontal), long(vertical), long(width), long(height));
}

// ---- Event

EventVal::EventVal(int32_t clickCount) : ValObj(EventClass.GetClass()), clickCount(clickCount) {}

int32_t EventVal::FindMember(const char* name, bool) {
    const int32_t pos = FindMemberName(kEventNames, name);
    // The base class is not asked and the create flag is ignored, so a script cannot add variables
    // to an event.
    return pos ? pos : kIdUnknown;
}

void EventVal::GetMember(int32_t id, Val& out) {
    // Clearing first makes an unknown name, whose id is below 1, read as undefined instead of
    // raising an error.
    out.Clear();
    switch (id) {
    case 1: out.Assign(arg); return;
    case 2: out.SetInt(clickCount); return;
    case 3: out.Assign(evt); return;
    case 4: out.SetInt(this->id); return;
    case 5: out.SetInt(key); return;
    case 6: out.SetInt(modifiers); return;
    case 7: out.Assign(target); return;
    case 8: out.SetInt(when); return;
    case 9: out.SetInt(x); return;
    case 10: out.SetInt(y); return;
    default:
        if (id >= kEventControlDown) ThrowError(kErrUnknownMethod);
        return;
    }
}

void EventVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    // Two tables indexed by id - 1; for each id from 1 to 10 exactly one of them holds a pointer.
    // Id 2 finds clickCount here and null in values. A new field needs an entry in both, and the
    // range test below must grow with them.
    int32_t* const ints[] = {nullptr, &clickCount, nullptr, &this->id, &key, &modifiers, nullptr, &when, &x, &y};
    Val* const values[] = {&arg, nullptr, &evt, nullptr, nullptr, nullptr, &target, nullptr, nullptr, nullptr};
    if (id < 1 || id > 10) {
        ValObj::SetMember(id, value, ex);
        return;
    }
    if (values[id - 1])
        values[id - 1]->Assign(value);
    else
        *ints[id - 1] = IntValue(value);
}

void EventVal::CallMethod(int32_t, Executor&) { ThrowError(kErrUnknownMethod); }

// The value holds the new event, so the caller must keep it until the handler has returned.
void MakeEvent(Val& value, int32_t clickCount) { TakeObject(value, new EventVal(clickCount)); }
