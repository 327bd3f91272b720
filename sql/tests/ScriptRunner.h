// Runs script source against a database through the compiler and the
// interpreter, with a global "out" stream that collects what is written to
// it. Kept apart from the SQL headers: the script engine's operation and
// token names are the same as the SQL engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DataBase;

class ScriptRunner {
public:
    explicit ScriptRunner(DataBase* database);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // The error code source raises, 0 when it runs. Variables it sets
    // without var stay for later runs.
    int32_t Fails(const std::string& source);
    // The text of what source returns, or "error N".
    std::string Text(const std::string& source);
    // The text of the last error Fails caught ("" for none).
    std::string ErrorText() const;
    // What was written to "out".
    std::string& Output();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
