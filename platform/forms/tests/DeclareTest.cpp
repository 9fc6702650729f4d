#include "Declare.h"
#include "RunTimeError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

using testing::HasSubstr;

bool IsLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

forms::RunTimeError ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const forms::RunTimeError& error) {
        return error;
    }
    ADD_FAILURE() << "no run-time error";
    return forms::RunTimeError(forms::ErrorCode::Overflow, "");
}

// Defined first, so that no other test of the process has loaded the library yet
// (ctest runs each test in a process of its own anyway).
TEST(Declare, LoadsTheLibraryAtTheFirstCallNotBefore)
{
    forms::Declare<std::int32_t(std::int32_t)> twice(FORMS_TEST_LIBRARY, "FormsTestTwice");
    EXPECT_FALSE(IsLoaded(FORMS_TEST_LIBRARY));
    EXPECT_FALSE(twice.Bound());
    EXPECT_EQ(twice(21), 42);
    EXPECT_TRUE(twice.Bound());
    EXPECT_TRUE(IsLoaded(FORMS_TEST_LIBRARY));
}

TEST(Declare, BindsEachEntryAtItsOwnFirstCall)
{
    forms::Declare<std::int32_t(std::int32_t)> twice(FORMS_TEST_LIBRARY, "FormsTestTwice");
    forms::Declare<std::int32_t()> missing(FORMS_TEST_LIBRARY, "FormsTestMissing");
    EXPECT_EQ(twice(2), 4);

    const auto error = ErrorOf([&] { missing(); });
    EXPECT_EQ(error.Code(), forms::ErrorCode::EntryPointNotFound);
    EXPECT_THAT(error.Detail(), HasSubstr("FormsTestMissing"));
    EXPECT_THAT(error.Detail(), HasSubstr(FORMS_TEST_LIBRARY));
    EXPECT_FALSE(missing.Bound());
    // The entry that exists is not disturbed by the one that does not.
    EXPECT_EQ(twice(5), 10);
}

TEST(Declare, NamesALibraryThatCannotBeLoaded)
{
    const std::string path = std::string(FORMS_TEST_LIBRARY) + ".absent";
    forms::Declare<std::int32_t()> where(path, "FormsTestWhere");
    const auto error = ErrorOf([&] { where(); });
    EXPECT_EQ(error.Code(), forms::ErrorCode::LibraryNotFound);
    EXPECT_THAT(error.Detail(), HasSubstr(path));

    forms::Declare<std::int32_t()> bare("libFormsTestNowhere.so", "FormsTestWhere");
    const auto bareError = ErrorOf([&] { bare(); });
    EXPECT_EQ(bareError.Code(), forms::ErrorCode::LibraryNotFound);
    EXPECT_THAT(bareError.Detail(), HasSubstr("libFormsTestNowhere.so is neither on the library path nor in"));
}

// Registered twice: without LD_LIBRARY_PATH the bare name is found in the lib
// directory beside the program's; with LD_LIBRARY_PATH naming the other build's
// directory, that one is found first. FORMS_TEST_EXPECT_WHERE says which.
TEST(DeclareSearch, FindsABareNameOnTheLibraryPathFirstThenBesideTheProgram)
{
    const char* expected = std::getenv("FORMS_TEST_EXPECT_WHERE");
    ASSERT_NE(expected, nullptr) << "run by the search order's own registrations";
    forms::Declare<std::int32_t()> where("libFormsTest.so", "FormsTestWhere");
    EXPECT_EQ(where(), std::atoi(expected));
}

}  // namespace
