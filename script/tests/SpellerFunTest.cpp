// "SpellerFun" over the application's database with a small dictionary.
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "core/LangDll.h"
#include "database/app/AppDataBase.h"
#include "script/GlobalVars.h"
#include "script/ScriptErrors.h"
#include "script/ScriptLibrary.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

using namespace scripttest;

namespace {

// Calls the native spelling function straight from C++ and compares its answers with a dictionary
// of one word. The database is loaded and made the application's before the first call. Each call
// then goes through the executor's stack: an Args is pushed, a Boolean is popped. An empty Args
// raises kErrCannotCast.
TEST(SpellerFunTest, AnswersLikeTheChecker) {
    BindLanguage(0);
    InitScriptLibrary();
    RegisterDictionaryReader();
    TestFolder folder;
    WriteDictionary(folder.SystemPath("w.spl").c_str(), {{"\xC4\xCE\xCC\xC0"}});
    {
        myDataBase db;
        SetAppDataBase(&db);
        db.Dictionaries().Load(folder.SystemPath("w.spl").c_str());
        GlobalVars* scope = new GlobalVars();
        int32_t id = scope->FindMember("SpellerFun", false);
        ASSERT_GE(id, 0);
        NativeFunc fn = nullptr;
        ASSERT_TRUE(scope->At(uint32_t(id)).GetNative(fn));
        TestExecutor ex;
        auto call = [&](std::initializer_list<Val> values) {
            PushArgs(ex, values);
            fn(ex);
            Val result;
            ex.Pop(result);
            EXPECT_EQ(result.Tag(), kTagBool);
            return result.Int() != 0;
        };
        const std::string huge(5000, '\xC0');
        // The dictionary holds its word in capitals and the first case asks in small letters, so
        // letter case does not matter. The literal before the 1 is split because a hex escape
        // would otherwise take in the digit.
        struct Case {
            std::string text;
            bool known;
        } cases[] = {
            {"\xE4\xEE\xEC\xE0", true},  // дома
            {"\xD9\xD9\xD9\xD9", false},
            {"\xD9\xD9\xD9", true},      // too short to check
            {"\xD9\xD9\xD9" "1", true},
            {"a/bcdef", true},
            {huge, false},
        };
        for (const Case& c : cases) EXPECT_EQ(call({StringVal(c.text.c_str())}), c.known) << c.text.substr(0, 20);
        EXPECT_EQ(CodeOf([&] {
                      PushArgs(ex, {});
                      fn(ex);
                  }),
                  kErrCannotCast);
        scope->Release();
        // db is local to this block, so the application's pointer is cleared before db is
        // destroyed.
        SetAppDataBase(nullptr);
    }
    UnbindLanguage();
}

}  // namespace
