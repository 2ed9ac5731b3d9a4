// The helper's resampling written from the stream's side, for both test files.
#pragma once

#include <cstdint>
#include <vector>

inline uint32_t helper_step(int rate, int out_rate) { return (uint32_t)((uint64_t)rate * 65536 / out_rate); }

// Output frame k lies at k x step / 65536 frames after the stream's first
// frame and interpolates between the two stream frames around it, rounding
// toward minus infinity; it exists once the stream frame after it has
// arrived. A step of 65536 copies the stream.
inline std::vector<int16_t> reference_resample(const std::vector<int16_t>& in, uint32_t step) {
    if (step == 65536) return in;
    std::vector<int16_t> out;
    size_t frames = in.size() / 2;
    for (uint64_t k = 0;; k++) {
        uint64_t pos = k * step;
        uint64_t i = pos >> 16;
        if (i + 1 >= frames) break;
        int64_t f = (int64_t)(pos & 0xFFFF);
        for (int c = 0; c < 2; c++) {
            int64_t a = in[2 * i + c], b = in[2 * (i + 1) + c];
            int64_t d = (b - a) * f;
            int64_t q = d >= 0 ? d / 65536 : -((-d + 65535) / 65536);
            out.push_back((int16_t)(a + q));
        }
    }
    return out;
}
