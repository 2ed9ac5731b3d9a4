// The main menu's ring camera. It runs as player 0's menu movement state:
// each frame it turns on the ring or flies along a station's route, eases
// both with a half sine, opens and closes the station's props, and leaves the
// eye and the look target in the player's record (the movement state then
// takes the look target as the camera's target).
//
// Where the step's values go in the Player record: the camera stands at
// `eye`; the look target is `subjectPosition` (the state copies it into
// `target`), and `target` is set to it as well; the four camera distance
// values are `height`, `heightLimit`, `distance` and `currentDistance`, and
// the further word cleared is `turnFlags`.
#include "game/frontend/ring_camera.h"

#include "game/characters/character.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/waypoint_routes.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/simple_pages.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/player/player_record.h"
#include "game/sound/music.h"
#include "port_ram.h"

const RingTable frontend_rings[RING_GROUPS] = {
    {6, 0, {1, 2, 3, 4, 5, 6}, {0.0085f, 0.05f, 0.03f, 0.03f, 0.03f, 0.03f}, {40, 38, 38, 38, 38, 38},
     {41, 39, 39, 39, 39, 39}},
    {8, 16, {17, 18, 19, 20, 21, 22, 23, 24}, {0.012f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f},
     {41, 42, 42, 42, 42, 42, 42, 42}, {40, 43, 43, 43, 43, 43, 43, 43}},
};

const RingStationProps frontend_ringStations[RING_SP_STATIONS] = {
    {0.0f, 30, 30, 1, RING_NO_PROP},
    {0.0f, 0, 100, RING_NO_PROP, RING_NO_PROP},
    {0.47f, 45, 80, 4, RING_NO_PROP},
    {0.5f, 40, 60, 6, RING_NO_PROP},
    {0.5f, 45, 60, 8, 9},
    {0.5f, 45, 60, 3, 5},
};

const s8 frontend_ringMenuNumbers[RING_MAX_STATIONS] = {0, 5, 3, 1, 4, 6, 2, 7};

GAME_BSS2 u8 frontend_menuSong;

enum : u32 {
    PROP_STATE_CLOSED = 0,
    PROP_STATE_OPEN = 1,
    PROP_STATE_OPEN_AT_START = 2,
};

static const float RING_TURN_SPEED = 0.05f;
static const float RING_SWITCH_APPROACH = 0.99f;   // 0x3F7D70A4
static const float RING_MP_APPROACH_SCALE = 0.6f;
static const float RING_OFFSET_DECAY = 0.85f;
static const float RING_CAMERA_VALUES[4] = {20.0f, 15.0f, 20.0f, 15.0f};
static const s32 RING_FLY_BACK_STATION = 4;  // the multiplayer station the flight back out faces

struct Vec3 {
    float v[3];
};

static Vec3 ring_waypoint(s32 index) {
    Vec3 p = {{0.0f, 0.0f, 0.0f}};
    waypoint_getPosition(index, &p.v[0], &p.v[1], &p.v[2]);
    return p;
}

static Vec3 ring_waypointById(s32 id) { return ring_waypoint(waypoint_findById(id)); }

static void ring_songChange(s32 song) {
    music_play(song, frontend_menuSong, 0);
    frontend_menuSong = (u8)song;
}

static s32 ring_wrap(s32 v, s32 n) { return ((v % n) + n) % n; }

static const RingStationProps& ring_stationProps(s32 menuNumber) {
    return frontend_ringStations[menuNumber >= 0 && menuNumber < RING_SP_STATIONS ? menuNumber : 0];
}

s32 frontend_ringRoute(s32 centre, s32 station, u8* route, s32 room) {
    s32 n = 0;
    if (room < 2 || centre == WAYPOINT_NONE_INDEX || station == WAYPOINT_NONE_INDEX) return 0;
    route[n++] = (u8)centre;
    route[n++] = (u8)station;
    s32 from = centre, at = station;
    // The route ends at a node with no link but the one it came by, or when
    // the route is full (a ring of links would go on for ever).
    while (n < room && at >= 0 && at < waypointCount) {
        s32 next = WAYPOINT_NONE_INDEX;
        for (s32 i = 0; i < WAYPOINT_LINKS; i++) {
            u8 link = waypoints[at].links[i];
            if (link != WAYPOINT_NONE_INDEX && link != from) {
                next = link;
                break;
            }
        }
        if (next == WAYPOINT_NONE_INDEX) break;
        route[n++] = (u8)next;
        from = at;
        at = next;
    }
    return n;
}

// ---- Stages of the step ----

// Turning round the ring, the flight in and out, or a new push at rest.
static void ring_move(ModeRecord* m, const RingTable& r, s32 group) {
    float ticks = (float)game_frameTicks;
    u16 in = m->menuInput;
    s32 s = ring_wrap(m->station, r.size);
    if (m->ringSpeed != 0.0f) {
        m->ringProgress += ticks * m->ringSpeed;
        if (m->ringProgress <= 0.0f) {
            m->ringProgress = 0.0f;
            m->ringSpeed = 0.0f;
        } else if (m->ringProgress >= 1.0f) {
            m->ringProgress = 0.0f;
            m->ringSpeed = 0.0f;
            m->station = (s8)ring_wrap(s + 1, r.size);
        }
        return;
    }
    if (m->approachSpeed != 0.0f || m->approach != 0.0f) {
        if ((in & MENU_BACK) && (group == 0 || s != 0)) {
            m->approachSpeed = -r.approachSpeed[s];
            ring_songChange(r.songOut[s]);
        }
        if (m->flyState != 0 && group == 1 && s == 0) {
            if (in & MENU_BACK) m->approachSpeed = r.approachSpeed[0];
        } else if (in & MENU_CONFIRM) {
            m->approachSpeed = r.approachSpeed[s];
        }
        m->approach += ticks * m->approachSpeed;
        if (m->approach >= 1.0f) {
            m->approach = 1.0f;
            m->approachSpeed = 0.0f;
        } else if (m->approach < 0.0f) {
            m->approach = 0.0f;
            m->approachSpeed = 0.0f;
            if (group == 1 && m->menuNumber == 0 && m->rotatePending) {
                m->rotateOnce = 1;
                m->rotatePending = 0;
            }
        }
        return;
    }
    if (in & MENU_CONFIRM) {
        m->approachSpeed = r.approachSpeed[s];
        ring_songChange(r.songIn[s]);
    } else if (in & MENU_LEFT) {
        m->station = (s8)ring_wrap(s - 1, r.size);
        m->ringProgress = 1.0f;
        m->ringSpeed = -RING_TURN_SPEED;
    } else if ((in & MENU_RIGHT) || m->rotateOnce) {
        m->ringSpeed = RING_TURN_SPEED;
        m->rotateOnce = 0;
    }
}

// The props of the station open past their threshold while flying in and
// close below theirs while flying out.
static void ring_stepProps(const ModeRecord* m, float a) {
    const RingStationProps& sp = ring_stationProps(m->menuNumber);
    float brightness = frontend_matchSetup.frontendBrightness;
    s32 percent = (s32)(a * 100.0f);
    const u8 ids[2] = {sp.firstProp, sp.secondProp};
    for (u8 id : ids) {
        Prop* p = id != RING_NO_PROP ? prop_findById(id) : nullptr;
        if (p == nullptr) continue;
        if (m->approachSpeed > 0.0f || brightness < 1.0f) {
            if (percent > sp.openAt) prop_param(p) = PROP_STATE_OPEN;
        } else if (m->approachSpeed < 0.0f) {
            if (sp.closeAt >= percent) prop_param(p) = PROP_STATE_CLOSED;
        }
    }
}

static void ring_lerp(const Vec3& a, const Vec3& b, float f, Vec3* out) {
    for (s32 c = 0; c < 3; c++) out->v[c] = a.v[c] + (b.v[c] - a.v[c]) * f;
}

// On the ring: the look target runs along the curve through the stations.
static Vec3 ring_lookOnRing(const ModeRecord* m, const RingTable& r, float e1) {
    float samples[3][4];
    s32 s = ring_wrap(m->station, r.size);
    for (s32 i = 0; i < 4; i++) {
        Vec3 p = ring_waypointById(r.stationIds[ring_wrap(s - 1 + i, r.size)]);
        for (s32 c = 0; c < 3; c++) samples[c][i] = p.v[c];
    }
    Vec3 t;
    for (s32 c = 0; c < 3; c++) t.v[c] = math_catmullRom(samples[c], 0, 0.5f + 0.5f * e1);
    return t;
}

// Flying: the eye and the look target run along the station's route, the
// target one point ahead of the eye.
static void ring_flyRoute(const ModeRecord* m, const RingTable& r, float e2, Vec3* eye, Vec3* look) {
    u8 route[RING_ROUTE_MAX];
    s32 s = ring_wrap(m->station, r.size);
    s32 n = frontend_ringRoute(waypoint_findById(r.centreId), waypoint_findById(r.stationIds[s]), route,
                               RING_ROUTE_MAX);
    if (n < 2) {
        *eye = ring_waypointById(r.centreId);
        *look = ring_waypointById(r.stationIds[s]);
        return;
    }
    // The route's points with a reflected point before the first and after
    // the last.
    float ext[3][RING_ROUTE_MAX + 2];
    for (s32 i = 0; i < n; i++) {
        Vec3 p = ring_waypoint(route[i]);
        for (s32 c = 0; c < 3; c++) ext[c][i + 1] = p.v[c];
    }
    for (s32 c = 0; c < 3; c++) {
        ext[c][0] = 2.0f * ext[c][1] - ext[c][2];
        ext[c][n + 1] = 2.0f * ext[c][n] - ext[c][n - 1];
    }
    float t = 0.5f + 0.5f * e2;
    if (n <= 3) {
        // Straight lines: the eye from the centre towards the station, the
        // target one point ahead (past a two-point route's end).
        Vec3 q[3];
        for (s32 i = 0; i < 3; i++)
            for (s32 c = 0; c < 3; c++) q[i].v[c] = ext[c][i + 1];
        ring_lerp(q[0], q[1], t, eye);
        ring_lerp(q[1], q[2], t, look);
        return;
    }
    float u = (float)(n - 2) * t;
    s32 k = (s32)u;
    if (k > n - 3) k = n - 3;
    float f = u - (float)k;
    for (s32 c = 0; c < 3; c++) {
        eye->v[c] = math_catmullRom(ext[c], k, f);
        look->v[c] = math_catmullRom(ext[c], k + 1, f);
    }
}

// The direction from the centre to station s (station 0's past the ring's
// end), turned round while a special flight runs.
static Vec3 ring_direction(const ModeRecord* m, const RingTable& r, s32 s) {
    Vec3 c = ring_waypointById(r.centreId);
    Vec3 p = ring_waypointById(r.stationIds[s >= 0 && s < r.size ? s : 0]);
    Vec3 d;
    for (s32 i = 0; i < 3; i++) d.v[i] = m->flyState != 0 ? c.v[i] - p.v[i] : p.v[i] - c.v[i];
    return d;
}

static void ring_reaim(ModeRecord* m, const RingTable& r, const Vec3& before) {
    Vec3 now = ring_direction(m, r, m->station);
    for (s32 c = 0; c < 3; c++) m->offset[c] = before.v[c] - now.v[c];
    m->offsetWeight = 1.0f;
}

// The multiplayer ring's look corrections around the flight into station 0
// and back out.
static void ring_correctLook(ModeRecord* m, const RingTable& r) {
    Vec3 before = ring_direction(m, r, m->station);
    bool turnBack = false;
    if (m->approach == 0.0f && (m->menuInput & MENU_BACK) && m->offsetWeight < 0.01f && m->ringSpeed == 0.0f) {
        m->station = RING_SWITCH_STATION;
        if (m->faced >= 2 && m->faced <= 6) m->flyState = 2;
        m->approachSpeed = r.approachSpeed[RING_SWITCH_STATION];
        ring_songChange(r.songIn[RING_SWITCH_STATION]);
        if (m->flyState == 1) {
            turnBack = true;
        } else {
            if (m->flyState == 3) {
                m->offsetWeight = 0.0f;
                m->flyState = 0;
                m->station = RING_FLY_BACK_STATION;
            }
            ring_reaim(m, r, before);
            return;
        }
    } else if (m->flyState == 1 && m->approach < 0.25f) {
        turnBack = true;
    } else if (m->flyState == 3 && m->approach == 0.0f) {
        m->offsetWeight = 0.0f;
        m->flyState = 0;
        m->station = RING_FLY_BACK_STATION;
    }
    if (!turnBack) return;
    m->flyState = 0;
    m->station = RING_FLY_BACK_STATION;
    ring_reaim(m, r, before);
    m->flyState = 3;
    m->station = RING_SWITCH_STATION;
    m->offsetWeight = 0.0f;
}

static void ring_showRingProps(s32 group) {
    Prop* ring = prop_findById(RING_PROP_RING);
    if (ring != nullptr) prop_contactFlags(ring) |= PROP_CONTACT_SHOWN;
    Prop* sp = prop_findById(RING_PROP_SP_SIGN);
    Prop* mp = prop_findById(RING_PROP_MP_SIGN);
    if (sp == nullptr || mp == nullptr) return;
    Prop* shown = group == 0 ? mp : sp;
    Prop* hidden = group == 0 ? sp : mp;
    prop_contactFlags(shown) |= PROP_CONTACT_SHOWN;
    prop_contactFlags(hidden) &= (u8)~PROP_CONTACT_SHOWN;
}

void frontend_playerStateStep(s32 player) {
    ModeRecord* m = frontend_matchSetup.modeRecord;
    if (m == nullptr || playerRecords == nullptr) return;
    Player* p = player_get(player);
    s32 group = m->menuGroup == 1 ? 1 : 0;
    const RingTable* r = &frontend_rings[group];

    Vec3 eye = ring_waypointById(r->centreId);
    ring_move(m, *r, group);

    float e1 = math_sinf(m->ringProgress * MATH_PI_ROUNDED - MATH_HALF_PI_ROUNDED);
    float a = m->approach;
    if (group == 0)
        a = m->approach * (1.0f - ring_stationProps(m->menuNumber).damping * frontend_matchSetup.frontendBrightness);
    else if (m->menuNumber != 0)
        a = m->approach * RING_MP_APPROACH_SCALE;
    float e2 = math_sinf(a * MATH_PI_ROUNDED - MATH_HALF_PI_ROUNDED);

    if (group == 0) ring_stepProps(m, a);
    if (p->character != nullptr) {
        p->character->flagsC |= SPLASH_SKIP_CLASS_UPDATE;
        p->character->posY = SPLASH_PARK_HEIGHT;
    }

    Vec3 look;
    if (a <= 0.0f)
        look = ring_lookOnRing(m, *r, e1);
    else
        ring_flyRoute(m, *r, e2, &eye, &look);
    if (m->flyState != 0)
        for (s32 c = 0; c < 3; c++) look.v[c] = 2.0f * eye.v[c] - look.v[c];
    for (s32 c = 0; c < 3; c++) look.v[c] += m->offsetWeight * m->offset[c];
    m->offsetWeight = m->flyState == 3 ? 4.0f * m->approach - 1.0f : m->offsetWeight * RING_OFFSET_DECAY;

    if (group == 1) ring_correctLook(m, *r);

    if (m->approach >= 1.0f && m->station == RING_SWITCH_STATION) {
        group = 1 - group;
        m->menuGroup = (s8)group;
        r = &frontend_rings[group];
        m->approach = RING_SWITCH_APPROACH;
        m->flyState = group == 1 ? 1 : 0;
        m->approachSpeed = -r->approachSpeed[RING_SWITCH_STATION];
    }

    s32 faced = ring_wrap(m->station + (m->ringProgress > 0.5f ? 1 : 0), r->size);
    m->faced = (s8)faced;
    m->menuNumber = group == 0 ? (s8)faced : frontend_ringMenuNumbers[faced];

    for (s32 c = 0; c < 3; c++) {
        p->eye[c] = eye.v[c];
        p->subjectPosition[c] = look.v[c];
        p->target[c] = look.v[c];
    }
    p->turnFlags = 0;
    p->height = RING_CAMERA_VALUES[0];
    p->heightLimit = RING_CAMERA_VALUES[1];
    p->distance = RING_CAMERA_VALUES[2];
    p->currentDistance = RING_CAMERA_VALUES[3];

    ring_showRingProps(group);
}

void frontend_openMenuProps() {
    const ModeRecord* m = frontend_matchSetup.modeRecord;
    if (m == nullptr) return;
    u8 ids[2];
    if (m->menuGroup != 0) {
        ids[0] = frontend_ringStations[0].firstProp;
        ids[1] = frontend_ringStations[0].secondProp;
    } else if (m->approach < 0.8f) {
        return;
    } else {
        const RingStationProps& sp = ring_stationProps(m->menuNumber);
        ids[0] = sp.firstProp;
        ids[1] = sp.secondProp;
    }
    for (u8 id : ids) {
        Prop* p = id != RING_NO_PROP ? prop_findById(id) : nullptr;
        if (p != nullptr) prop_param(p) = PROP_STATE_OPEN_AT_START;
    }
}
