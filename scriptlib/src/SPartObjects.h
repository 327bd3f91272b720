// The picture and embedded-list part objects.
#pragma once

#include "scriptlib/SObj.h"

class DocObjList;
class DocObjPict;

extern ClassPtr PictureObjectClass, ListObjectClass;

// "PictureObject": placement, link and image of a picture.
class SPictObj : public SObj {
public:
    enum : int32_t { kIdFormat = kIdFirstOwn, kIdLink, kIdImage, kIdSetLink, kIdDeleteLink };

    SPictObj(STextField& field, DocObject& part, DocObjOwner& owner);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // The picture while its owner holds it, else null.
    DocObjPict* Picture() const;
};

// "ListObject": the documents, area and order of an embedded list.
class SListObj : public SObj {
public:
    enum : int32_t { kIdAdd = kIdFirstOwn, kIdList, kIdArea, kIdMode, kIdSetOrder };

    SListObj(STextField& field, DocObject& part, DocObjOwner& owner);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // "List" and "Area"; other members are ignored.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    DocObjList* List() const;
};
