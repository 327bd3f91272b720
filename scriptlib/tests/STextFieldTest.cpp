// STextField keeps its document and gives the field's objects, and a formatted insert goes through the registered
// formatter.
#include "scriptlib/STextField.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "docmodel/DocTextField.h"
#include "scriptlib/DocVal.h"
#include "testsupport/RaisedBy.h"

namespace {

// A formatter that only records its arguments stands in for the real one, so the second test can
// see just what ImportText passes on. The first test covers the document reference and the access
// to the field.
struct HookCall {
    VMapText* text = nullptr;
    DocObjOwner* target = nullptr;
    int32_t index = 0;
    int flag = 0, convert = 0;
};
HookCall lastCall;

int RecordingFormatter(VMapText& text, DocObjOwner& target, int32_t index, int flag, int convert) {
    lastCall = {&text, &target, index, flag, convert};
    return 1;
}

TEST(STextFieldTest, KeepsItsDocumentAndGivesTheFieldsObjects) {
    ASSERT_STREQ(TextFieldClass.Name(), "TextField");
    DocTextField field(5);
    auto* document = new DocVal();
    auto* text = new STextField(field, document);
    document->Release();  // the text field holds it now
    EXPECT_EQ(text->Document(), document);
    EXPECT_EQ(&text->Objects(), static_cast<DocObjOwner*>(&field));
    EXPECT_EQ(&text->Field(), &field);
    // A DocVal made without a document answers number 0.
    EXPECT_EQ(text->Document()->Number(), 0u);
    text->Release();

    // The document is optional, and a null one is simply given back.
    auto* alone = new STextField(field, nullptr);
    EXPECT_EQ(alone->Document(), nullptr);
    alone->Release();
}

TEST(STextFieldTest, FormattedInsertGoesThroughTheRegisteredFormatter) {
    DocTextField field(5);
    auto* text = new STextField(field, nullptr);
    VirtualText plain;
    // Setting a hook returns the former one, which is put back at the end because the hook is
    // shared by the whole process. With none set, ImportText raises 600.
    const AutoFormatHook saved = SetAutoFormatHook(nullptr);
    EXPECT_EQ(CodeOf([&] { text->ImportText(plain, 0, 0); }), 600);
    SetAutoFormatHook(RecordingFormatter);
    // Index 3 and flag 7 differ, so swapped arguments would show; the 1 is the formatter's own
    // result.
    EXPECT_EQ(text->ImportText(plain, 3, 7), 1);
    EXPECT_EQ(lastCall.text, &plain);
    EXPECT_EQ(lastCall.target, static_cast<DocObjOwner*>(&field));
    EXPECT_EQ(lastCall.index, 3);
    EXPECT_EQ(lastCall.flag, 7);
    // Imports convert their code page before: the formatter converts nothing.
    EXPECT_EQ(lastCall.convert, 0);
    SetAutoFormatHook(saved);
    text->Release();
}

}  // namespace
