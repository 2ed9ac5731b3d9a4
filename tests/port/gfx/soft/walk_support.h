// Shared pieces of the walker tests: a small target with the draw state the
// triangle setup reads, the double-precision edge-function reference and the
// PPM dump of pictures that do not match.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_worker.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "support/child.h"

namespace walk {

inline BatchVertex vtx(float x, float y, float z = 0.5f, u8 r = 255, u8 g = 255, u8 b = 255,
                       u8 a = 255, float q = 1.0f, float s = 0.0f, float t = 0.0f) {
    return BatchVertex{s, t, r, g, b, a, x, y, z, q};
}


// Doubled signed area of (a, b, p): positive on one side of a -> b.
inline double edge_fn(double ax, double ay, double bx, double by, double px, double py) {
    return (px - ax) * (by - ay) - (py - ay) * (bx - ax);
}

// Reference coverage of the pixel centre (px + 0.5, py + 0.5): inside when
// the three edge functions, oriented by the area, are >= 0 (top_left_rule:
// > 0, or == 0 on a top or left edge). `near_edge` reports a centre within
// `band` pixels of an edge line, where the float walkers may differ.
struct RefTri {
    double x[3], y[3];
};

inline bool ref_top_left(const RefTri& t, int i, double area) {
    // The edge oriented from its upper vertex (ties: the smaller x); the
    // direction is the area's sign, turned when the edge was reversed. The
    // edge owns the centres on it when direction * dy < 0, or when it is
    // horizontal and direction * dx < 0.
    int a = i, b = (i + 1) % 3;
    double direction = area > 0 ? 1.0 : -1.0;
    if (t.y[b] < t.y[a] || (t.y[b] == t.y[a] && t.x[b] < t.x[a])) {
        const int k = a;
        a = b;
        b = k;
        direction = -direction;
    }
    const double dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
    return direction * dy < 0 || (dy == 0 && direction * dx < 0);
}

inline bool ref_inside(const RefTri& t, int px, int py, bool top_left_rule, bool* near_edge,
                       double band = 1e-3) {
    const double cx = px + 0.5, cy = py + 0.5;
    const double area = edge_fn(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    bool inside = true, near = false;
    for (int i = 0; i < 3; i++) {
        const int a = i, b = (i + 1) % 3;
        double e = edge_fn(t.x[a], t.y[a], t.x[b], t.y[b], cx, cy);
        if (area < 0) e = -e;
        const double len = std::hypot(t.x[b] - t.x[a], t.y[b] - t.y[a]);
        if (std::fabs(e) / len < band) near = true;
        if (e < 0 || (e == 0 && top_left_rule && !ref_top_left(t, i, area))) inside = false;
    }
    if (near_edge != nullptr) *near_edge = near;
    return inside;
}

// Barycentric weights of the pixel centre.
inline void ref_weights(const RefTri& t, int px, int py, double w[3]) {
    const double cx = px + 0.5, cy = py + 0.5;
    const double area = edge_fn(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    w[0] = edge_fn(t.x[1], t.y[1], t.x[2], t.y[2], cx, cy) / area;
    w[1] = edge_fn(t.x[2], t.y[2], t.x[0], t.y[0], cx, cy) / area;
    w[2] = edge_fn(t.x[0], t.y[0], t.x[1], t.y[1], cx, cy) / area;
}

inline void write_ppm(const std::string& path, const u32* pixels, int width, int height) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; i++) {
        const u8 rgb[3] = {(u8)(pixels[i] >> 16), (u8)(pixels[i] >> 8), (u8)pixels[i]};
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

// Dumps the picture and its reference when they differ, for a look.
inline void dump_on_failure(const char* name, const u32* got, const u32* want, int width,
                            int height) {
    const std::string dir = test_tmp_dir(name);
    write_ppm(dir + "/got.ppm", got, width, height);
    write_ppm(dir + "/want.ppm", want, width, height);
    ADD_FAILURE() << "pictures written to " << dir;
}

// The draw state, target and texture the setup reads, saved and restored.
class Scene : public ::testing::Test {
protected:
    SoftStateSaver saved;
    SoftShaderRecord rec;
    std::vector<u32> colour;
    std::vector<u16> depth;
    s32 width = 0, height = 0;

    void SetUp() override {
        soft_test_fresh_draw();
        gfx_soft_build_texel16_tables();
        target(32, 32);
    }

    // A cleared target of w x h: colour `clear`, depth 0xFFFF.
    void target(s32 w, s32 h, u32 clear = 0xFF000000u) {
        width = w;
        height = h;
        colour.assign((size_t)w * h, clear);
        depth.assign((size_t)w * h, 0xFFFF);
        gfx_soft_current = soft_test_target_with_viewport(colour.data(), depth.data(), w, h);
    }

    // Texture id 7 in slot 0, sampled with TEXEL_TIMES_CONST.
    void bind_texture(void* texels, s32 w, s32 h, u8 texels16) {
        soft_test_texture(7, texels, w, h, texels16);
        gfx_soft_texture_slots.id[0] = 7;
        rec = record_for(TEXEL_TIMES_CONST);
        gfx_soft_current_shader = &rec;
    }
};

}  // namespace walk
