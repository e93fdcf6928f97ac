// The platform layer against the real X server, Tk and Mesa: classes,
// windows and their messages, pixel formats, contexts, swaps, palettes,
// colormap records, Tk's windows layer and the test seams.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <tkInt.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/kwin.h"
#include "platform/kwin_seam.h"
#include "support/census.h"
#include "support/gl_window.h"
#include "support/harness.h"
#include "support/pixel_formats.h"

using namespace kwin;
using kanv_test::census_change;
using kanv_test::close_gl_window;
using kanv_test::GLWindow;
using kanv_test::kWindowGL;
using kanv_test::request;

namespace {

// The word is copied when the message arrives because it cannot be read back later: GetWindowLongA
// gives 0 once the window is destroyed, so a test could not tell what it held during WM_DESTROY.
struct Message {
    HWND window;
    UINT message;
    LONG_PTR word0;
};
// Every message the test windows received, in order, with the first window
// word as it was then.
std::vector<Message> messages;

LRESULT test_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Recorded before the default handling runs, so a message sent from within that handling would
    // be listed after the one that caused it.
    messages.push_back(Message{w, m, GetWindowLongA(w, 0)});
    return DefWindowProcA(w, m, wp, lp);
}

// The class of the test windows, whose procedure records their messages.
const char* test_class() { return kanv_test::registered_class("Kanv Test Class", test_window_proc); }

// How many |message|s window |w| received.
int count(UINT message, HWND w)
{
    // The handle is only compared, not used, so counting works just as well for a window that has
    // already been destroyed.
    int n = 0;
    for (const Message& m : messages)
        if (m.message == message && m.window == w) ++n;
    return n;
}

// Fixture that gives each test an empty message list, no forced failures and a census of the
// layer's objects to compare with at the end. Windows and contexts made through its helpers belong
// to the test, which has to close them before it compares the census.
class Platform : public kanv_test::TkTest {
protected:
    void SetUp() override
    {
        kanv_test::TkTest::SetUp();
        // The list is global to the file and outlives a single test, so messages of earlier tests
        // have to go first.
        messages.clear();
        seam::ClearFailing();
        // Taken after the base SetUp, so whatever that creates, and whatever an earlier test left
        // alive, belongs to the baseline and does not show up as a change.
        before = seam::LiveObjects();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test at once, possibly with a failure still switched on; it is
        // cleared before the base class tears down, which may need the real operations.
        seam::ClearFailing();
        kanv_test::TkTest::TearDown();
    }

    // A test window inside ".top".
    HWND make_window(int w = 100, int h = 80, DWORD style = WS_CHILD | WS_VISIBLE)
    {
        // The clipping styles are added to whatever the caller passes, while WS_VISIBLE is not:
        // passing WS_CHILD alone gives a window that stays hidden.
        return kanv_test::child_window(test_class(), Tk_GetHWND(top_xid()), w, h,
                                       style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    }

    // A test window inside ".top" with a pixel format for |rq| and a current
    // context.
    GLWindow make_gl_window(const PIXELFORMATDESCRIPTOR& rq, int w = 64, int h = 48)
    {
        // The result is returned by value and the fixture keeps no record of it, so the caller
        // must release window, device context and context itself.
        GLWindow g;
        kanv_test::open_gl_window(&g, test_class(), Tk_GetHWND(top_xid()), rq, w, h);
        return g;
    }

    // The X id of test window |w|, a child of ".top"'s X window: the one
    // whose handle is |w|; 0 when there is none.
    Window xid_of(HWND w)
    {
        // Asks the server for the present children each time, so the answer follows the window's
        // real state: 0 before its X window exists and again after it is gone. Tests that need the
        // id must fetch it while the window lives.
        for (Window child : kanv_test::x_children(display, top_xid()))
            if (Tk_GetHWND(child) == w) return child;
        return 0;
    }

    seam::Census before{};  // the layer's live objects at SetUp
};

}  // namespace

TEST_F(Platform, ClassRegistersOncePerName)
{
    // Registers the class whichever test runs first, so that the RegisterClassA below is certain
    // to meet a name already taken.
    test_class();
    WNDCLASS wc = kanv_test::window_class("Kanv Test Class", test_window_proc);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "the same name again";
    // The record that was just refused is accepted with nothing but its name changed, which shows
    // that the name alone decides.
    wc.lpszClassName = "Kanv Other Class";
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", nullptr, WS_CHILD, 0, 0, 10, 10, Tk_GetHWND(top_xid()), nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(Platform, HiddenChildWindowBecomesARealXWindowWithItsPixelFormat)
{
    // Without WS_VISIBLE nothing forces an X window into being yet, which is what lets the pixel
    // format still decide its visual.
    HWND w = make_window(120, 90, WS_CHILD);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(count(WM_CREATE, w), 1);
    EXPECT_EQ(xid_of(w), 0u) << "no X window before its visual is known";
    HDC dc = GetDC(w);
    PIXELFORMATDESCRIPTOR rq = request(kWindowGL | PFD_DOUBLEBUFFER, 24, 8);
    // X fixes a window's visual when the window is created. The layer therefore waits for the
    // format, and this call is what makes the X window appear, with the size asked for in
    // make_window.
    ASSERT_EQ(SetPixelFormat(dc, ChoosePixelFormat(dc, &rq), &rq), TRUE);
    Window xid = xid_of(w);
    ASSERT_NE(xid, 0u) << "inside the parent";
    XWindowAttributes atts;
    ASSERT_TRUE(XGetWindowAttributes(display, xid, &atts));
    EXPECT_EQ(atts.width, 120);
    EXPECT_EQ(atts.height, 90);
    EXPECT_EQ(atts.map_state, IsUnmapped) << "hidden without WS_VISIBLE";
    ReleaseDC(w, dc);
    DestroyWindow(w);
    // A shown window needs one at once, with the default visual.
    HWND shown = make_window(30, 20, WS_CHILD | WS_VISIBLE);
    // No device context or pixel format is involved here: being visible is enough to make the X
    // window exist as soon as the creating call returns.
    Window shown_xid = xid_of(shown);
    ASSERT_NE(shown_xid, 0u);
    ASSERT_TRUE(XGetWindowAttributes(display, shown_xid, &atts));
    EXPECT_EQ(atts.visual, DefaultVisual(display, DefaultScreen(display)));
    EXPECT_NE(atts.map_state, IsUnmapped);
    DestroyWindow(shown);
}

TEST_F(Platform, WindowWordHoldsAPointer)
{
    HWND w = make_window();
    static int record;
    // LONG_PTR is as wide as a pointer; a 32-bit word would cut the address on a 64-bit system and
    // the comparison below would fail.
    LONG_PTR address = reinterpret_cast<LONG_PTR>(&record);
    EXPECT_EQ(SetWindowLongA(w, 0, address), 0);
    EXPECT_EQ(GetWindowLongA(w, 0), address);
    EXPECT_EQ(SetWindowLongA(w, 0, 0), address) << "returns the previous value";
    EXPECT_EQ(GetWindowLongA(w, 8), 0) << "beyond the class's extra bytes";
    DestroyWindow(w);
    EXPECT_EQ(GetWindowLongA(w, 0), 0) << "a dead handle";
}

TEST_F(Platform, DestroyWindowSendsDestroySynchronouslyOnce)
{
    HWND w = make_window();
    SetWindowLongA(w, 0, 42);
    // Drops WM_CREATE and anything else received so far, so a list of exactly one entry proves
    // that DestroyWindow sent WM_DESTROY and nothing more.
    messages.clear();
    EXPECT_EQ(DestroyWindow(w), TRUE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_DESTROY);
    EXPECT_EQ(messages[0].word0, 42) << "the words are still there during WM_DESTROY";
    EXPECT_EQ(IsWindow(w), FALSE);
    // A second destroy of the same handle is refused, and the count after the pump shows it sent
    // no message either.
    EXPECT_EQ(DestroyWindow(w), FALSE);
    // Lets the event loop read the server's notice of the destruction, which must not be turned
    // into a second WM_DESTROY.
    pump();
    EXPECT_EQ(count(WM_DESTROY, w), 1) << "the server's DestroyNotify adds nothing";
}

TEST_F(Platform, XDestroyWindowOnALayerWindowIsSynchronous)
{
    HWND w = make_window();
    Window xid = xid_of(w);
    ASSERT_NE(xid, 0u);
    messages.clear();
    // The qualifier picks the layer's function over Xlib's function of the same name. The checks
    // right after it come before any pump, so the message must have been sent inside the call.
    kwin::XDestroyWindow(display, xid);
    EXPECT_EQ(count(WM_DESTROY, w), 1);
    EXPECT_EQ(IsWindow(w), FALSE);
    pump();
    EXPECT_EQ(count(WM_DESTROY, w), 1);
}

TEST_F(Platform, DestroyedWithItsParentTheWindowHearsOfItOnce)
{
    // Tk creates X windows lazily; placing the frame and running update gives it the X id needed
    // as a parent below.
    eval("frame .top.f -width 200 -height 200; place .top.f -x 0 -y 0; update");
    Window frame_xid = Tk_WindowId(window(".top.f"));
    ASSERT_NE(frame_xid, 0u);
    // Calls the helper directly because make_window puts its windows inside ".top", while this one
    // has to die with the frame.
    HWND w = kanv_test::child_window(test_class(), Tk_GetHWND(frame_xid), 50, 50, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(w, nullptr);
    HDC dc = GetDC(w);
    EXPECT_EQ(census_change(before), "windows +1, dcs +1");
    messages.clear();
    eval("destroy .top.f");
    // Tk destroys the frame, and the server takes the subwindow along. The layer learns of that
    // from an event, so unlike after DestroyWindow the message has to be waited for.
    ASSERT_TRUE(pump_until([&] { return count(WM_DESTROY, w) == 1; }));
    EXPECT_EQ(IsWindow(w), FALSE);
    EXPECT_EQ(ReleaseDC(w, dc), 0) << "its device context died with it";
    EXPECT_EQ(census_change(before), "");
    pump();
    EXPECT_EQ(count(WM_DESTROY, w), 1);
}

TEST_F(Platform, MovesResizesAndRestacksArriveAsWindowPosChanged)
{
    HWND a = make_window();
    HWND b = make_window();
    // Uses up the events that creating and showing the windows caused, so that they are not
    // mistaken for the result of the resize.
    pump();
    messages.clear();
    kwin::XResizeWindow(display, xid_of(a), 150, 60);
    ASSERT_TRUE(pump_until([&] { return count(WM_WINDOWPOSCHANGED, a) >= 1; }));
    messages.clear();
    // The zero width and height are ignored because of SWP_NOSIZE; only the position and the
    // stacking change.
    EXPECT_EQ(SetWindowPos(b, HWND_TOP, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE), TRUE);
    ASSERT_TRUE(pump_until([&] { return count(WM_WINDOWPOSCHANGED, b) >= 1; }));
    // b moved and is on top: a is below b in the X stacking order.
    std::vector<Window> children = kanv_test::x_children(display, top_xid());
    // Positions in the list of children, which runs from the bottom of the stack to the top: a
    // smaller index means a lower window.
    int ia = -1, ib = -1;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (Tk_GetHWND(children[i]) == a) ia = static_cast<int>(i);
        if (Tk_GetHWND(children[i]) == b) ib = static_cast<int>(i);
    }
    EXPECT_LT(ia, ib);
    // The second argument names the window to be placed behind, so b goes from the top to just
    // below a; the zeros are ignored because of both flags.
    EXPECT_EQ(SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE), TRUE) << "below a";
    pump();
    DestroyWindow(a);
    DestroyWindow(b);
    // The list was last cleared before b was moved, so this counts what arrived since then for
    // both windows, although both handles are dead by now.
    EXPECT_EQ(count(WM_WINDOWPOSCHANGED, a) + count(WM_WINDOWPOSCHANGED, b) >= 2, true);
}

TEST_F(Platform, MessageOrderOverALifetime)
{
    HWND w = make_window();
    pump();
    kwin::XResizeWindow(display, xid_of(w), 70, 70);
    // The resize has to be reported before the window is destroyed, or the middle message of the
    // expected order might never come.
    ASSERT_TRUE(pump_until([&] { return count(WM_WINDOWPOSCHANGED, w) >= 1; }));
    DestroyWindow(w);
    pump();
    std::vector<UINT> order;
    // Runs of the same message count once, since the number of position notices can vary:
    // WM_CREATE, two WM_WINDOWPOSCHANGED and WM_DESTROY become three entries.
    for (const Message& m : messages)
        if (m.window == w && (order.empty() || order.back() != m.message)) order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_CREATE, WM_WINDOWPOSCHANGED, WM_DESTROY}));
}

TEST_F(Platform, PixelFormatChoiceOnMesa)
{
    // One request and the limits its answer must keep to. A minimum and maximum both 0 mean that a
    // buffer nobody asked for must not be there at all; stencil bits have no upper limit.
    struct Case {
        const char* what;
        PIXELFORMATDESCRIPTOR rq;
        bool want_double;
        int min_depth, min_stencil, min_accum, min_alpha;
        int max_depth, max_accum, max_alpha;
    };
    // The numbers after the flag are least depth, stencil, accumulation and alpha, then most
    // depth, accumulation and alpha. The "depth" row has 16 as both least and most depth, so a
    // 24-bit depth buffer would fail it, while "accumulation" takes 4 to 255 bits.
    const std::vector<Case> cases = {
        {"the default request", request(kWindowGL, 3), false, 0, 0, 0, 0, 0, 0, 0},
        {"double", request(kWindowGL | PFD_DOUBLEBUFFER, 3), true, 0, 0, 0, 0, 0, 0, 0},
        {"depth", request(kWindowGL, 3, 0, 0, 16), false, 16, 0, 0, 0, 16, 0, 0},
        {"depth 24 stencil 8", request(kWindowGL | PFD_DOUBLEBUFFER, 24, 0, 0, 24, 8), true, 24, 8, 0, 0, 24, 0, 0},
        {"accumulation", request(kWindowGL, 3, 0, 4), false, 0, 0, 4, 0, 0, 255, 0},
        {"alpha", request(kWindowGL, 3, 1), false, 0, 0, 0, 1, 0, 0, 255},
        {"stereo where Mesa has none", request(kWindowGL | PFD_DOUBLEBUFFER | PFD_STEREO, 3), true, 0, 0, 0, 0, 0, 0,
         0},
        {"colour-index", request(kWindowGL, 8, 0, 0, 0, 0, PFD_TYPE_COLORINDEX), false, 0, 0, 0, 0, 0, 0, 0},
    };
    // One window serves all the cases, because choosing and describing a format does not set it;
    // SetPixelFormat would fix the window to the first one.
    HWND w = make_window();
    HDC dc = GetDC(w);
    for (const Case& c : cases) {
        int format = ChoosePixelFormat(dc, &c.rq);
        ASSERT_NE(format, 0) << c.what;
        // Compared byte for byte, so the seam must hold the request as the caller passed it, not a
        // version adjusted during the choice.
        EXPECT_EQ(std::memcmp(&seam::LastPixelFormatRequest(), &c.rq, sizeof c.rq), 0) << c.what;
        PIXELFORMATDESCRIPTOR d;
        // The return value is the highest format index, not a success flag, which is why it has to
        // be at least the chosen format.
        int n = DescribePixelFormat(dc, format, sizeof d, &d);
        EXPECT_GE(n, format) << c.what;
        EXPECT_EQ(d.nSize, 40);
        EXPECT_TRUE(d.dwFlags & PFD_DRAW_TO_WINDOW) << c.what;
        EXPECT_TRUE(d.dwFlags & PFD_SUPPORT_OPENGL) << c.what;
        EXPECT_EQ((d.dwFlags & PFD_DOUBLEBUFFER) != 0, c.want_double) << c.what;
        EXPECT_FALSE(d.dwFlags & PFD_STEREO) << c.what;
        EXPECT_EQ(d.iPixelType, PFD_TYPE_RGBA) << c.what << ": this platform has only RGBA formats";
        // The colour depth counts red, green and blue only: with 8 bits each it is 24, even in a
        // format that also has alpha.
        EXPECT_EQ(d.cColorBits, d.cRedBits + d.cGreenBits + d.cBlueBits) << c.what;
        EXPECT_GE(d.cColorBits, 3) << c.what;
        EXPECT_GE(d.cDepthBits, c.min_depth) << c.what;
        // A row whose maximum is below its minimum would have no upper limit. In the rows above
        // the maximum is never below, so it is applied as it stands: 0 forbids a depth buffer.
        EXPECT_LE(d.cDepthBits, c.max_depth < c.min_depth ? 255 : c.max_depth) << c.what;
        EXPECT_GE(d.cStencilBits, c.min_stencil) << c.what;
        EXPECT_GE(d.cAccumBits, c.min_accum) << c.what;
        EXPECT_LE(d.cAccumBits, c.max_accum) << c.what;
        EXPECT_GE(d.cAlphaBits, c.min_alpha) << c.what;
        EXPECT_LE(d.cAlphaBits, c.max_alpha) << c.what;
        // Component masks of the visual: 8 bits each, red above green above blue.
        EXPECT_EQ(d.cRedBits, 8);
        EXPECT_EQ(d.cRedShift, 16);
        EXPECT_EQ(d.cGreenShift, 8);
        EXPECT_EQ(d.cBlueShift, 0);
        EXPECT_FALSE(d.dwFlags & PFD_NEED_PALETTE) << "a TrueColor visual";
    }
    EXPECT_EQ(DescribePixelFormat(dc, 0, 40, nullptr), 0);
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

// The layer remembers its latest answers (a few per display and screen):
// any request asked again, in any order, among more requests than it keeps,
// gets the format the ranking gave it the first time.
TEST_F(Platform, PixelFormatChoiceAskedAgainGivesTheSameFormat)
{
    // Two flag sets, three depths and two alpha values make 12 requests, and the two added below
    // make 14, more than the 8 the check allows for.
    std::vector<PIXELFORMATDESCRIPTOR> requests;
    for (DWORD flags : {kWindowGL, kWindowGL | PFD_DOUBLEBUFFER})
        for (BYTE depth : {0, 16, 24})
            for (BYTE alpha : {0, 1}) requests.push_back(request(flags, 3, alpha, 0, depth));
    requests.push_back(request(kWindowGL, 3, 0, 4));
    requests.push_back(request(kWindowGL | PFD_DOUBLEBUFFER, 24, 0, 0, 24, 8));
    ASSERT_GT(requests.size(), 8u) << "more requests than the layer keeps answers for";
    HWND w = make_window();
    HDC dc = GetDC(w);
    std::vector<int> first;
    for (const PIXELFORMATDESCRIPTOR& rq : requests) first.push_back(ChoosePixelFormat(dc, &rq));
    // Guards the test itself: if nearly all requests got one format, a mixed-up answer would go
    // unnoticed in the comparisons below.
    std::set<int> distinct(first.begin(), first.end());
    EXPECT_GT(distinct.size(), 2u) << "the requests pick different formats";
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass asks all 14 requests once. In the last pass k = 0, 1, 2, 3 gives i = 0, 13, 1,
        // 12, meeting in the middle at 6 and 7, so neighbouring questions are far apart in the
        // order they were first asked.
        for (std::size_t k = 0; k < requests.size(); ++k) {
            // Forward, backward, and alternating ends.
            std::size_t i = pass == 0   ? k
                            : pass == 1 ? requests.size() - 1 - k
                                        : (k % 2 ? requests.size() - 1 - k / 2 : k / 2);
            EXPECT_EQ(ChoosePixelFormat(dc, &requests[i]), first[i]) << "pass " << pass << ", request " << i;
        }
    }
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(Platform, SetPixelFormatOnceAndTheWindowTakesItsVisual)
{
    HWND w = make_window();
    HDC dc = GetDC(w);
    PIXELFORMATDESCRIPTOR rq = request(kWindowGL | PFD_DOUBLEBUFFER, 24, 8);
    int format = ChoosePixelFormat(dc, &rq);
    ASSERT_EQ(SetPixelFormat(dc, format, &rq), TRUE);
    EXPECT_EQ(GetPixelFormat(dc), format);
    EXPECT_EQ(SetPixelFormat(dc, format, &rq), TRUE) << "the same format again";
    // Picks a format index that surely differs from the one set: 2 when that is 1, otherwise 1.
    int other = format == 1 ? 2 : 1;
    EXPECT_EQ(SetPixelFormat(dc, other, &rq), FALSE) << "a window's format is set once";
    XWindowAttributes atts;
    Window xid = xid_of(w);
    ASSERT_TRUE(XGetWindowAttributes(display, xid, &atts));
    XVisualInfo tmpl;
    // Only this field is filled in; VisualIDMask tells Xlib to look at no other field of the
    // template.
    tmpl.visualid = XVisualIDFromVisual(atts.visual);
    int n = 0;
    XVisualInfo* vi = XGetVisualInfo(display, VisualIDMask, &tmpl, &n);
    ASSERT_NE(vi, nullptr);
    // Reads as an implication: a visual other than the default one requires a colormap other than
    // the default one, since X refuses to create a window whose colormap belongs to a different
    // visual.
    EXPECT_EQ(atts.colormap != DefaultColormap(display, 0) || atts.visual == DefaultVisual(display, 0), true)
        << "a colormap that matches the window's visual";
    XFree(vi);
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(Platform, MakeCurrentAndSwapShowTheClearedColour)
{
    for (bool dbl : {false, true}) {
        GLWindow g = make_gl_window(request(kWindowGL | (dbl ? PFD_DOUBLEBUFFER : 0), 24));
        EXPECT_EQ(wglGetCurrentContext(), g.context);
        pump();
        glViewport(0, 0, 64, 48);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        unsigned char rgba[4] = {0, 0, 0, 0};
        // Read before the swap on purpose. A double-buffered context reads its back buffer by
        // default, and the contents of that buffer are undefined once it has been swapped.
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(rgba[0], 255) << (dbl ? "double" : "single");
        EXPECT_EQ(rgba[1], 0);
        EXPECT_EQ(rgba[2], 0);
        if (dbl)
            EXPECT_EQ(SwapBuffers(g.dc), TRUE);
        else
            glFlush();
        // And the X server shows it in the window.
        XSync(display, False);
        // Asks the server instead of GL, so it also proves that the drawing reached the window.
        // Red occupies the top 8 of the 24 colour bits, hence 0xFF0000.
        EXPECT_EQ(kanv_test::read_window_pixel(display, xid_of(g.window), 10, 10), 0xFF0000ul);
        close_gl_window(&g);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
}

TEST_F(Platform, ContextsOfTwoWindowsSwitch)
{
    GLWindow a = make_gl_window(request(kWindowGL, 24));
    GLWindow b = make_gl_window(request(kWindowGL, 24));
    // Opening a window makes its context current, so the one opened last wins.
    EXPECT_EQ(wglGetCurrentContext(), b.context);
    EXPECT_EQ(wglMakeCurrent(a.dc, a.context), TRUE);
    EXPECT_EQ(wglGetCurrentContext(), a.context);
    EXPECT_EQ(wglMakeCurrent(a.dc, a.context), TRUE) << "already current";
    EXPECT_EQ(wglDeleteContext(a.context), TRUE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "deleting the current context makes none current";
    EXPECT_EQ(wglMakeCurrent(a.dc, a.context), FALSE) << "a deleted context";
    EXPECT_EQ(wglDeleteContext(a.context), FALSE);
    // The context is already deleted; the handle is dropped before the helper closes what is left
    // of a.
    a.context = nullptr;
    close_gl_window(&a);
    close_gl_window(&b);
    EXPECT_EQ(census_change(before), "");
}

TEST_F(Platform, AContextBoundWithGLXDirectlyIsNotTakenForTheLayersNorLetGo)
{
    kanv_test::ForeignGLX own;
    ASSERT_TRUE(kanv_test::open_foreign_glx(&own, display));
    for (bool window_first : {false, true}) {
        GLWindow g = make_gl_window(request(kWindowGL | PFD_DOUBLEBUFFER, 24));
        // Serves as a mark: point size is state of a single context and starts at 1, so reading 4
        // later proves that this very context is bound again.
        glPointSize(4.0f);
        ASSERT_TRUE(kanv_test::bind_foreign_glx(own));
        EXPECT_EQ(wglGetCurrentContext(), nullptr) << "another context is current";
        EXPECT_EQ(wglGetCurrentDC(), nullptr);
        // The layer's own record still names this pair, but GLX has another context current. A
        // shortcut that trusted the record alone would return TRUE without binding, and the point
        // size check would catch it.
        EXPECT_EQ(wglMakeCurrent(g.dc, g.context), TRUE) << "the pair the layer made current last";
        EXPECT_EQ(kanv_test::current_point_size(), 4.0f) << "bound again";
        EXPECT_EQ(wglGetCurrentContext(), g.context);
        EXPECT_EQ(wglGetCurrentDC(), g.dc);
        ASSERT_TRUE(kanv_test::bind_foreign_glx(own));
        // The layer's window and context go while the program's own is current.
        if (window_first) {
            // The device context dies with its window, so this branch has no ReleaseDC; the other
            // one releases it while the window still lives.
            EXPECT_EQ(DestroyWindow(g.window), TRUE);
            EXPECT_EQ(wglDeleteContext(g.context), TRUE);
        } else {
            EXPECT_EQ(wglDeleteContext(g.context), TRUE);
            EXPECT_EQ(ReleaseDC(g.window, g.dc), 1);
            EXPECT_EQ(DestroyWindow(g.window), TRUE);
        }
        // Asks GLX itself, since the layer's functions report nothing for a context they did not
        // bind: clearing up the layer's objects must leave the program's context and drawable
        // current.
        EXPECT_EQ(glXGetCurrentContext(), own.context) << (window_first ? "window first" : "context first");
        EXPECT_EQ(glXGetCurrentDrawable(), own.window);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
    // Making none current lets go of whatever GLX has current, as on the
    // platform.
    EXPECT_EQ(wglMakeCurrent(nullptr, nullptr), TRUE);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    kanv_test::close_foreign_glx(&own);
    EXPECT_EQ(census_change(before), "");
}

TEST_F(Platform, ReleasedHandlesFailInsteadOfCrashing)
{
    GLWindow g = make_gl_window(request(kWindowGL | PFD_DOUBLEBUFFER, 24));
    // The handles are copied first because close_gl_window gets the structure itself and may reset
    // its fields.
    HDC dc = g.dc;
    HGLRC context = g.context;
    HWND window = g.window;
    close_gl_window(&g);
    EXPECT_EQ(wglMakeCurrent(dc, context), FALSE);
    EXPECT_EQ(SwapBuffers(dc), FALSE);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    // The last recorded request is a well-formed descriptor, so the 0 is due to the dead device
    // context and not to the request.
    EXPECT_EQ(ChoosePixelFormat(dc, &seam::LastPixelFormatRequest()), 0);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(wglMakeCurrent(nullptr, nullptr), TRUE);
}

TEST_F(Platform, WindowDestroyedBehindTheLayersBackFailsToBind)
{
    GLWindow a = make_gl_window(request(kWindowGL, 24));
    GLWindow b = make_gl_window(request(kWindowGL, 24));
    // Xlib's own XDestroyWindow, as Tk uses it: the layer hears of it only
    // when the event loop reads the notice.
    ::XDestroyWindow(display, xid_of(b.window));
    // Waits until the server has carried out the destruction. With False the events stay in the
    // queue, so the layer's notice remains unread until the pump below.
    XSync(display, False);
    // Until then, drawing to it raises no error that escapes the layer.
    ASSERT_EQ(wglMakeCurrent(a.dc, a.context), TRUE);
    // Either result is accepted here, because the layer may or may not notice that the window is
    // gone before it reads the event. If it does bind, drawing and swapping must raise no error.
    if (wglMakeCurrent(b.dc, b.context) == TRUE) {
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(b.dc);
    }
    XSync(display, False);
    messages.clear();
    pump();
    EXPECT_EQ(count(WM_DESTROY, b.window), 1);
    EXPECT_EQ(IsWindow(b.window), FALSE);
    EXPECT_EQ(wglMakeCurrent(b.dc, b.context), FALSE) << "a dead window cannot be bound";
    wglMakeCurrent(nullptr, nullptr);
    // The context does not go away with its window and has to be deleted separately.
    wglDeleteContext(b.context);
    close_gl_window(&a);
}

// Swaps share one error handler per display instead of a trap each; the
// errors of swaps into a window that went behind the layer's back, read
// during each swap or after it, still reach no other handler, whether the
// program waits for the server after each swap or only once after many
// (more swaps than the layer keeps the ranges of).
TEST_F(Platform, SwapsIntoAWindowDestroyedBehindTheLayersBackRaiseNoError)
{
    for (bool sync_each : {true, false}) {
        GLWindow g = make_gl_window(request(kWindowGL | PFD_DOUBLEBUFFER, 24));
        ASSERT_EQ(SwapBuffers(g.dc), TRUE) << "a live window swaps";
        ::XDestroyWindow(display, xid_of(g.window));
        XSync(display, False);
        int refused = 0;
        // The first swaps may still be accepted, because X reports errors only after the request
        // was sent. The test therefore asks for some refusals, not for 40.
        for (int i = 0; i < 40; ++i) {
            glClear(GL_COLOR_BUFFER_BIT);
            if (SwapBuffers(g.dc) == FALSE) ++refused;
            if (sync_each) XSync(display, False);
        }
        // Needed for the round without a wait after each swap: it brings in whatever errors are
        // outstanding before the harness is asked for them.
        XSync(display, False);
        EXPECT_GT(refused, 0) << "swaps into the dead window are refused (sync_each " << sync_each << ")";
        EXPECT_EQ(kanv_test::take_x_errors(), "") << "sync_each " << sync_each;
        pump();
        EXPECT_EQ(IsWindow(g.window), FALSE);
        // An error of a request after the swaps is not theirs to take: it
        // reaches the program's handler as before.
        Window gone = XCreateSimpleWindow(display, top_xid(), 0, 0, 4, 4, 0, 0, 0);
        ::XDestroyWindow(display, gone);
        ::XMapWindow(display, gone);
        XSync(display, False);
        // Number 8 is MapWindow in the core X protocol, so the error found is the one provoked
        // just above and not a late one of a swap.
        EXPECT_NE(kanv_test::take_x_errors().find("request 8."), std::string::npos)
            << "the MapWindow of a window that does not exist is reported (sync_each " << sync_each << ")";
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(g.context);
    }
    // Nothing was released by hand except the contexts: the windows and their device contexts went
    // when the pump read the notices.
    EXPECT_EQ(census_change(before), "");
}

TEST_F(Platform, ContextWithoutAPixelFormatFails)
{
    HWND w = make_window();
    HDC dc = GetDC(w);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    EXPECT_EQ(SwapBuffers(dc), FALSE);
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(Platform, SeamsMakeOperationsFail)
{
    // Has to come before registration is made to fail, since make_window below needs this class
    // while that failure is still switched on.
    test_class();
    // A name of its own, so that the 0 comes from the forced failure and not from a class that
    // already exists.
    WNDCLASS wc = kanv_test::window_class("Kanv Seam Class", test_window_proc);
    seam::SetFailing(seam::OP_REGISTER_CLASS, true);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    seam::SetFailing(seam::OP_CREATE_WINDOW, true);
    EXPECT_EQ(make_window(), nullptr);
    // The GL window below needs the real operations. From there on failures are switched on one by
    // one and add up, each just before the call it is meant for.
    seam::ClearFailing();

    GLWindow g = make_gl_window(request(kWindowGL | PFD_DOUBLEBUFFER, 24));
    PIXELFORMATDESCRIPTOR rq = request(kWindowGL, 24);
    seam::SetFailing(seam::OP_CHOOSE_PIXEL_FORMAT, true);
    // Noted before the call, to show that a request is recorded even when the choice is then made
    // to fail.
    int requests = seam::PixelFormatRequestCount();
    EXPECT_EQ(ChoosePixelFormat(g.dc, &rq), 0);
    EXPECT_EQ(seam::PixelFormatRequestCount(), requests + 1) << "the request is still recorded";
    seam::SetFailing(seam::OP_SET_PIXEL_FORMAT, true);
    EXPECT_EQ(SetPixelFormat(g.dc, g.format, &rq), FALSE);
    seam::SetFailing(seam::OP_CREATE_CONTEXT, true);
    EXPECT_EQ(wglCreateContext(g.dc), nullptr);
    seam::SetFailing(seam::OP_MAKE_CURRENT, true);
    EXPECT_EQ(wglMakeCurrent(g.dc, g.context), FALSE);
    seam::SetFailing(seam::OP_SWAP_BUFFERS, true);
    EXPECT_EQ(SwapBuffers(g.dc), FALSE);
    seam::ClearFailing();
    // The same handles work again once the failures are off, so the refused calls changed nothing
    // in them.
    EXPECT_EQ(wglMakeCurrent(g.dc, g.context), TRUE);
    EXPECT_EQ(SwapBuffers(g.dc), TRUE);
    close_gl_window(&g);
}

TEST_F(Platform, PaletteSemantics)
{
    // LOGPALETTE already contains one entry, so three entries need room for two more.
    LOGPALETTE* lp = static_cast<LOGPALETTE*>(LocalAlloc(LMEM_FIXED, sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)));
    ASSERT_NE(lp, nullptr);
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
    PALETTEENTRY* e = lp->palPalEntry;
    e[1] = PALETTEENTRY{255, 0, 0, 0};
    e[2] = PALETTEENTRY{0, 0, 250, 0};
    HPALETTE p = CreatePalette(lp);
    // The record is freed before the palette is first read, so the palette must hold its own copy.
    // LocalFree returns null on success.
    EXPECT_EQ(LocalFree(lp), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(census_change(before), "palettes +1");

    PALETTEENTRY got[8];
    struct GetCase {
        UINT start, count, expected;
    };
    // Ranges are cut at the end of the three entries: five from index 1 yield 2, and a start at 3
    // yields 0.
    for (const GetCase& c : std::vector<GetCase>{{0, 3, 3}, {1, 5, 2}, {3, 1, 0}, {2, 1, 1}}) {
        EXPECT_EQ(GetPaletteEntries(p, c.start, c.count, got), c.expected) << c.start << "+" << c.count;
    }
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 3u) << "null buffer: the size";

    struct NearCase {
        COLORREF colour;
        UINT index;
    };
    // The match is the closest colour, not an equal one: 10,10,10 goes to black, and 0,0,255 to
    // the blue entry of 250. PALETTERGB puts a flag in the top byte, which must not count as part
    // of the colour.
    for (const NearCase& c : std::vector<NearCase>{
             {RGB(250, 10, 10), 1}, {RGB(0, 0, 255), 2}, {RGB(10, 10, 10), 0}, {PALETTERGB(200, 0, 0), 1}}) {
        EXPECT_EQ(GetNearestPaletteIndex(p, c.colour), c.index) << std::hex << c.colour;
    }

    EXPECT_EQ(ResizePalette(p, 6), TRUE);
    ASSERT_EQ(GetPaletteEntries(p, 0, 6, got), 6u);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(got[i].peRed + got[i].peGreen + got[i].peBlue + got[i].peFlags, 0) << "new entries are black";
    }
    EXPECT_EQ(got[1].peRed, 255) << "old entries stay";
    PALETTEENTRY green[2] = {{0, 255, 0, 0}, {1, 2, 3, 0}};
    // Only index 5 is left in a palette of six, so the first of the two colours is written and the
    // second dropped.
    EXPECT_EQ(SetPaletteEntries(p, 5, 2, green), 1u) << "clipped at the end";
    EXPECT_EQ(SetPaletteEntries(p, 6, 1, green), 0u);
    GetPaletteEntries(p, 5, 1, got);
    EXPECT_EQ(got[0].peGreen, 255);
    EXPECT_EQ(ResizePalette(p, 2), TRUE);
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 2u);

    HWND w = make_window();
    HDC dc = GetDC(w);
    EXPECT_EQ(SelectPalette(dc, p, TRUE), nullptr) << "none selected before";
    EXPECT_EQ(RealizePalette(dc), 2u);
    EXPECT_EQ(SelectPalette(dc, p, FALSE), p);
    // The device context goes before the palette does, so the palette is no longer selected
    // anywhere when it is deleted.
    ReleaseDC(w, dc);
    DestroyWindow(w);

    EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(p)), TRUE);
    EXPECT_EQ(GetPaletteEntries(p, 0, 1, got), 0u) << "a deleted palette";
    EXPECT_EQ(GetNearestPaletteIndex(p, 0), CLR_INVALID);
    EXPECT_EQ(census_change(before), "");
}

TEST_F(Platform, ColormapRecords)
{
    Colormap default_cmap = DefaultColormap(display, DefaultScreen(display));
    TkWinColormap* def = TkWinColormapRecord(display, default_cmap);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(TkWinColormapRecord(display, default_cmap), def) << "one record for it";
    EXPECT_EQ(def->size, 20u);
    PALETTEENTRY e[20];
    ASSERT_EQ(GetPaletteEntries(def->palette, 0, 20, e), 20u);
    EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0) << "black first";
    // The bitwise and is 255 only if all three components are 255; the sum used for black is 0
    // only if all three are 0.
    EXPECT_EQ(e[19].peRed & e[19].peGreen & e[19].peBlue, 255) << "white last";
    EXPECT_EQ(e[8].peGreen, 220) << "money green";
    EXPECT_EQ(e[10].peGreen, 251) << "cream";

    TkWinColormap record{};
    // The table must be set up before the layer is given the record, and it is deleted by hand at
    // the end because the record lives on this test's stack.
    Tcl_InitHashTable(&record.refCounts, TCL_ONE_WORD_KEYS);
    Colormap handed = TkWinColormapHandle(display, DefaultScreen(display), nullptr, &record);
    ASSERT_NE(handed, 0u);
    EXPECT_EQ(TkWinColormapHandle(display, DefaultScreen(display), nullptr, &record), handed);
    EXPECT_EQ(TkWinColormapRecord(display, handed), &record);
    EXPECT_EQ(TkWinColormapRecord(display, 12345), nullptr);
    // A real colormap: Tk can allocate colours in it.
    XColor c;
    c.red = 0xffff;
    c.green = c.blue = 0;
    c.flags = DoRed | DoGreen | DoBlue;
    EXPECT_TRUE(XAllocColor(display, handed, &c));
    Tcl_DeleteHashTable(&record.refCounts);
}

TEST_F(Platform, AttachedWindowTakesTkEventMaskAndCursor)
{
    // The frame is never packed or placed, so Tk has not made an X window for it and the layer's
    // window can take that role.
    eval("frame .top.g -width 30 -height 30 -cursor crosshair");
    Tk_Window g = window(".top.g");
    auto* winPtr = reinterpret_cast<TkWindow*>(g);
    ASSERT_EQ(Tk_WindowId(g), 0u) << "no X window yet";
    HWND w = make_window(30, 30, WS_CHILD);
    Window xid = Tk_AttachHWND(g, w);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(Tk_GetHWND(xid), w);
    XWindowAttributes atts;
    ASSERT_TRUE(XGetWindowAttributes(display, xid, &atts));
    EXPECT_EQ(atts.your_event_mask & StructureNotifyMask, StructureNotifyMask);
    // Tests for a subset: the window must select at least the events Tk wants, and may select
    // more.
    EXPECT_EQ(atts.your_event_mask & winPtr->atts.event_mask, winPtr->atts.event_mask);
    EXPECT_NE(winPtr->atts.cursor, None);
    DestroyWindow(w);
}

TEST_F(Platform, ForeignHandlesAndRoot)
{
    Window root = kwin::XRootWindow(display, DefaultScreen(display));
    EXPECT_EQ(root, RootWindow(display, DefaultScreen(display)));
    HWND h = Tk_GetHWND(top_xid());
    EXPECT_NE(h, nullptr);
    // Tk_GetHWND gives a handle for an X window the layer did not make, so a handle that is not
    // null does not mean the layer's calls will accept it.
    EXPECT_EQ(IsWindow(h), FALSE) << "a Tk window is not a window of the layer";
    EXPECT_EQ(GetDC(h), nullptr);
    // The layer's XDestroyWindow and XMapWindow hand an id that is not one
    // of its windows to Xlib's, catching the error: an unknown id is not
    // reported to Tk.
    kwin::XDestroyWindow(display, 0x1234567);
    kwin::XMapWindow(display, 0x1234567);
    // X errors arrive late; waiting for the server here makes an uncaught one show up within this
    // test.
    XSync(display, False);
}

TEST_F(Platform, ManyWindowsLeaveNothingBehind)
{
    for (int i = 0; i < 50; ++i) {
        // The two remainders mix buffering and depth over a cycle of six: 0 is single without
        // depth, 1 is double with 16 bits, 3 is double without depth.
        GLWindow g = make_gl_window(request(kWindowGL | (i % 2 ? PFD_DOUBLEBUFFER : 0), 24, 0, 0, i % 3 ? 16 : 0));
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(g.dc);
        close_gl_window(&g);
    }
    pump();
    EXPECT_EQ(census_change(before), "");
}
