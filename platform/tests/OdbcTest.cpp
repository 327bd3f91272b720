// The driver manager bound by name: present, its entry points found; under
// a name nothing answers to, absent.
#include "platform/odbc.h"

#include <gtest/gtest.h>

namespace {

// Opens the driver manager, finds entry points by name and allocates and frees one ODBC
// environment through them, then checks that an unknown library name yields nothing. Without an
// installed driver manager the whole test is skipped, refusals included.
TEST(OdbcTest, BindsTheDriverManagerByName) {
    void* library = platform::odbc::OpenDriverManager();
    if (!library) GTEST_SKIP() << "unixODBC is not installed (tools/install-deps)";
    EXPECT_NE(platform::odbc::EntryPoint(library, "SQLAllocEnv"), nullptr);
    EXPECT_NE(platform::odbc::EntryPoint(library, "SQLGetConnectOption"), nullptr);
    EXPECT_EQ(platform::odbc::EntryPoint(library, "SQLNoSuchCall"), nullptr);
    auto allocEnv = reinterpret_cast<platform::odbc::AllocEnvFn>(platform::odbc::EntryPoint(library, "SQLAllocEnv"));
    auto freeEnv = reinterpret_cast<platform::odbc::FreeEnvFn>(platform::odbc::EntryPoint(library, "SQLFreeEnv"));
    platform::odbc::Handle environment = nullptr;
    ASSERT_EQ(allocEnv(&environment), platform::odbc::kSuccess);
    EXPECT_EQ(freeEnv(environment), platform::odbc::kSuccess);
    // The environment is freed first, since the two function pointers lead into this library.
    platform::odbc::CloseDriverManager(library);

    // The name outlives this call, so the test ends by setting it to null.
    platform::odbc::SetDriverManagerName("libnosuch-odbc.so.9");
    EXPECT_EQ(platform::odbc::OpenDriverManager(), nullptr);
    EXPECT_EQ(platform::odbc::EntryPoint(nullptr, "SQLAllocEnv"), nullptr);
    platform::odbc::SetDriverManagerName(nullptr);
}

}  // namespace
