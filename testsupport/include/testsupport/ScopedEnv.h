// An environment variable set for one test and put back as it was when the
// test's scope ends, so tests sharing a process do not see each other's.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* was = std::getenv(name)) had = true, saved = was;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { had ? setenv(name.c_str(), saved.c_str(), 1) : unsetenv(name.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool had = false;
    std::string saved;
};

}  // namespace testsupport
