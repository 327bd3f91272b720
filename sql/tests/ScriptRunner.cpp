// ScriptRunner: runs script source against a database with a global "out" stream that collects what it writes,
// for the SQL tests.
#include "ScriptRunner.h"

#include "LibraryTestSupport.h"

struct ScriptRunner::Impl {
    explicit Impl(DataBase* database) : run(database) {}
    librarytest::SourceRun run;
    librarytest::TextOutput* out = new librarytest::TextOutput();
};

ScriptRunner::ScriptRunner(DataBase* database) : impl(std::make_unique<Impl>(database)) {
    Val value;
    value.SetObject(impl->out);
    Vars& scope = *impl->run.scope.scope;
    scope.SetElement(uint32_t(scope.FindMember("out", true)), value);
}

ScriptRunner::~ScriptRunner() { impl->out->Release(); }

int32_t ScriptRunner::Fails(const std::string& source) { return impl->run.Fails(source); }

std::string ScriptRunner::Text(const std::string& source) {
    if (int32_t code = impl->run.Fails(source)) return "error " + std::to_string(code);
    return impl->run.lastText;
}

std::string& ScriptRunner::Output() { return impl->out->text; }

std::string ScriptRunner::ErrorText() const {
    const char* text = impl->run.error.Text();
    return text ? text : "";
}
