// RegisterSearchEngine: the condition types in the field-type registry and the search by template the database
// engine calls.
#include "search/SearchEngine.h"

#include <memory>
#include <new>

#include "ConditionHash.h"
#include "core/VirtualText.h"
#include "database/fields/FieldRegistry.h"
#include "docmodel/DocTextField.h"
#include "search/DictionaryFromFile.h"
#include "search/Conditions.h"
#include "search/SearchObjects.h"
#include "search/SortKeys.h"
#include "search/ContextCondition.h"
#include "search/TemplatesCondition.h"

namespace {

// One factory per condition type, in the form the registry takes. A failed allocation gives null
// and not an exception, so whoever creates a field through it has to test the pointer.
template <class Condition>
TavrixField* Make() {
    return new (std::nothrow) Condition;
}

// These entries are objects at namespace scope, built during static initialization and not by
// RegisterSearchEngine.
FieldTypeRegistry dateConditionType(kDateConditionType, Make<DateCondition>, nullptr, 0xFFFF,
                                    FieldTypeRegistry::kMain);
FieldTypeRegistry stringConditionType(kStringConditionType, Make<StringCondition>, nullptr, 0xFFFF,
                                      FieldTypeRegistry::kMain);
FieldTypeRegistry emptyConditionType(kEmptyConditionType, Make<EmptyCondition>, nullptr, 0xFFFF,
                                     FieldTypeRegistry::kMain);
FieldTypeRegistry contextConditionType(kContextConditionType, Make<ContextCondition>, nullptr, 0xFFFF,
                                       FieldTypeRegistry::kMain);
FieldTypeRegistry numDocConditionType(kNumDocConditionType, Make<NumDocCondition>, nullptr, 0xFFFF,
                                      FieldTypeRegistry::kMain);

// TavrixFields::SearchByTemplate: a list of this one card (AND, not owned).
int SearchByTemplate(TavrixFields& fields, DocArray& result, DataBase* database, const DocArray* restriction,
                     DataBaseYield* progress, DataBaseYield* monitor) {
    // A set that is already a card is searched as it stands, without a copy.
    Template* card = dynamic_cast<Template*>(&fields);
    std::unique_ptr<Template> copy;
    if (!card) {
        // A plain field set is a card over every area.
        VirtualText text;
        fields.Write(text, nullptr);
        // Template reads its area after its fields, so the two bytes of 0xFFFF complete the stream
        // a plain set writes. Seek then returns to the start for ReadFrom.
        uint8_t area[2] = {0xFF, 0xFF};
        text.Write(area, 2);
        text.Seek(0);
        copy = std::make_unique<Template>();
        copy->ReadFrom(text);
        card = copy.get();
    }
    // The list is declared after copy and so destroyed before it, which keeps the card it points
    // to alive for as long as the list is.
    TemplatesCondition list;
    list.AddTemplate(card, TemplatesCondition::kAnd, 1);
    return list.Evaluate(result, database, restriction, progress, monitor);
}

}  // namespace

// Has to run before the search objects are used: SearchObjectTable::Of throws if the database has
// no cache of that kind.
void RegisterSearchEngine() {
    RegisterDocFieldTypes();
    SetTemplateSearch(SearchByTemplate);
    SetConditionEvaluation(EvaluateCondition, EvaluateLinkCondition);
    DataBaseCache::Register(DataBaseCache::kConditions, ConditionHash::Make);
    DataBaseCache::Register(DataBaseCache::kSortKeys, SortHash::Make);
    DataBaseCache::Register(DataBaseCache::kSearchObjects, SearchObjectTable::Make);
    RegisterDictionaryReader();
    RegisterWordPlacesBuilder();
}
