// A rebuild (a configure that changes a visual option) replaces the context
// but keeps the application's GL world: display lists and textures made
// before it draw after it, buffer objects keep their contents, the reshape
// callback sets the projection again and a redraw follows, as after a
// resize.  The new context is made once, sharing from its creation on.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <string>
#include <vector>

#include "platform/kwin_seam.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

class RebuildKeepsGlWorld : public WidgetTest {};

// The application's world: one display list that fills the viewport with a
// colour, one 1x1 texture of another colour, both made by the create
// callback; the display callback draws the list, or the texture when asked.
struct World {
    GLuint list = 0;
    GLuint texture = 0;
    GLuint buffer = 0;
    bool draw_texture = false;
    int creates = 0;
    int reshapes = 0;
    int displays = 0;
};
World world;

// The buffer object's functions, of GL 1.5: through the loader, as a
// program gets them.
template <class F>
F gl_function(const char* name)
{
    return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

const unsigned char kBufferBytes[8] = {1, 2, 3, 5, 8, 13, 21, 34};

// The buffer's contents as the current context reads them, empty when the
// name is no buffer there.
std::vector<unsigned char> buffer_contents(GLuint buffer)
{
    auto is_buffer = gl_function<PFNGLISBUFFERPROC>("glIsBuffer");
    auto bind = gl_function<PFNGLBINDBUFFERPROC>("glBindBuffer");
    auto read = gl_function<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    if (!is_buffer(buffer)) return {};
    std::vector<unsigned char> bytes(sizeof kBufferBytes);
    bind(GL_ARRAY_BUFFER, buffer);
    read(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    bind(GL_ARRAY_BUFFER, 0);
    return bytes;
}

void make_world(Kanv*)
{
    ++world.creates;
    world.list = glGenLists(1);
    glNewList(world.list, GL_COMPILE);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);  // green
    glClear(GL_COLOR_BUFFER_BIT);
    glEndList();
    glGenTextures(1, &world.texture);
    glBindTexture(GL_TEXTURE_2D, world.texture);
    const unsigned char magenta[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_function<PFNGLGENBUFFERSPROC>("glGenBuffers")(1, &world.buffer);
    auto bind = gl_function<PFNGLBINDBUFFERPROC>("glBindBuffer");
    bind(GL_ARRAY_BUFFER, world.buffer);
    gl_function<PFNGLBUFFERDATAPROC>("glBufferData")(GL_ARRAY_BUFFER, sizeof kBufferBytes, kBufferBytes,
                                                     GL_STATIC_DRAW);
    bind(GL_ARRAY_BUFFER, 0);
}

// The projection is the reshape callback's: without it the quad below,
// given in pixels, would miss the window.
void set_projection(Kanv* k)
{
    ++world.reshapes;
    glViewport(0, 0, Kanv_Width(k), Kanv_Height(k));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Kanv_Width(k), 0, Kanv_Height(k), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void draw_world(Kanv* k)
{
    ++world.displays;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (world.draw_texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, world.texture);
        float w = static_cast<float>(Kanv_Width(k)), h = static_cast<float>(Kanv_Height(k));
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(1, 0), glVertex2f(w, 0);
        glTexCoord2f(1, 1), glVertex2f(w, h);
        glTexCoord2f(0, 1), glVertex2f(0, h);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    } else {
        glCallList(world.list);
    }
    Kanv_SwapBuffers(k);
    glFinish();
}

}  // namespace

TEST_F(RebuildKeepsGlWorld, ListsAndTexturesDrawAfterARebuildAndReshapeRuns)
{
    world = World{};
    Kanv_CreateFunc(make_world);
    Kanv_ReshapeFunc(set_projection);
    Kanv_DisplayFunc(draw_world);
    eval("kanv .top.w -width 60 -height 40; place .top.w -x 0 -y 0; update");
    Kanv* k = record(".top.w");
    ASSERT_EQ(world.creates, 1);
    const std::vector<std::string> rebuilds = {"-double true", "-depth true", "-double false -stencil true"};
    for (const std::string& options : rebuilds) {
        int reshapes = world.reshapes;
        int displays = world.displays;
        int creations = kwin::seam::ContextCreations();
        eval(".top.w configure " + options);
        EXPECT_EQ(kwin::seam::ContextCreations() - creations, 1) << options << ": one context made for the rebuild";
        EXPECT_EQ(world.creates, 1) << options << ": the create callback runs once, at creation";
        EXPECT_EQ(world.reshapes, reshapes + 1) << options << ": reshape once after the rebuild";
        EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc) << options;
        EXPECT_EQ(glIsList(world.list), GL_TRUE) << options << ": the list is in the new context";
        EXPECT_EQ(glIsTexture(world.texture), GL_TRUE) << options;
        EXPECT_EQ(buffer_contents(world.buffer), std::vector<unsigned char>(kBufferBytes, kBufferBytes + 8))
            << options << ": the buffer object and its contents are in the new context";
        pump();
        EXPECT_GT(world.displays, displays) << options << ": a redraw was posted";
        world.draw_texture = false;
        eval(".top.w render");
        EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 20), 0x00FF00ul) << options << ": the list drew";
        world.draw_texture = true;
        eval(".top.w render");
        EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 20), 0xFF00FFul)
            << options << ": the texture drew through the reshape callback's projection";
    }
}

TEST_F(RebuildKeepsGlWorld, WithoutSharingTheCreateCallbackBuildsTheWorldAgain)
{
    world = World{};
    Kanv_CreateFunc(make_world);
    Kanv_ReshapeFunc(set_projection);
    Kanv_DisplayFunc(draw_world);
    eval("kanv .top.w -width 60 -height 40; place .top.w -x 0 -y 0; update");
    kwin::seam::SetFailing(kwin::seam::OP_SHARE_LISTS, true);
    int creations = kwin::seam::ContextCreations();
    eval(".top.w configure -double true");
    kwin::seam::ClearFailing();
    EXPECT_EQ(kwin::seam::ContextCreations() - creations, 1) << "the refused share made nothing";
    EXPECT_EQ(world.creates, 2) << "a context that starts empty is set up as at creation";
    EXPECT_TRUE(buffer_contents(world.buffer).size() == sizeof kBufferBytes) << "the create callback's new buffer";
    world.draw_texture = false;
    eval(".top.w render");
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 20), 0x00FF00ul);
    // After a failed rebuild the old context is gone: the next one starts
    // empty too.
    kwin::seam::SetFailing(kwin::seam::OP_CREATE_CONTEXT, true);
    EXPECT_EQ(eval_code(".top.w configure -double false"), TCL_ERROR);
    kwin::seam::ClearFailing();
    eval(".top.w configure -double true; place .top.w -x 0 -y 0; update");
    EXPECT_EQ(world.creates, 3);
    eval(".top.w render");
    EXPECT_EQ(read_window_pixel(display, xid(".top.w"), 30, 20), 0x00FF00ul);
}

TEST_F(RebuildKeepsGlWorld, ACallbackThatEndsTheWidgetDuringTheRebuildEndsItCleanly)
{
    world = World{};
    Kanv_ReshapeFunc([](Kanv* k) {
        if (++world.reshapes == 2) Tcl_Eval(Kanv_GetInterp(k), "destroy .top.w");
    });
    Kanv_DestroyFunc([](Kanv*) { ++world.creates; });
    eval("kanv .top.w -width 60 -height 40; place .top.w -x 0 -y 0; update");
    EXPECT_EQ(eval_code(".top.w configure -double true"), TCL_OK);
    pump();
    EXPECT_EQ(eval("winfo exists .top.w"), "0");
    EXPECT_EQ(world.creates, 1) << "the destroy callback ran once";
    EXPECT_EQ(kanv_widget_list, nullptr);
}
