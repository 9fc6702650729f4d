#include "Mfc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two levels of maps: the derived class adds rows and overrides one of the base's.
class BaseWnd : public CWnd {
public:
    std::vector<std::string> calls;

protected:
    void OnPaint() { calls.push_back("base paint"); }
    void OnTimer(UINT_PTR id) { calls.push_back("base timer " + std::to_string(id)); }
    void OnStart() { calls.push_back("base start"); }
    void OnStop() { calls.push_back("base stop"); }

    LRESULT DefWindowProc(UINT message, WPARAM, LPARAM) override
    {
        calls.push_back("default " + std::to_string(message));
        return 77;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_BN_CLICKED(1000, OnStart)
    ON_COMMAND(1001, OnStop)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
public:
    HCURSOR dragIcon = reinterpret_cast<HCURSOR>(std::uintptr_t{0x1234});

protected:
    void OnTimer(UINT_PTR id)
    {
        calls.push_back("derived timer " + std::to_string(id));
        BaseWnd::OnTimer(id);
    }
    HCURSOR OnQueryDragIcon() { return dragIcon; }
    void OnStartAgain() { calls.push_back("derived start"); }
    void OnHandledByDefault()
    {
        calls.push_back("passing on");
        Default();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
    ON_WM_TIMER()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(1000, OnStartAgain)
    ON_COMMAND(1002, OnHandledByDefault)
END_MESSAGE_MAP()

struct DispatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    std::vector<std::string> calls;
    friend void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }
};

// A fresh window for each message, noting the handlers it runs.
class MessageMapTest : public testing::TestWithParam<DispatchCase> {
protected:
    DerivedWnd wnd;
};

TEST_P(MessageMapTest, DispatchesByMessageAndControlId)
{
    wnd.SendMessage(GetParam().message, GetParam().wParam, 0);
    EXPECT_EQ(wnd.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageMapTest,
    testing::Values(
        // The derived row hides the base's row for the same message.
        DispatchCase{"TimerDerivedFirst", WM_TIMER, 7, {"derived timer 7", "base timer 7"}},
        DispatchCase{"PaintFromBase", WM_PAINT, 0, {"base paint"}},
        DispatchCase{"ClickDerivedFirst", WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), {"derived start"}},
        DispatchCase{"CommandFromBase", WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), {"base stop"}},
        // Another control, or another notification from the right one, is not a click.
        DispatchCase{"OtherControl", WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), {"default 273"}},
        DispatchCase{"OtherNotification", WM_COMMAND, MAKEWPARAM(1000, 0x0300), {"default 273"}},
        DispatchCase{"UnmappedMessage", WM_CLOSE, 0, {"default 16"}},
        // Default() hands the message being handled to the default processing.
        DispatchCase{"DefaultFromHandler", WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), {"passing on", "default 273"}}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST(MessageMap, HandlerResultIsTheMessageResult)
{
    DerivedWnd wnd;
    EXPECT_EQ(wnd.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(wnd.dragIcon));
    // An unmapped message returns what the default processing returns.
    EXPECT_EQ(wnd.SendMessage(WM_CLOSE), 77);
}

TEST(MessageMap, ClassWithoutMapUsesItsBasesMap)
{
    class Plain : public DerivedWnd {};
    Plain wnd;
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
    EXPECT_EQ(wnd.calls, std::vector<std::string>{"base stop"});
}

}  // namespace
