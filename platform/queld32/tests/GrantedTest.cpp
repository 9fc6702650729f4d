#include "QUELD32.h"
#include "InChild.h"
#include "QUELD32_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace {

using testing::HasSubstr;

class GrantedTest : public testing::Test {
protected:
    void SetUp() override { unsetenv("QUELD32_TRACE"); }
    void TearDown() override
    {
        unsetenv("QUELD32_PORTS");
        QUELD32_TestReset();
    }
    static void Use(const char* setting)
    {
        setenv("QUELD32_PORTS", setting, 1);
        QUELD32_TestReset();
    }
};

class BadGrantedSettings : public GrantedTest, public testing::WithParamInterface<const char*> {};

TEST_P(BadGrantedSettings, AreRefusedAndBehaveAsAbsent)
{
    Use(GetParam());
    testing::internal::CaptureStderr();
    const std::uint16_t probe = ReadPortByte(0x61);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_THAT(message, HasSubstr(std::string("cannot parse QUELD32_PORTS=\"") + GetParam() + "\": granted: wants"));
    EXPECT_EQ(probe, 0xAA55);
    EXPECT_EQ(ReadPortByte(0x300), 0xAA55);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadGrantedSettings,
                         testing::Values("granted", "granted:", "granted:3g0", "granted:307-300", "granted:300-10000",
                                         "granted:300,", "granted:,300", "granted:-307", "granted:300-",
                                         "granted:0x300", "granted:300-307-310", "granted: 300"));

#if defined(__x86_64__) || defined(__i386__)
void Marker(int) {}

// A setting made by hand in a process that holds no grant: the first access of any
// kind must neither crash nor take the program's own fault handler away.
TEST_F(GrantedTest, WithoutTheGrantSaysSoOnceAndBehavesAsAbsent)
{
    struct Case {
        const char* first;
        bool firstIsWrite;
    };
    for (const Case c : {Case{"read of the probe port", false}, Case{"write of the relay latch", true}}) {
        SCOPED_TRACE(c.first);
        struct sigaction mine {}, before {}, after {};
        mine.sa_handler = Marker;
        sigemptyset(&mine.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &mine, &before), 0);

        Use("granted:300-307,310");
        testing::internal::CaptureStderr();
        if (c.firstIsWrite)
            WritePortByte(0x300, 0x01);
        else
            EXPECT_EQ(ReadPortByte(0x61), 0xAA55) << "the probe must see the driver absent";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "QUELD32: granted: port 300 was not granted to this process: start the program through "
                  "novr16-ports; every read gives 0xAA55\n");

        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadPortByte(0x301), 0xAA55);
        EXPECT_EQ(ReadPortByte(0x310), 0xAA55);
        EXPECT_EQ(ReadPortByte(0x61), 0xAA55);
        WritePortByte(0x304, 0x80);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said twice";

        ASSERT_EQ(sigaction(SIGSEGV, &before, &after), 0);
        EXPECT_EQ(after.sa_handler, &Marker) << "the program's own handler was not put back";
    }
}

// Port 0x80 (the POST code port) granted to a child, so the grant ends with it, and
// the library set to the list given; body's result is the child's exit status, 77
// where this machine grants no port.
ChildRun WithPort80Granted(const char* list, int (*body)())
{
    return InChild([&] {
        if (ioperm(0x80, 1, 1) != 0) {
            dprintf(STDERR_FILENO, "ioperm: %s", strerrorname_np(errno));
            return 77;
        }
        setenv("QUELD32_PORTS", list, 1);
        QUELD32_TestReset();
        return body();
    });
}

#define SKIP_WITHOUT_A_GRANT(run)  \
    if ((run).status == 77)        \
    GTEST_SKIP() << "this machine grants no ports to the test (" << (run).err << ")"

// The whole way with a real grant, where this machine allows one. Port 0x80 is read
// and never written; a port outside the list is the next test's.
TEST_F(GrantedTest, WithTheGrantReadsListedPortsOnlyAndAnswersTheProbe)
{
    const ChildRun run = WithPort80Granted("granted:80", [] {
        const bool probe = ReadPortByte(0x61) != 0xAA55;
        const bool listed = ReadPortByte(0x80) <= 0xFF && ReadPortByte(0x80) <= 0xFF;
        return probe && listed ? 0 : 1;
    });
    ASSERT_TRUE(run.exited) << run.err;
    SKIP_WITHOUT_A_GRANT(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "") << "a granted process must hear nothing from the library";
}

// A list wider than the grant, and a port outside the list: each is said once, reads
// 0xAA55 and is never written, and the process lives on. 0x81, listed, is not granted.
TEST_F(GrantedTest, AListWiderThanTheGrantSaysWhichPortAndNeverCrashes)
{
    const ChildRun run = WithPort80Granted("granted:80-81", [] {
        int wrong = 0;
        wrong |= (ReadPortByte(0x61) != 0x20) << 0;
        wrong |= (ReadPortByte(0x80) > 0xFF) << 1;
        wrong |= (ReadPortByte(0x81) != 0xAA55) << 2;
        WritePortByte(0x81, 0x00);
        wrong |= (ReadPortByte(0x81) != 0xAA55) << 3;
        wrong |= (ReadPortByte(0x82) != 0xAA55) << 4;
        WritePortByte(0x83, 0x00);
        wrong |= (ReadPortByte(0x80) > 0xFF) << 5;
        return wrong;
    });
    ASSERT_TRUE(run.exited) << "the child died: " << run.err;
    SKIP_WITHOUT_A_GRANT(run);
    EXPECT_EQ(run.status, 0) << "bit mask of the reads that went wrong";
    EXPECT_EQ(run.err, "QUELD32: granted: port 81 is listed in QUELD32_PORTS but was not granted to this process: it "
                       "reads 0xAA55 and takes no writes\n"
                       "QUELD32: granted: port 82 lies outside the ports granted to this process (80-81): it reads "
                       "0xAA55 and takes no writes\n");
}
#endif

}  // namespace
