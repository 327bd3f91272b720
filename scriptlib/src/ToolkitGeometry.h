// The small value objects of the script toolkit: "Dimension", "Point" and
// "Rectangle", and the "Event" every handler receives.
//
// Coordinates are signed pixels. The member "y" is the horizontal
// coordinate (the left edge) and "x" the vertical one (the top edge);
// constructors, "move", "translate" and "toString" take and show the
// horizontal one first. These classes hold no variables: a name they do not
// know raises 7010 when assigned or called. Member ids are the 1-based
// positions in each class's name list.
#pragma once

#include <cstdint>

#include "script/Val.h"
#include "script/ValObj.h"

class ClassGlobal;
extern ClassGlobal DimensionClass, PointClass, RectangleClass, EventClass;

// What the geometry classes share: integer properties by id, the 7002 of a
// value that is no integer, and the "(%ld,%ld)..." text.
class GeometryVal : public ValObj {
public:
    // The base names of every object ("valueOf", "constructor", "toString")
    // after the class's own list.
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7002 for a value that is no integer, 7010 for an unknown id.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // "toString", else the class's methods; others raise 7010.
    void CallMethod(int32_t id, Executor& ex) override;

protected:
    GeometryVal(ValObj* classObj, const char* names) : ValObj(classObj), names(names) {}
    // The field of member id, or null when id names no field.
    virtual int32_t* Field(int32_t id) = 0;
    // The text of "toString".
    virtual void Describe(char* text, size_t size) = 0;
    // The class's own methods; false for an id that is none.
    virtual bool CallOwn(int32_t, Executor&) { return false; }

private:
    const char* names;  // the class's member-name list
};

class DimensionVal : public GeometryVal {
public:
    DimensionVal(int32_t width, int32_t height);

    int32_t height, width;

private:
    int32_t* Field(int32_t id) override;
    void Describe(char* text, size_t size) override;
};

// A "Point" or the place of a "Rectangle": the methods "equals", "move"
// and "translate".
class PlaceVal : public GeometryVal {
public:
    int32_t vertical = 0, horizontal = 0;  // "x", "y"

protected:
    using GeometryVal::GeometryVal;
    bool CallOwn(int32_t id, Executor& ex) override;
    // The ids of "equals", "move" and "translate" in the class's list.
    virtual int32_t FirstMethod() const = 0;
};

class PointVal : public PlaceVal {
public:
    PointVal(int32_t horizontal, int32_t vertical);

private:
    int32_t* Field(int32_t id) override;
    void Describe(char* text, size_t size) override;
    int32_t FirstMethod() const override { return 3; }
};

class RectangleVal : public PlaceVal {
public:
    RectangleVal(int32_t horizontal, int32_t vertical, int32_t width, int32_t height);

    int32_t height = 0, width = 0;

private:
    int32_t* Field(int32_t id) override;
    void Describe(char* text, size_t size) override;
    int32_t FirstMethod() const override { return 5; }
};

// An event as the toolkit hands it to a handler: clickCount 1 (2 for a
// double click), every other field at its initial value. The toolkit reads
// none of the fields; they are free for the script.
class EventVal : public ValObj {
public:
    explicit EventVal(int32_t clickCount = 0);

    // Only the names of the list; everything else, the base names
    // included, is unknown (-1).
    int32_t FindMember(const char* name, bool create) override;
    // Errors: 7010 for "controlDown" and "shiftDown".
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7002 when an integer field gets no integer, 7010 for the two
    // names above and unknown ids.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // An event has no methods: every call raises 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    Val arg, evt, target;
    int32_t clickCount, id = 0, key = 0, modifiers = 0, when = 0, x = 0, y = 0;
};

// A new event of clickCount in value.
void MakeEvent(Val& value, int32_t clickCount);
