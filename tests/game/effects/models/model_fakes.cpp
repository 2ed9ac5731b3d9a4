// The cartridge of the model tests: vertex models and a dynamic model.
#include "model_fakes.h"

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/levels/dynmodel.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/game_run.h"




namespace {

// A vertex-model asset, big-endian as on the cartridge: the 40-byte header
// whose first entry names the list listOffset bytes into the asset (its last
// entry marked last), the vertices (byte b of vertex v is 16 v + b + 1, or
// the given vertex), then listWords words that start with the list's end.
std::vector<u8> vertexAsset(u32 vertices, s32 listOffset, u32 listWords,
                            const std::vector<std::pair<u32, std::vector<s16>>>& set = {}) {
    std::vector<u8> a(40 + vertices * 16 + listWords * 4, 0);
    auto put32 = [&](u32 at, u32 v) {
        for (s32 k = 0; k < 4; k++) a[at + k] = (u8)(v >> (24 - 8 * k));
    };
    put32(0, (u32)listOffset);
    put32(4, listWords * 4);
    put32(36, CART_ENTRY_LAST);
    for (u32 v = 0; v < vertices; v++)
        for (u32 b = 0; b < 16; b++) a[40 + 16 * v + b] = (u8)(v * 16 + b + 1);
    for (const auto& [v, halves] : set) {
        memset(&a[40 + 16 * v], 0, 16);
        for (size_t h = 0; h < halves.size(); h++) {
            a[40 + 16 * v + 2 * h] = (u8)((u16)halves[h] >> 8);
            a[40 + 16 * v + 2 * h + 1] = (u8)halves[h];
        }
    }
    if (listWords > 0) put32(40 + vertices * 16, 0xDF000000);
    return a;
}

// A dynamic model with its list table, big-endian as on the cartridge: the
// table of two lists at 24, one zero joint record at 40, no fifth part; each
// list only its end (at 56 and 64).
std::vector<u8> dynamicModel() {
    std::vector<u8> a(72, 0);
    auto put32 = [&](u32 at, u32 v) {
        for (s32 k = 0; k < 4; k++) a[at + k] = (u8)(v >> (24 - 8 * k));
    };
    put32(0, 24), put32(4, 8);
    put32(8, 40), put32(12, 16);
    put32(20, CART_ENTRY_LAST);
    put32(24, 56), put32(28, 64);
    put32(56, 0xDF000000), put32(64, 0xDF000000);
    return a;
}

}  // namespace

void models_onCart(std::function<void()> body) {
    static u8* image = nullptr;
    if (image == nullptr) {
        std::vector<CartAssetAt> assets = {
            {2, 9, MODELS_SHINE, vertexAsset(22, 40 + 22 * 16, 2)},
            {2, 9, MODELS_RING, vertexAsset(140, 40 + 140 * 16, 2, {{0, {-2088, 1500, -2924}}, {12, {-4264, 1490, -1264}}})},
            {2, 9, MODELS_THREE, vertexAsset(3, 40 + 3 * 16, 4)},
            {2, 9, MODELS_NONE, vertexAsset(0, 40, 4)},
            {2, 9, MODELS_ONE, vertexAsset(1, 56, 2)},
            {2, 9, MODELS_DYNAMIC, dynamicModel()},
        };
        const s32 refused[MODELS_REFUSED] = {20, 40 + 2 * 16 + 8, 40 + 3 * 16 + 16 + 16, -64};
        for (u32 i = 0; i < MODELS_REFUSED; i++) assets.push_back({2, 10, i, vertexAsset(3, refused[i], 4)});
        // Every other dynamic model below the vertex models: the smallest model file.
        for (u32 n = 0; n < MODELS_SHINE; n++)
            if (n != MODELS_DYNAMIC) assets.push_back({2, 9, n, cart_empty_model()});
        image = cart_assets_image("models", assets);
    }
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}

u32 model_fakes_tag(const void* payload) { return heap_blockTag((u32)(uintptr_t)payload - HEAP_HEADER_SIZE); }
