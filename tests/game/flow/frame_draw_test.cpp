// The frame's display list over one and four views. Every routine of another
// module is replaced through frame_drawCalls by a recorder that logs its call
// and, when it draws, writes one command tagged with its log entry; the
// passes' own commands are read back and named. The tests compare the list
// and the call order with the passes worked out by hand: the microcode
// switch, the budget that drops a view's world, the pause picture (copy,
// four blurs, then drawn only), a player out of play, the draw order of the
// world's object passes, the frame-copy pass byte, parity addresses.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/fbcopy.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/collision/collision_cull.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_camera.h"
#include "gfx/gfx_frame.h"
#include "port_ram.h"
#include "port_traps.h"

namespace {

using Strings = std::vector<std::string>;
using Cmd = DisplayListCommand;

enum : s32 { kCapacity = 2000, kHead = 5 };
enum : u32 { kTag = 0x01000000u };

Cmd g_lists[2 * kCapacity];
View g_views[VIEW_MAX];
u16 g_frameBuffers[2][4];
u16 g_depth[4];
Strings g_log;
s32 g_fadeDone[VIEW_MAX], g_fadeOpaque[VIEW_MAX], g_drawOrder[4], g_clipNegative[4];
u32 g_statusSeen[4];
s32 g_cullSeen[4];

std::string fmt(const char* f, ...) {
    char buf[96];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

void call(const std::string& s) { g_log.push_back(s); }
Cmd* draw(Cmd* gfx, const std::string& s) {
    g_log.push_back(s);
    *gfx = {kTag | (u32)(g_log.size() - 1), 0};
    return gfx + 1;
}

FrameDrawCalls recorders() {
    FrameDrawCalls c = {};
    c.viewSetColourImage = [](Cmd* g) { return draw(g, "colourImage"); };
    c.viewSetScissor = [](Cmd* g, s32 v, s32 b, s32 m) {
        return draw(g, v == VIEW_WHOLE_SCREEN ? fmt("scissor(all,%d,%d)", b, m) : fmt("scissor(%d,%d,%d)", v, b, m));
    };
    c.viewEmitSetup = [](Cmd* g, s32 v) { return draw(g, fmt("setup(%d)", v)); };
    c.viewPrepareCulling = [](s32 v) { call(fmt("cull(%d)", v)); };
    c.objectPreDrawPass = [] { call("preDraw"); };
    c.objectDrawGroup = [](Cmd* g, s32 group, s32 v, s32 list) { return draw(g, fmt("group(%d,%d,%d)", group, v, list)); };
    c.objectRunResetHooks = [] { call("resetHooks"); };
    c.lightingClearFrame = [] { call("clearLights"); };
    c.lightingEmitViewLights = [](Cmd* g, s32 v) { return draw(g, fmt("lights(%d)", v)); };
    c.lightingUpdatePlayerLight = [](s32 v) { call(fmt("playerLight(%d)", v)); };
    c.glowDraw = [](Cmd* g, u32 map) { return draw(g, fmt("glow(%u)", map)); };
    c.screentintDraw = [](Cmd* g) { return draw(g, "tint"); };
    c.levelDrawScene = [](Cmd* g, s32 v) { return draw(g, fmt("scene(%d)", v)); };
    c.levelEnvDrawBackdrop = [](Cmd* g, u32 map) { return draw(g, fmt("backdrop(%u)", map)); };
    c.propDrawView = [](Cmd* g, s32 flag, s32 v) { return draw(g, fmt("props(%d,%d)", flag, v)); };
    c.sceneryEmit = [](Cmd* g, s32 pass) { return draw(g, fmt("scenery(%d)", pass)); };
    c.poseTrailEmitDisplayList = [](Cmd* g, s32 list, s32 v) { return draw(g, fmt("trail(%d,%d)", list, v)); };
    c.levelfxDrawHookA = [](Cmd* g, u32 map, s32 v) { return draw(g, fmt("hookA(%u,%d)", map, v)); };
    c.levelfxDrawHookB = [](Cmd* g, u32 map, s32 v) { return draw(g, fmt("hookB(%u,%d)", map, v)); };
    c.playerFadeWhenDown = [](s32 v) { call(fmt("fadeWhenDown(%d)", v)); };
    c.heldItemAgeBuffers = [] { call("heldItemAge"); };
    c.poseTrailEndFrame = [](s32 list) { call(fmt("trailEnd(%d)", list)); };
    c.propAgeBuffers = [] { call("propAge"); };
    c.sceneryEndFrame = [] { call("sceneryEnd"); };
    c.shadowDrawAll = [](Cmd* g, s32 v) { return draw(g, fmt("shadows(%d)", v)); };
    c.characterDrawAll = [](Cmd* g, s32 pass, s32 v) { return draw(g, fmt("chars(%d,%d)", pass, v)); };
    c.characterDrawSurfaceEntriesB = [](Cmd* g, s32 v) { return draw(g, fmt("surfaceB(%d)", v)); };
    c.characterDrawOutOfPlayPicture = [](Cmd* g, s32 v) { return draw(g, fmt("outOfPlay(%d)", v)); };
    c.characterUpdateExtras = [] { call("charExtras"); };
    c.characterEndDrawFrame = [] { call("charEndFrame"); };
    c.characterReleaseUnusedKinds = [] { call("charRelease"); };
    c.playerTickHoldCounters = [] { call("holdCounters"); };
    c.playerDrawOrderBit = [](s32 v) { return g_drawOrder[v]; };
    c.playerClipSignNegative = [](s32 v) {
        g_statusSeen[v] = port_trap_status;  // the status word while the view is prepared
        return g_clipNegative[v];
    };
    c.fbcopyDraw = [](Cmd* g) { return draw(g, "fbcopy"); };
    c.fbcopyDrawAsTexture = [](Cmd* g, void* image) {
        return draw(g, image == g_depth ? "asTexture(held)"
                       : image == video_frameBuffers[game_frameParity ^ 1] ? "asTexture(last)" : "asTexture(?)");
    };
    c.fbcopyBlurFrame = [](void* image) { call(image == g_depth ? "blur(held)" : "blur(?)"); };
    c.fadeTick = [](s32 v) { call(fmt("fadeTick(%d)", v)); };
    c.fadeIsDone = [](s32 v) { return g_fadeDone[v]; };
    c.fadeIsOpaque = [](s32 v) { return g_fadeOpaque[v]; };
    c.fadeDrawPulse = [](Cmd* g) { return draw(g, "pulse"); };
    c.fadeEmitTint = [](Cmd* g, s32 v) { return draw(g, fmt("fadeTint(%d)", v)); };
    c.fadeEmit = [](Cmd* g, s32 v) { return draw(g, fmt("fade(%d)", v)); };
    c.viewzoomDrawMask = [](Cmd* g) { return draw(g, "zoomMask"); };
    c.viewzoomDraw = [](Cmd* g, s32 v) { return draw(g, fmt("zoom(%d)", v)); };
    c.hudUpdate = [] { call("hudUpdate"); };
    c.hudDraw = [](Cmd* g) { return draw(g, "hud"); };
    c.spriteEmitRenderState = [](Cmd* g) { return draw(g, "spriteState"); };
    c.overlayDrawPage = [](Cmd* g) { return draw(g, "drawPage"); };
    c.overlayRunPage = [](Cmd* g) { return draw(g, "runPage"); };
    c.textDrawQueue = [](Cmd* g) { return draw(g, "textQueue"); };
    c.piWaitAll = [] { call("piWaitAll"); };
    c.textureUpdate = [] { call("textureUpdate"); };
    c.frameSubmitGraphicsTask = [](s32 a, s32 b) { call(fmt("submit(%d,%d)", a, b)); };
    return c;
}

u32 addr(const void* p) { return (u32)(uintptr_t)p; }

// The name of an address that a command of the passes loads.
std::string what(u32 a) {
    if (a == addr(&view_identityMatrix)) return "identity";
    if (a == addr(frame_microcodeA)) return "ucodeA";
    if (a == addr(frame_microcodeAData)) return "ucodeAData";
    if (a == addr(g_depth)) return "held";
    for (s32 p = 0; p < 2; p++) {
        for (s32 r = 0; r < 2; r++)
            if (a == addr(player_lookAt[p].records[r])) return fmt("lookAt%d/p%d", r, p);
        for (s32 v = 0; v < VIEW_MAX; v++) {
            if (a == addr(&g_views[v].viewports[p])) return fmt("viewport%d/p%d", v, p);
            if (a == addr(&g_views[v].fixedProjection[p])) return fmt("projection%d/p%d", v, p);
            if (a == addr(&view_screenMatrices[p][v])) return fmt("screen%d/p%d", v, p);
        }
    }
    return fmt("%08X", a);
}

// The list from this parity's body start to the cursor, each command named.
Strings trace() {
    Strings out;
    for (const Cmd* c = game_frameListBody[game_frameParity]; c < game_displayListCursor; c++) {
        if ((c->w0 & 0xFF000000u) == kTag) {
            out.push_back(g_log.at(c->w0 & 0xFFFFFF));
        } else if (c->w0 == 0xFF100000u + 291) {
            out.push_back("cimg " + what(c->w1));
        } else if (c->w0 == 0xED000000u) {
            out.push_back(fmt("scissorWords %X", c->w1));
        } else {
            out.push_back(fmt("%08X ", c->w0) + what(c->w1));
        }
    }
    return out;
}

struct Frame {
    s32 views;
    u8 parity;
};

void set_up(const Frame& f) {
    static bool mapped = false;
    if (!mapped) {
        port_map_game_ram();
        mapped = true;
    }
    frame_drawCalls = recorders();
    g_log.clear();
    for (s32 v = 0; v < VIEW_MAX; v++) g_fadeDone[v] = 1, g_fadeOpaque[v] = 0;
    for (s32 v = 0; v < 4; v++) g_drawOrder[v] = 0, g_clipNegative[v] = 0, g_statusSeen[v] = 0, g_cullSeen[v] = 0;
    view_views = g_views;
    view_recordCount = f.views > 1 ? f.views + 1 : 1;
    playerCountMinusOne = f.views - 1;
    video_screenWidth = 292;
    video_screenHeight = 216;
    video_frameBuffers[0] = g_frameBuffers[0];
    video_frameBuffers[1] = g_frameBuffers[1];
    video_depthBuffer = g_depth;
    game_frameDisplayLists[0] = g_lists;
    game_frameDisplayLists[1] = g_lists + kCapacity;
    game_frameListBody[0] = g_lists + kHead;
    game_frameListBody[1] = g_lists + kCapacity + kHead;
    game_displayListBudget = kCapacity - 400;
    game_frameParity = f.parity;
    game_displayListCursor = game_frameListBody[f.parity];
    frame_microcodeAData = frame_microcodeA + 0x1400;
    frame_altMicrocode = 0;
    fbcopy_pass = 0;
    game_paused = 0;
    game_pauseRequest = 0;
    game_pausePictureState = 0;
    game_multiplayer = 0;
    game_currentMap = 12;
    for (s32 i = 0; i < 4; i++) game_viewOrder[i] = (u8)i;
    game_outOfPlayMasks[0] = game_outOfPlayMasks[1] = game_outOfPlayMasks[2] = 0;
    port_trap_status = 0x1234;
}

void restore() { frame_drawCalls = frame_drawCallsDefault; }

// The passes as worked out by hand, for the list (drawing calls and own
// commands) of a frame without pause, trail or budget trouble.
void add(Strings& s, std::initializer_list<std::string> items) { s.insert(s.end(), items); }

struct Expect {
    const Frame& f;
    u32 map = 12;
    bool multiplayer = false;
    std::string vp(s32 v) const { return fmt("DC080008 viewport%d/p%d", v, f.parity); }
    std::string firstVp(s32 v) const { return fmt("DC080008 viewport%d/p0", v); }

    void viewport(Strings& s, s32 v) const {
        add(s, {vp(v), fmt("scissor(%d,0,0)", v), fmt("backdrop(%u)", map), fmt("lights(%d)", v), fmt("scene(%d)", v)});
    }
    void microcode(Strings& s) const {
        add(s, {"E1000000 ucodeAData", "DD0007FF ucodeA", "D9C2F9FA 00000000", "D9FFFFFF 00220005",
                "DA380003 identity", fmt("DC08000A lookAt0/p%d", f.parity), fmt("DC08060A lookAt1/p%d", f.parity)});
    }
    void passA(Strings& s, s32 v) const {
        if (!multiplayer) s.push_back("scenery(1)");
        add(s, {fmt("group(0,%d,0)", v), fmt("group(0,%d,1)", v), fmt("hookA(%u,%d)", map, v)});
    }
    void passB(Strings& s, s32 v) const {
        add(s, {fmt("hookB(%u,%d)", map, v), fmt("group(1,%d,0)", v), fmt("group(1,%d,1)", v), "scenery(2)"});
    }
    void world(Strings& s, s32 v, bool aFirst = false) const {
        s.push_back(fmt("lights(%d)", v));
        if (f.views > 1) add(s, {fmt("setup(%d)", v), fmt("lights(%d)", v), vp(v), fmt("scissor(%d,0,0)", v)});
        add(s, {fmt("props(1,%d)", v), fmt("group(6,%d,0)", v), fmt("group(6,%d,1)", v), fmt("shadows(%d)", v),
                fmt("scissor(%d,0,0)", v), fmt("chars(1,%d)", v), fmt("surfaceB(%d)", v), "DA380003 identity"});
        aFirst ? passA(s, v) : passB(s, v);
        s.push_back(fmt("props(0,%d)", v));
        aFirst ? passB(s, v) : passA(s, v);
        add(s, {fmt("trail(0,%d)", v), fmt("trail(1,%d)", v), fmt("chars(2,%d)", v), fmt("group(2,%d,0)", v),
                fmt("group(2,%d,1)", v)});
    }
    std::string fullScreen() const { return firstVp(f.views > 1 ? f.views : 0); }
    void overlays(Strings& s, const Strings& pause = {}, bool hud = true) const {
        add(s, {fullScreen(), "scissor(all,0,0)"});
        s.insert(s.end(), pause.begin(), pause.end());
        add(s, {fmt("glow(%u)", map), "tint", "zoomMask", "pulse"});
        if (hud) s.push_back("hud");
        add(s, {"group(3,0,0)", "group(3,0,1)", "spriteState"});
    }
    void screenObjects(Strings& s, s32 v) const {
        add(s, {fmt("lights(%d)", v), vp(v), fmt("scissor(%d,0,0)", v), "DA380003 identity",
                fmt("DA380007 projection%d/p%d", v, f.parity)});
        if (map == 29) s.push_back(fmt("chars(6,%d)", v));
        add(s, {"group(5,0,0)", "group(5,0,1)", fmt("DA380007 projection%d/p%d", v, f.parity),
                fmt("DA380005 screen%d/p%d", v, f.parity)});
    }
    void viewOverlay(Strings& s, s32 v, bool outOfPlay = false) const {
        add(s, {vp(v), fmt("scissor(%d,0,0)", v), fmt("fadeTint(%d)", v), fmt("fade(%d)", v), fmt("zoom(%d)", v)});
        if (outOfPlay) s.push_back(fmt("outOfPlay(%d)", v));
        add(s, {fmt("group(4,%d,0)", v), fmt("group(4,%d,1)", v)});
    }
    void text(Strings& s) const { add(s, {fullScreen(), "scissor(all,0,0)", "runPage", "textQueue"}); }
    void close(Strings& s) const { add(s, {"drawPage", "textQueue", "E9000000 00000000", "DF000000 00000000"}); }

    Strings frame(const std::vector<s32>& order) const {
        Strings s{"colourImage"};
        for (s32 v : order) viewport(s, v);
        microcode(s);
        for (s32 v : order) world(s, v);
        overlays(s);
        for (s32 v : order) {
            screenObjects(s, v);
            if (f.views > 1) viewOverlay(s, v);
        }
        text(s);
        if (f.views == 1) viewOverlay(s, order[0]);
        close(s);
        return s;
    }
};

// Only the entries of the call log that draw nothing, in order.
Strings calls_without_commands() {
    Strings out;
    std::vector<bool> tagged(g_log.size(), false);
    for (const Cmd* c = game_frameListBody[game_frameParity]; c < game_displayListCursor; c++)
        if ((c->w0 & 0xFF000000u) == kTag) tagged[c->w0 & 0xFFFFFF] = true;
    for (size_t i = 0; i < g_log.size(); i++)
        if (!tagged[i]) out.push_back(g_log[i]);
    return out;
}

std::string joined(const Strings& s) {
    std::string out;
    for (const auto& x : s) out += x + "\n";
    return out;
}

}  // namespace

TEST(FrameDraw, PassStructureOverOneAndFourViews) {
    const struct {
        Frame f;
        std::vector<s32> order;
    } cases[] = {
        {{1, 0}, {0}},
        {{1, 1}, {0}},
        {{4, 1}, {2, 0, 3, 1}},  // the view order decides the positions
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(fmt("views %d parity %d", k.f.views, k.f.parity));
        set_up(k.f);
        for (size_t i = 0; i < k.order.size(); i++) game_viewOrder[i] = (u8)k.order[i];
        game_buildFrame();
        Expect e{k.f};
        EXPECT_EQ(joined(trace()), joined(e.frame(k.order)));

        // The steps that draw nothing, in their places in the frame.
        Strings quiet{"clearLights", "preDraw"};
        for (s32 v : k.order) add(quiet, {fmt("playerLight(%d)", v), fmt("fadeWhenDown(%d)", v), fmt("cull(%d)", v)});
        if (k.f.views > 1)
            for (s32 v : k.order) quiet.push_back(fmt("cull(%d)", v));
        add(quiet, {"resetHooks", "heldItemAge", "hudUpdate", "charExtras", "charEndFrame", "trailEnd(0)",
                    "charRelease", "holdCounters", "piWaitAll", "textureUpdate", "propAge", "sceneryEnd",
                    "submit(0,1)"});
        EXPECT_EQ(joined(calls_without_commands()), joined(quiet));
        // The full-screen passes leave the number of views as the current view.
        EXPECT_EQ(game_currentView, k.f.views > 1 ? k.f.views : 0);
        restore();
    }
}

TEST(FrameDraw, ViewPreparationSetsStatusFadeAndCullLimit) {
    set_up({4, 0});
    g_fadeDone[1] = 0;  // view 1's fade still runs: ticked
    g_fadeDone[3] = 0;
    g_clipNegative[2] = 1;
    for (s32 v = 0; v < 4; v++) {
        game_prepareView(v);
        EXPECT_EQ(g_statusSeen[v], FRAME_DRAW_STATUS);
        EXPECT_EQ(collision_cullLimit, v == 2 ? -1000 : 5000) << "view " << v;
        EXPECT_EQ(port_trap_status, 0u);
    }
    EXPECT_EQ(joined(g_log), joined({"playerLight(0)", "fadeWhenDown(0)", "fadeTick(1)", "playerLight(1)",
                                     "fadeWhenDown(1)", "playerLight(2)", "fadeWhenDown(2)", "fadeTick(3)",
                                     "playerLight(3)", "fadeWhenDown(3)"}));
    // Paused: a running fade stands still.
    g_log.clear();
    game_paused = 1;
    game_prepareView(1);
    EXPECT_EQ(joined(g_log), joined({"playerLight(1)", "fadeWhenDown(1)"}));
    restore();
}

TEST(FrameDraw, WorldVariants) {
    // One view per case; the world pass alone, after its lights.
    enum Variant { kAFirst, kOutOfPlay, kOpaque, kPaused, kTrailWorld, kMultiplayer, kMap29 };
    for (Variant variant : {kAFirst, kOutOfPlay, kOpaque, kPaused, kTrailWorld, kMultiplayer, kMap29}) {
        SCOPED_TRACE(variant);
        Frame f{1, 0};
        set_up(f);
        Expect e{f};
        switch (variant) {
        case kAFirst: g_drawOrder[0] = 1; break;
        case kOutOfPlay: game_outOfPlayMasks[0] = 1; break;
        case kOpaque: g_fadeOpaque[0] = 1; break;
        case kPaused: game_paused = 1; break;
        case kTrailWorld: fbcopy_pass = 2; break;
        case kMultiplayer: game_multiplayer = 1, e.multiplayer = true; break;
        case kMap29: game_currentMap = 29, e.map = 29; break;
        }
        Cmd* start = game_displayListCursor;
        game_displayListCursor = game_drawWorld(start, 0);
        Strings want;
        if (variant != kOutOfPlay && variant != kOpaque && variant != kPaused) {
            e.world(want, 0, variant == kAFirst);
            want.erase(want.begin());  // the frame's lights come before the pass
            if (variant == kTrailWorld) want.insert(want.begin() + 1, "fbcopy");
        }
        EXPECT_EQ(joined(trace()), joined(want));
        restore();
    }
}

TEST(FrameDraw, OutOfPlayViewKeepsItsOverlayAndGetsThePicture) {
    Frame f{4, 0};
    set_up(f);
    game_outOfPlayMasks[0] = 1 << 2;  // view 2 is out of the game
    game_outOfPlayMasks[1] = 1 << 3;  // view 3 only shows the picture
    game_buildFrame();
    Expect e{f};
    Strings want{"colourImage"};
    for (s32 v = 0; v < 4; v++) {
        if (v == 2)
            add(want, {e.vp(2), "scissor(2,0,0)", "backdrop(12)"});
        else
            e.viewport(want, v);
    }
    e.microcode(want);
    for (s32 v = 0; v < 4; v++) {
        if (v == 2)
            want.push_back("lights(2)");  // the world is suppressed, not its lights
        else
            e.world(want, v);
    }
    e.overlays(want);
    for (s32 v = 0; v < 4; v++) {
        e.screenObjects(want, v);
        e.viewOverlay(want, v, v >= 2);
    }
    e.text(want);
    e.close(want);
    EXPECT_EQ(joined(trace()), joined(want));
    restore();
}

TEST(FrameDraw, BudgetDropsTheWorldOfAViewThatWouldOverrunIt) {
    Frame f{4, 1};
    set_up(f);
    // Measure the frame, then give it a budget that the third view's world overruns.
    game_buildFrame();
    Strings full = trace();
    s32 used_before_view2 = 0;
    {
        // Commands up to and including the second view's world: the head, the
        // first passes, the microcode switch and two worlds.
        Expect e{f};
        Strings s{"colourImage"};
        for (s32 v = 0; v < 4; v++) e.viewport(s, v);
        e.microcode(s);
        e.world(s, 0);
        e.world(s, 1);
        used_before_view2 = kHead + (s32)s.size();
    }
    set_up(f);
    game_displayListBudget = used_before_view2 + 10;  // view 2's world needs more than 10
    game_buildFrame();
    Expect e{f};
    Strings want{"colourImage"};
    for (s32 v = 0; v < 4; v++) e.viewport(want, v);
    e.microcode(want);
    e.world(want, 0);
    e.world(want, 1);
    // Views 2 and 3 are both over: each is dropped with its lights.
    e.overlays(want);
    for (s32 v = 0; v < 4; v++) {
        e.screenObjects(want, v);
        e.viewOverlay(want, v);
    }
    e.text(want);
    e.close(want);
    EXPECT_EQ(joined(trace()), joined(want));
    EXPECT_LT(want.size(), full.size());

    // A world that ends exactly at the budget is kept; the next one is dropped.
    Strings view2;
    e.world(view2, 2);
    set_up(f);
    game_displayListBudget = used_before_view2 + (s32)view2.size();
    game_buildFrame();
    want = {"colourImage"};
    for (s32 v = 0; v < 4; v++) e.viewport(want, v);
    e.microcode(want);
    for (s32 v = 0; v < 3; v++) e.world(want, v);
    e.overlays(want);
    for (s32 v = 0; v < 4; v++) {
        e.screenObjects(want, v);
        e.viewOverlay(want, v);
    }
    e.text(want);
    e.close(want);
    EXPECT_EQ(joined(trace()), joined(want));
    restore();
}

TEST(FrameDraw, PausePictureCopiesOnceBlursFourTimesThenOnlyDraws) {
    Frame f{1, 1};
    set_up(f);
    game_paused = 1;
    const Strings copy = {"cimg held", fmt("scissorWords %X", 1168u << 12 | 864), "asTexture(last)",
                          "colourImage", "asTexture(held)"};
    for (s32 frame = 0; frame < 7; frame++) {
        SCOPED_TRACE(frame);
        g_log.clear();
        game_displayListCursor = game_frameListBody[f.parity];
        Cmd* start = game_displayListCursor;
        game_displayListCursor = game_drawViewportOverlays(start);
        Expect e{f};
        Strings want;
        e.overlays(want, frame == 0 ? copy : Strings{"asTexture(held)"}, false);
        EXPECT_EQ(joined(trace()), joined(want));
        bool blurred = false;
        for (const auto& s : g_log) blurred |= s == "blur(held)";
        EXPECT_EQ(blurred, frame >= 1 && frame <= 4);
        EXPECT_EQ(game_pausePictureState, frame < 5 ? frame + 1 : 5);
    }
    // Running again: the state starts afresh and the HUD is back.
    game_paused = 0;
    game_displayListCursor = game_drawViewportOverlays(game_frameListBody[f.parity]);
    EXPECT_EQ(game_pausePictureState, 0);
    // A requested pause already hides the HUD.
    g_log.clear();
    game_pauseRequest = 1;
    game_displayListCursor = game_drawViewportOverlays(game_frameListBody[f.parity]);
    Expect e{f};
    Strings want;
    e.overlays(want, {}, false);
    EXPECT_EQ(joined(trace()), joined(want));
    restore();
}

// A copy of a whole 292 x 216 picture onto the colour image, one texel a
// pixel: the stand-in for the frame-copy module's copy in the test below.
Cmd* copy_whole_picture(Cmd* g, void* image) {
    const u32 W = 292, H = 216, line = (W * 2 + 7) / 8;
    const u32 corner = ((W - 1) * 4) << 12 | (H - 1) * 4;
    const Cmd words[] = {
        {0xE7000000u, 0},                                // pipe sync
        {0xFCFFFFFFu, 0xFFFCF279u},                      // texture colour only
        {0xEF000CFFu, 0x0F0A4000u},                      // one cycle, no alpha compare
        {0xFD100000u | (W - 1), addr(image)},            // 16-bit image of the picture's width
        {0xF5100000u | line << 9, 0x07000000u},          // load tile
        {0xF4000000u, 0x07000000u | corner},             // the whole picture
        {0xF5100000u | line << 9, 0},                    // render tile
        {0xF2000000u, corner},
        {0xE4000000u | (W * 4) << 12 | H * 4, 0},        // the rectangle over the picture from texel (0, 0)
        {0xE1000000u, 0},
        {0xF1000000u, 0x04000400u},                      // one texel a pixel
        {0xE7000000u, 0},
    };
    for (const Cmd& c : words) *g++ = c;
    return g;
}

// The first paused frame's copy as the display-list interpreter draws it:
// the colour image of the held picture, the scissor and the copy of the last
// picture, run through the interpreter into game RAM, must fill the whole
// held picture (scissors count in quarter pixels). The frame's head has
// named the held picture's image as the depth image.
TEST(FrameDraw, ThePausedFramesCopyFillsTheWholeHeldPicture) {
    Frame f{1, 0};
    set_up(f);
    enum : u32 { LAST = 0x80100000, HELD = 0x80140000, LIST = 0x80200000, W = 292, H = 216 };
    for (u32 i = 0; i < W * H; i++) {
        u16 pixel = (u16)(i * 38 + 1);  // every pixel differs from its neighbours
        port_ram_ptr(LAST)[2 * i] = (u8)(pixel >> 8);
        port_ram_ptr(LAST)[2 * i + 1] = (u8)pixel;
    }
    memset(port_ram_ptr(HELD), 0, W * H * 2);
    video_frameBuffers[1] = (u16*)port_ram_ptr(LAST);  // the last picture: the other parity's
    video_depthBuffer = (u16*)port_ram_ptr(HELD);
    frame_drawCalls.fbcopyDrawAsTexture = copy_whole_picture;
    game_paused = 1;
    Cmd* end = game_drawViewportOverlays(game_frameListBody[0]);
    // From the held picture's colour image to the first recorded call behind the copy.
    const Cmd* from = game_frameListBody[0];
    while (from < end && !(from->w0 == 0xFF100000u + W - 1 && from->w1 == HELD)) from++;
    ASSERT_LT(from, end);
    Cmd* list = (Cmd*)port_ram_ptr(LIST);
    s32 n = 0;
    list[n++] = {0xFE000000u, HELD};
    for (const Cmd* c = from; c < end && (c->w0 & 0xFF000000u) != kTag; c++) list[n++] = *c;
    list[n++] = {0xDF000000u, 0};
    gfx_run_task(LIST, 1, 0);
    s32 wrong = 0, first = -1;
    for (u32 i = 0; i < W * H; i++) {
        if (memcmp(port_ram_ptr(HELD + 2 * i), port_ram_ptr(LAST + 2 * i), 2) == 0) continue;
        wrong++;
        if (first < 0) first = (s32)i;
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first % (s32)W << "," << first / (s32)W;
    restore();
}

TEST(FrameDraw, PausedFrameDrawsNoBackdropWorldOrViewOverlays) {
    for (s32 views : {1, 4}) {
        SCOPED_TRACE(views);
        Frame f{views, 0};
        set_up(f);
        game_paused = 1;
        game_pausePictureState = 5;
        game_buildFrame();
        Expect e{f};
        Strings want{"colourImage"};
        for (s32 v = 0; v < views; v++) add(want, {e.vp(v), fmt("scissor(%d,0,0)", v)});
        e.microcode(want);
        for (s32 v = 0; v < views; v++) want.push_back(fmt("lights(%d)", v));
        e.overlays(want, {"asTexture(held)"}, false);
        for (s32 v = 0; v < views; v++) e.screenObjects(want, v);
        e.text(want);
        e.close(want);
        EXPECT_EQ(joined(trace()), joined(want));
        // No reset hooks while paused; the rest of the after-world step runs.
        Strings quiet = calls_without_commands();
        EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "resetHooks"), 0);
        EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "heldItemAge"), 1);
        restore();
    }
}

TEST(FrameDraw, MicrocodeSwitchOnlyUntilTheScenePassTookIt) {
    Frame f{1, 0};
    set_up(f);
    frame_altMicrocode = 1;
    game_buildFrame();
    Strings t = trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "DD0007FF ucodeA"), 0);
    EXPECT_EQ(std::count(t.begin(), t.end(), "E1000000 ucodeAData"), 0);
    restore();
}

TEST(FrameDraw, TrailInTheOverlayPassComesFirst) {
    Frame f{4, 0};
    set_up(f);
    fbcopy_pass = 1;
    game_displayListCursor = game_drawViewportOverlays(game_frameListBody[0]);
    Expect e{f};
    Strings want{"fbcopy"};
    e.overlays(want);
    EXPECT_EQ(joined(trace()), joined(want));
    // An opaque first view hides the glows, the tint and the curtains.
    set_up(f);
    g_fadeOpaque[0] = 1;
    game_displayListCursor = game_drawViewportOverlays(game_frameListBody[0]);
    EXPECT_EQ(joined(trace()), joined({"DC080008 viewport4/p0", "scissor(all,0,0)", "pulse", "hud", "group(3,0,0)",
                                       "group(3,0,1)", "spriteState"}));
    restore();
}
