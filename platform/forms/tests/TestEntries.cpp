// A small library for the tests of declared entries. The main build has both entries;
// the other one, in a directory of its own, answers Where differently and lacks Twice.

#include <cstdint>

#define TEST_ENTRY extern "C" __attribute__((visibility("default")))

TEST_ENTRY std::int32_t FormsTestWhere()
{
#ifdef FORMS_TEST_OTHER
    return 2;
#else
    return 1;
#endif
}

#ifndef FORMS_TEST_OTHER
TEST_ENTRY std::int32_t FormsTestTwice(std::int32_t value) { return 2 * value; }
#endif
