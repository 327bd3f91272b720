// InitDocumentLibrary, the script document library's one start-up call, with the makers of "Document",
// "DataBase" and text field objects it hands to the other libraries.
#include "scriptlib/DocumentLibrary.h"

#include "DialogVal.h"
#include "FontAttrObj.h"
#include "database/app/DataBaseHooks.h"
#include "script/DocumentRunner.h"
#include "script/GlobalVars.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/FormObj.h"
#include "scriptlib/STextField.h"
#include "docmodel/DocTextField.h"

// The registrations of files nothing else refers to.
extern ClassGlobal DataBaseClass, HighLightClass, SelContextClass;
extern ClassGlobal ListClass, ListIteratorClass;
extern ClassGlobal DimensionClass, PointClass, RectangleClass, EventClass, ComponentClass, ContainerClass,
    WindowClass, DialogClass, LabelClass, ButtonClass, CheckboxClass, CheckboxGroupClass, ChoiceClass, ListboxClass;
extern ClassGlobal TextComponentClass, ToolkitTextFieldClass, TextAreaClass, DateEditClass, TextEditClass;
extern ClassGlobal DocGridClass, DocComboClass;

namespace {

// Null until the database code calls the create hook, and again after the delete hook. The pointer
// holds the one reference that came with new.
kDBobject* applicationObject = nullptr;  // counted

void CreateDataBaseObject(DataBase& database) {
    // The new object is in place before the old one is released, so the pointer never names a
    // released object, even if the release leads back into this code.
    kDBobject* old = applicationObject;
    applicationObject = new kDBobject(database);
    if (old) old->Release();
}

void DeleteDataBaseObject() {
    kDBobject* old = applicationObject;
    // Cleared before the release for the same reason as in CreateDataBaseObject.
    applicationObject = nullptr;
    if (old) old->Release();
}

// The application's volumes run their scripts through its object; a
// database without one gets a passing one of its own.
int RunApplicationVolumeScript(DataBase& database, DataBaseVolume& volume, const char* name) {
    // Databases are compared by address, so only the very database the application object was made
    // for shares that object and its state.
    if (applicationObject && &applicationObject->Database() == &database) {
        DBobject::RunVolumeScript(*applicationObject, volume, name);
        return 1;
    }
    auto* object = new kDBobject(database);
    // The passing object has no other owner here, so its reference is given back both after a
    // normal run and when the script throws; the error then goes on to the caller.
    try {
        DBobject::RunVolumeScript(*object, volume, name);
    } catch (...) {
        object->Release();
        throw;
    }
    object->Release();
    return 1;
}

// Documents the host runs code of are lent: the object never deletes them.
ValObj* MakeDocument(Doc& document) { return new DocVal(&document); }

// Gives null for an object of another class and for a DocVal that holds no document, so callers
// cannot tell the two apart.
Doc* DocumentOf(ValObj* object) {
    auto* document = dynamic_cast<DocVal*>(object);
    return document ? document->Document() : nullptr;
}

ValObj* MakeDataBase(DataBase& database) { return new kDBobject(database); }

// The cast is to the base DBobject, so objects of its other derived classes are accepted as well
// as kDBobject.
DataBase* DataBaseOf(ValObj* object) {
    auto* db = dynamic_cast<DBobject*>(object);
    return db ? &db->Database() : nullptr;
}

ValObj* MakeTextField(DocTextField& field, ValObj* document) {
    // A document value of another class, or null, becomes a null DocVal, and the field object is
    // then made without one.
    return new STextField(field, dynamic_cast<DocVal*>(document));
}

ValObj* MakePart(ValObj* textField, uint32_t index) {
    auto* field = dynamic_cast<STextField*>(textField);
    // A script can keep a field object after the field itself has gone, so the field is checked
    // before its parts are touched. Null is the answer for a dead field, a foreign object or an
    // index without a part.
    if (!field || !field->FieldAlive()) return nullptr;
    DocObject* part = field->At(index);
    return part ? field->ScriptObject(*part) : nullptr;
}

}  // namespace

// Has to run before the database code or a form makes use of scripts, since it fills the hooks
// through which they reach the functions above. The hook tables are plain function pointers, so
// the other libraries need not know the script classes.
void InitDocumentLibrary() {
    // Naming the registrations keeps their files in the program.
    [[maybe_unused]] static const void* volatile named;
    // Each address is stored in a volatile pointer, a write the compiler may not drop, so the
    // references to the registrations stay.
    for (const void* reg : {static_cast<const void*>(&DataBaseClass), static_cast<const void*>(&HighLightClass),
                            static_cast<const void*>(&SelContextClass), static_cast<const void*>(&ListClass),
                            static_cast<const void*>(&ListIteratorClass)})
        named = reg;
    // The toolkit of script dialogs.
    for (const void* reg :
         {static_cast<const void*>(&DimensionClass), static_cast<const void*>(&PointClass),
          static_cast<const void*>(&RectangleClass), static_cast<const void*>(&EventClass),
          static_cast<const void*>(&ComponentClass), static_cast<const void*>(&ContainerClass),
          static_cast<const void*>(&WindowClass), static_cast<const void*>(&DialogClass),
          static_cast<const void*>(&LabelClass), static_cast<const void*>(&ButtonClass),
          static_cast<const void*>(&CheckboxClass), static_cast<const void*>(&CheckboxGroupClass),
          static_cast<const void*>(&ChoiceClass), static_cast<const void*>(&ListboxClass),
          static_cast<const void*>(&TextComponentClass), static_cast<const void*>(&ToolkitTextFieldClass),
          static_cast<const void*>(&TextAreaClass), static_cast<const void*>(&DateEditClass),
          static_cast<const void*>(&TextEditClass), static_cast<const void*>(&DocGridClass),
          static_cast<const void*>(&DocComboClass)})
        named = reg;
    DialogVal::RegisterRunAdopter();

    // This table is changed in place through a reference, so it needs no call to set it
    // afterwards.
    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.createDataBaseObject = CreateDataBaseObject;
    hooks.deleteDataBaseObject = DeleteDataBaseObject;
    hooks.runVolumeScript = RunApplicationVolumeScript;

    // Here a copy is taken, changed and set again. Starting from the current table keeps the
    // entries that are not assigned here.
    DocumentLibraryHooks library = GetDocumentLibraryHooks();
    library.makeTextField = MakeTextField;
    library.makePart = MakePart;
    library.makeDataBase = MakeDataBase;
    library.databaseOf = DataBaseOf;
    SetDocumentLibraryHooks(library);
    RegisterDocListHooks();
    RegisterDocumentClasses();
    RegisterFontAttributeClasses();
    RegisterFormClasses();

    // Unlike the library hooks, this table starts fresh and replaces what was set before, so both
    // makers have to be filled in here.
    ScriptDocumentHooks documents;
    documents.makeDocument = MakeDocument;
    documents.documentOf = DocumentOf;
    SetScriptDocumentHooks(documents);
}
