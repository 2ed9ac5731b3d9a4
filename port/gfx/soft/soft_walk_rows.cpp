// Row walker of the float-edge triangle record.
#include "gfx/soft/soft_walk_rows.h"

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_worker.h"

namespace {

// The row search's loop, written out because it needs every vector register
// at once: the edge constants in q5-q13, the row's centre in q15, the
// divisors in q2 (their lanes are single registers s8-s10), the values in
// q0 and the quotients in q1. Per row: the three edge values and quotients
// (gfx_soft_row_bounds), the bounds rounded up by the truncation and one
// compare, the largest start and end ceiling by pairwise maxima; a row
// whose start x0 and end ceiling c give x0 + c > 0 is empty (x0 >= 1 - c).
// Otherwise the values at x0 (multiply-accumulate: the product rounded,
// then added, as gfx_soft_row_values), tested all >= 0 by one compare and
// one pairwise minimum (lane 3 is 0 and passes); a row whose first column
// fails steps column by column from there (label 5: the values rebuilt from
// the row's centre, which the loop has already stepped). A found run's
// values go out with its pixels over lane 3, its index after them.
#define ROW_FIND_BOUNDS                                                                            \
    "1:\n\t"                                                                                       \
    "vsub.f32 q1, q15, q7\n\t"                                                                     \
    "vmul.f32 q1, q1, q6\n\t"                                                                      \
    "vsub.f32 q0, q5, q1\n\t"                                                                      \
    "vdiv.f32 s4, s0, s8\n\t"                                                                      \
    "vdiv.f32 s5, s1, s9\n\t"                                                                      \
    "vdiv.f32 s6, s2, s10\n\t"                                                                     \
    "vadd.f32 q1, q1, q12\n\t"                                                                     \
    "vmin.f32 q1, q1, q13\n\t"                                                                     \
    "vcvt.s32.f32 q3, q1\n\t"                                                                      \
    "vcvt.f32.s32 q4, q3\n\t"                                                                      \
    "vcgt.f32 q4, q1, q4\n\t"                                                                      \
    "vsub.i32 q3, q3, q4\n\t"                                                                      \
    "vand q4, q3, q9\n\t"                                                                          \
    "vbif q3, q11, q10\n\t"                                                                        \
    "vpmax.s32 d8, d8, d9\n\t"                                                                     \
    "vpmax.s32 d6, d6, d7\n\t"                                                                     \
    "vpmax.s32 d8, d8, d6\n\t"                                                                     \
    "vmov %[x], %[t], d8\n\t"                                                                      \
    "vadd.f32 q15, q15, q14\n\t"                                                                   \
    "adds %[t], %[x], %[t]\n\t"                                                                    \
    "bgt 8f\n\t"                                                                                   \
    "vcvt.f32.s32 d9, d8\n\t"                                                                      \
    "vmla.f32 q0, q8, d9[0]\n\t"                                                                   \
    "vcge.f32 q3, q0, #0\n\t"                                                                      \
    "vpmin.u32 d6, d6, d7\n\t"                                                                     \
    "vmov %[a], %[b], d6\n\t"                                                                      \
    "tst %[a], %[b]\n\t"                                                                           \
    "beq 5f\n\t"                                                                                   \
    "rsb %[t], %[t], #1\n\t"                                                                       \
    "6:\n\t"
// The next row, or the end (count runs from y - pass_end up to 0).
#define ROW_FIND_NEXT                                                                              \
    "adds %[count], %[count], #1\n\t"                                                              \
    "bne 1b\n\t"                                                                                   \
    "b 9f\n\t"
// A row whose first column lies outside: x0 in x, its pixels 1 - t.
#define ROW_FIND_STEP                                                                              \
    "5:\n\t"                                                                                       \
    "rsb %[t], %[t], #1\n\t"                                                                       \
    "add %[t], %[t], %[x]\n\t"                                                                     \
    "vsub.f32 q1, q15, q14\n\t"                                                                    \
    "vsub.f32 q1, q1, q7\n\t"                                                                      \
    "vmul.f32 q1, q1, q6\n\t"                                                                      \
    "vsub.f32 q4, q5, q1\n\t"                                                                      \
    "51:\n\t"                                                                                      \
    "add %[x], %[x], #1\n\t"                                                                       \
    "cmp %[x], %[t]\n\t"                                                                           \
    "bge 8b\n\t"                                                                                   \
    "vdup.32 d6, %[x]\n\t"                                                                         \
    "vcvt.f32.s32 d6, d6\n\t"                                                                      \
    "vmov q0, q4\n\t"                                                                              \
    "vmla.f32 q0, q8, d6[0]\n\t"                                                                   \
    "vcge.f32 q3, q0, #0\n\t"                                                                      \
    "vpmin.u32 d6, d6, d7\n\t"                                                                     \
    "vmov %[a], %[b], d6\n\t"                                                                      \
    "tst %[a], %[b]\n\t"                                                                           \
    "beq 51b\n\t"                                                                                  \
    "sub %[t], %[t], %[x]\n\t"                                                                     \
    "b 6b\n\t"

// A found run's record: its edge values with its length over the last
// lane, its index b (count * stride + row + x) and its pixels counted.
#define ROW_FIND_RUN                                                                               \
    "mla %[b], %[count], %[stride], %[row]\n\t"                                                    \
    "add %[b], %[b], %[x]\n\t"                                                                     \
    "vst1.32 {d0-d1}, [%[e]]!\n\t"                                                                 \
    "str %[t], [%[e], #-4]\n\t"                                                                    \
    "str %[b], [%[index]], #4\n\t"                                                                 \
    "add %[pixels], %[pixels], %[t]\n\t"

// The found run (x its first column, t its pixels): its record, then with
// COVERAGE its coverage bytes: runs of up to 16 by a table of
// each length's stores (whole words, the last overlapping the one before),
// longer ones by groups of sixteen and the last group overlapping (the
// table's entries 17-31, where the length held at 31 lands for any longer
// run). Its index b is count * stride + row (row: the index of column 0 of
// the pass's end row) + x; runs of 1, 2 and 4 pixels store at base + b,
// the others from a = base + b.
#define ROW_FIND_RECORD_COVERAGE                                                                   \
    ROW_FIND_RUN                                                                                   \
    "usat %[a], #5, %[t]\n\t"                                                                      \
    "tbh [pc, %[a], lsl #1]\n\t"                                                                   \
    "20:\n\t"                                                                                      \
    ".hword (21f-20b)/2, (21f-20b)/2, (22f-20b)/2, (23f-20b)/2\n\t"                                \
    ".hword (24f-20b)/2, (25f-20b)/2, (26f-20b)/2, (27f-20b)/2\n\t"                                \
    ".hword (28f-20b)/2, (29f-20b)/2, (30f-20b)/2, (31f-20b)/2\n\t"                                \
    ".hword (32f-20b)/2, (33f-20b)/2, (34f-20b)/2, (35f-20b)/2\n\t"                                \
    ".hword (36f-20b)/2, (4f-20b)/2, (4f-20b)/2, (4f-20b)/2\n\t"                                   \
    ".hword (4f-20b)/2, (4f-20b)/2, (4f-20b)/2, (4f-20b)/2\n\t"                                    \
    ".hword (4f-20b)/2, (4f-20b)/2, (4f-20b)/2, (4f-20b)/2\n\t"                                    \
    ".hword (4f-20b)/2, (4f-20b)/2, (4f-20b)/2, (4f-20b)/2\n\t"                                    \
    ".align 1\n\t"                                                                                 \
    "21:\n\t"                                                                                      \
    "strb %[word], [%[base], %[b]]\n\t"                                                            \
    "8:\n\t"                                                                                       \
    ROW_FIND_NEXT                                                                                  \
    "22:\n\t"                                                                                      \
    "strh %[word], [%[base], %[b]]\n\t"                                                            \
    ROW_FIND_NEXT                                                                                  \
    "23:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "strh %[word], [%[a]]\n\t"                                                                     \
    "strb %[word], [%[a], #2]\n\t"                                                                 \
    ROW_FIND_NEXT                                                                                  \
    "24:\n\t"                                                                                      \
    "str %[word], [%[base], %[b]]\n\t"                                                             \
    ROW_FIND_NEXT                                                                                  \
    "25:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #1]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "26:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #2]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "27:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #3]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "28:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "29:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #5]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "30:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #6]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "31:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #7]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "32:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #8]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "33:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #8]\n\t"                                                                  \
    "str %[word], [%[a], #9]\n\t"                                                                  \
    ROW_FIND_NEXT                                                                                  \
    "34:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #8]\n\t"                                                                  \
    "str %[word], [%[a], #10]\n\t"                                                                 \
    ROW_FIND_NEXT                                                                                  \
    "35:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #8]\n\t"                                                                  \
    "str %[word], [%[a], #11]\n\t"                                                                 \
    ROW_FIND_NEXT                                                                                  \
    "36:\n\t"                                                                                      \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "str %[word], [%[a]]\n\t"                                                                      \
    "str %[word], [%[a], #4]\n\t"                                                                  \
    "str %[word], [%[a], #8]\n\t"                                                                  \
    "str %[word], [%[a], #12]\n\t"                                                                 \
    ROW_FIND_NEXT                                                                                  \
    "4:\n\t"                                                                                       \
    "add %[a], %[b], %[base]\n\t"                                                                  \
    "add %[b], %[a], %[t]\n\t"                                                                     \
    "vmov.i8 q3, #1\n\t"                                                                           \
    "sub %[b], %[b], #16\n\t"                                                                      \
    "41:\n\t"                                                                                      \
    "vst1.8 {d6-d7}, [%[a]]!\n\t"                                                                  \
    "cmp %[a], %[b]\n\t"                                                                           \
    "blo 41b\n\t"                                                                                  \
    "vst1.8 {d6-d7}, [%[b]]\n\t"                                                                   \
    ROW_FIND_NEXT                                                                                  \
    ROW_FIND_STEP
// The same without coverage bytes.
#define ROW_FIND_RECORD                                                                            \
    ROW_FIND_RUN                                                                                   \
    "8:\n\t" ROW_FIND_NEXT                                                                         \
    ROW_FIND_STEP

// Rows [y, pass_end) of the edges k with the divisors div, the runs written
// to rows and followed by three zero entries; returns the runs found.
template <bool COVERAGE>
__attribute__((always_inline)) inline s32 row_find_loop(const GfxRowEdges& k, float32x4_t div,
                                                        u8* coverage, s32 stride, s32 y,
                                                        s32 pass_end, GfxRowFound& rows) {
    // The assembly stores each run through e_out and moves it on by one 16-byte entry, so e_out is
    // both the write position and, at the end, the run count. A row gives at most one run, so
    // rows.e needs room for pass_end - y entries plus the three zero entries, and rows.index for
    // pass_end - y.
    float32x4_t* e_out = rows.e;
    // The assembly only adds to pixels, so the zero here is the start of the sum and also the
    // result for an empty range.
    s32 pixels = 0;
    // The loop tests its counter at the bottom, after adding one. Entered with y == pass_end it
    // would go from 0 to 1 and keep counting past the end, so an empty or reversed range has to
    // skip it and still reach the code after it, which stores the total and the zero entries.
    if (y < pass_end) {
        // These variables are pinned because the assembly text names the q registers itself, so a
        // register changed here must change in ROW_FIND_BOUNDS and ROW_FIND_STEP too. The binding
        // is only guaranteed where a variable is an operand of the asm statement, which is why all
        // of them are listed there without a placeholder. The divisor must stay within q0-q7: NEON
        // has no vector divide here, vdiv takes single registers, and only those eight have them.
        register float32x4_t divisor asm("q2") = div;
        // Each row computes its values at column 0 afresh as c - (yc - y0) * b, so no rounding
        // error builds up from row to row. With c = 4, b = 2 and y0 = 0.5, row 3 has its centre at
        // 3.5 and the value 4 - 3 * 2 = -2. Column 0 is x_min, which is added only when the index
        // is formed.
        register float32x4_t c asm("q5") = k.c;
        register float32x4_t b asm("q6") = k.b;
        register float32x4_t y0 asm("q7") = k.y0;
        // The value at a column is the value at column 0 plus step times the column. The column
        // search at label 5 multiplies again for each column instead of adding step repeatedly, so
        // a column's value does not depend on where the search began. A run found there has its
        // end column in t: with columns 3 to 7 and column 3 failing, t is 8, and column 4 passing
        // leaves 8 - 4 = 4 pixels. It joins at label 6, past the conversion of t, which must not
        // happen twice.
        register float32x4_t step asm("q8") = k.step;
        // Lanes of edges whose value grows with x; these bound the start. An edge worth -6 at
        // column 0 with step 2.5 gives -6 / -2.5 = 2.4: truncated to 2, found smaller than 2.4,
        // raised to 3. Column 3 is worth 1.5 and column 2 is worth -1. Cleared lanes become 0
        // before the maximum, so while one lane is clear the start cannot fall left of column 0.
        register uint32x4_t left asm("q9") = k.left;
        // Lanes of edges whose value falls with x; these bound the end. An edge worth 19 at column
        // 0 with step -2.5 gives 19 / -2.5 = -7.6, whose ceiling -7 is the last column negated.
        // With a start of 3 the sum is -4 and the run has 1 - (-4) = 5 pixels, columns 3 to 7. An
        // edge with step zero is in neither mask, so only the test of the values decides on it; if
        // it is negative, label 5 tries the remaining columns and the row gives no run.
        register uint32x4_t right asm("q10") = k.right;
        // The end ceiling for lanes that bound no end, in the same negated form, so that the
        // maximum also keeps the run inside the box. ROW_FIND_TRI_SETUP forms it as x_min minus
        // the box's exclusive end plus 1: for 10 and 18 that is -7, and a row starting at column 0
        // with no nearer edge gets 1 - (-7) = 8 pixels.
        register int32x4_t no_end asm("q11") = k.no_end;
        // Added to the quotients before they are rounded up. With a positive epsilon both bounds
        // move outwards: a start that came out just above 3 by rounding stays 3 instead of
        // becoming 4, and an end just above -7 stays -7 instead of losing its last column. A start
        // taken one column too early is caught by the test of the values there.
        register float32x4_t epsilon asm("q12") = vdupq_n_f32(-GFX_WALK_EPSILON);
        // Caps the quotients from above before the conversion, which saturates. Without the cap an
        // infinite quotient would convert to the largest integer, compare as greater than it and
        // wrap to the smallest when rounded up, so a start far to the right would lose to 0. No
        // lower cap is needed: a hugely negative quotient saturates to the smallest integer and
        // loses the maximum to 0 or to no_end.
        register float32x4_t limit asm("q13") = vdupq_n_f32(GFX_WALK_QUOTIENT_LIMIT);
        // Added to the centre once per row, before the loop knows whether the row is empty, so
        // both outcomes leave yc ready for the next row. Label 5 subtracts the same vector to get
        // back to the current row, so the two uses have to stay in step.
        register float32x4_t one asm("q14") = vdupq_n_f32(1.0f);
        // The row's centre, stepped exactly (small integers plus a half).
        register float32x4_t yc asm("q15") =
            vaddq_f32(vcvtq_f32_s32(vdupq_n_s32(y)), vdupq_n_f32(0.5f));
        // Advances together with e_out, so entry i of rows.index and entry i of rows.e belong to
        // the same run. Rows without a run leave no gap in either.
        s32* index_out = rows.index;
        // Runs from minus the number of rows up to 0, so that the addition itself sets the flag
        // for the branch and no separate compare is needed. The last row is handled at count -1.
        s32 count = y - pass_end;
        // The index of column x_min in row pass_end, one row past the range; the negative count
        // then leads back to the current row. With y = 5, pass_end = 8, stride = 256 and x_min =
        // 10, row is 2058 and the first count -3, so a run at x gets -768 + 2058 + x = 1290 + x,
        // which is 5 * 256 + 10 + x.
        s32 row = pass_end * stride + k.x_min;
        // Scratch registers of the loop. x holds the start column. t holds first the end ceiling,
        // then its sum with x, and from label 6 on the pixels of the run. a and bb take the two
        // halves of the inside test, whose AND is zero as soon as one edge fails, and later the
        // store address and the index.
        s32 x, t, a, bb;
        // Decided at compile time, so the loop itself never tests for coverage. The version with
        // coverage needs twelve core registers, nearly all that 32-bit ARM offers a function, and
        // the other one ten; a further operand may leave the compiler unable to allocate them.
        if constexpr (COVERAGE) {
            // Operands without + or = are promised to the compiler as unchanged, so the loop may
            // read q2 and q5-q14 but not write them; yc is in and out because it is stepped. The
            // scratch outputs are early-clobbered since they are written while inputs are still to
            // be read. The runs, indices and coverage bytes are stored through pointers, which
            // only the memory clobber tells the compiler. Label 9 must follow the macros, as the
            // loop's end branches to it.
            asm volatile(ROW_FIND_BOUNDS ROW_FIND_RECORD_COVERAGE "9:\n\t"
                         : [e] "+r"(e_out), [index] "+r"(index_out), [row] "+r"(row),
                           [count] "+r"(count), [pixels] "+r"(pixels), [yc] "+w"(yc), [x] "=&r"(x),
                           [t] "=&r"(t), [a] "=&r"(a), [b] "=&r"(bb)
                         : [base] "r"(coverage), [stride] "r"(stride), [word] "r"(0x01010101),
                           "w"(divisor), "w"(c), "w"(b), "w"(y0), "w"(step), "w"(left),
                           "w"(right), "w"(no_end), "w"(epsilon), "w"(limit), "w"(one)
                         : "d0", "d1", "d2", "d3", "d6", "d7", "d8", "d9", "cc", "memory");
        } else {
            // Without coverage a found run falls straight from its record into label 8, the same
            // step to the next row that empty rows branch to. The base and word operands are
            // absent because nothing in this text refers to them.
            asm volatile(ROW_FIND_BOUNDS ROW_FIND_RECORD "9:\n\t"
                         : [e] "+r"(e_out), [index] "+r"(index_out), [row] "+r"(row),
                           [count] "+r"(count), [pixels] "+r"(pixels), [yc] "+w"(yc), [x] "=&r"(x),
                           [t] "=&r"(t), [a] "=&r"(a), [b] "=&r"(bb)
                         : [stride] "r"(stride), "w"(divisor), "w"(c), "w"(b), "w"(y0),
                           "w"(step), "w"(left), "w"(right), "w"(no_end), "w"(epsilon),
                           "w"(limit), "w"(one)
                         : "d0", "d1", "d2", "d3", "d6", "d7", "d8", "d9", "cc", "memory");
        }
    }
    // Stored outside the branch so that an empty range leaves 0 here and not the total of an
    // earlier pass.
    rows.pixels = pixels;
    const float32x4_t zero = vdupq_n_f32(0.0f);
    // setup_groups takes the runs four at a time, so its last group can reach up to three entries
    // past the end. With 5 runs the second group covers entries 4 to 7, of which 5 to 7 are these.
    // All their bits are zero, so the length in lane 3 reads as 0 pixels too. rows.index gets no
    // such entries.
    e_out[0] = zero;
    e_out[1] = zero;
    e_out[2] = zero;
    // e_out itself was not moved by the zero entries, so the difference counts the real runs only.
    return (s32)(e_out - rows.e);
}

// The one-pass search's set-up from the triangle itself, in the registers
// of the loop above: on entry count holds y, pixels the pass's end, stride
// the triangle, e the runs and found0 their indices; an empty range goes
// straight to the end. The edges come in by two de-interleaving loads
// (lane 3 of c is the triangle's sign, of b and y0 the first steps), the
// steps with the box after them; from the table at label 90 the lane mask,
// the sign's multiplier (1 in lanes 0-2, 0 in lane 3) and the epsilon and
// limit vectors. row is pass_end * stride + x_min. The row's centre y + 0.5
// is 2y + 1 (y shifted into the mask's ones) converted with one fraction
// bit; lane 3 gets y, as good as any value there (b is 0 in it).
#define ROW_FIND_TRI_SETUP                                                                         \
    "vdup.32 q15, %[count]\n\t"                                                                    \
    "add %[a], %[stride], %[edges]\n\t"                                                            \
    "vld3.32 {d10, d12, d14}, [%[a]]!\n\t"                                                         \
    "vld3.32 {d11, d13, d15}, [%[a]]\n\t"                                                          \
    "vldr d16, [%[stride], %[steps]]\n\t"                                                          \
    "vldr d17, [%[stride], %[steps] + 8]\n\t"                                                      \
    "ldrd %[x], %[t], [%[stride], %[box]]\n\t"                                                     \
    "ldr %[stride], [%[stride], %[box] + 8]\n\t"                                                   \
    "mla %[row], %[pixels], %[stride], %[x]\n\t"                                                   \
    "mov %[index], %[found0]\n\t"                                                                  \
    "subs %[count], %[count], %[pixels]\n\t"                                                       \
    "mov %[pixels], #0\n\t"                                                                        \
    "bge 9f\n\t"                                                                                   \
    "sub %[t], %[x], %[t]\n\t"                                                                     \
    "add %[t], %[t], #1\n\t"                                                                       \
    "vdup.32 q11, %[t]\n\t"                                                                        \
    "adr %[a], 90f\n\t"                                                                            \
    "vld1.32 {d18-d21}, [%[a]]!\n\t"                                                               \
    "vld1.32 {d24-d27}, [%[a]]\n\t"                                                                \
    "vmul.f32 q0, q10, d11[1]\n\t"                                                                 \
    "vmul.f32 q5, q5, q0\n\t"                                                                      \
    "vmul.f32 q6, q6, q0\n\t"                                                                      \
    "vand q7, q7, q9\n\t"                                                                          \
    "vand q8, q8, q9\n\t"                                                                          \
    "vsli.32 q9, q15, #1\n\t"                                                                      \
    "vcvt.f32.s32 q15, q9, #1\n\t"                                                                 \
    "vmov.i32 q10, #0x80000000\n\t"                                                                \
    "vorr q2, q8, q10\n\t"                                                                         \
    "vcgt.u32 q10, q8, q10\n\t"                                                                    \
    "vcgt.s32 q9, q8, #0\n\t"                                                                      \
    "vmov.f32 q14, #1.0\n\t"
// The set-up's table (never executed: it follows the loop's last branch):
// the lanes 0-2 mask, the sign's multiplier, then the epsilon and the
// limit, four of each.
#define ROW_FIND_TRI_TABLE                                                                         \
    ".align 3\n\t"                                                                                 \
    "90:\n\t"                                                                                      \
    ".word -1, -1, -1, 0\n\t"                                                                      \
    ".float 1.0, 1.0, 1.0, 0.0\n\t"                                                                \
    ".word %c[eps], %c[eps], %c[eps], %c[eps]\n\t"                                                 \
    ".word %c[limit], %c[limit], %c[limit], %c[limit]\n\t"
// The three zero entries after the runs, the pixels and the runs found
// (in stride, the return register).
#define ROW_FIND_TRI_END                                                                           \
    "9:\n\t"                                                                                       \
    "vmov.i32 q0, #0\n\t"                                                                          \
    "vmov.i32 q1, #0\n\t"                                                                          \
    "sub %[t], %[index], %[found0]\n\t"                                                            \
    "vst1.32 {d0-d3}, [%[e]]!\n\t"                                                                 \
    "str %[pixels], [%[found0], %[pixels_at]]\n\t"                                                 \
    "vst1.32 {d0-d1}, [%[e]]\n\t"                                                                  \
    "asr %[stride], %[t], #2\n\t"

// The one-pass search of the triangle's rows [y, pass_end), set up by the
// loop itself.
template <bool COVERAGE>
__attribute__((always_inline)) inline s32 row_find_triangle(const SoftTriangle* tri, u8* coverage,
                                                            s32 y, s32 pass_end,
                                                            GfxRowFound& rows) {
    // In and out: the loop moves it past each run's entry, and the end code writes the three zero
    // entries from wherever it stopped, which for an empty range is the start of rows.e.
    float32x4_t* e = rows.e;
    // Left unset because the set-up copies found0 into it. found0 itself must stay unchanged,
    // since the end code takes the run count from the distance between the two and addresses the
    // pixel total from it.
    s32* index;
    // Both change meaning inside the set-up. pixels is read as pass_end for row and for count
    // before it is cleared to become the sum, so those steps cannot be reordered. For y = 5 and
    // pass_end = 8, count becomes -3 and pixels 0. The clearing sits between the subtraction and
    // its branch, which works because that mov leaves the flags alone.
    s32 count = y, pixels = pass_end;
    // The triangle, the stride once the set-up has read it, and at the end
    // the runs found, in the register of the argument and the result.
    register u32 stride asm("r0") = (u32)(uintptr_t)tri;
    // Written by the assembly only. The set-up borrows x and t for the two ends of the box, to
    // form row and no_end, before the loop uses them for a run.
    s32 row, x, t, a, bb;
    // The table in the assembly is written with .word, which takes integers, so the floats are
    // passed as their bit patterns. They have to be compile-time constants to appear in the text
    // at all.
    constexpr u32 eps = __builtin_bit_cast(u32, -GFX_WALK_EPSILON);
    constexpr u32 limit = __builtin_bit_cast(u32, GFX_WALK_QUOTIENT_LIMIT);
// The set-up reads the triangle by offsets, so it depends on the layout of SoftTriangle: twelve
// consecutive floats from edge0, four from edge_step, and x_min followed by the box's other end
// and the stride. The pixel total is addressed relative to rows.index, which saves a register for
// the address of rows.
#define ROW_FIND_TRI_INPUTS                                                                        \
    [found0] "r"(rows.index), [edges] "I"(offsetof(SoftTriangle, edge0)),                          \
        [steps] "I"(offsetof(SoftTriangle, edge_step)), [box] "I"(offsetof(SoftTriangle, x_min)),  \
        [pixels_at] "I"(offsetof(GfxRowFound, pixels) - offsetof(GfxRowFound, index)),             \
        [eps] "i"(eps), [limit] "i"(limit)
// The set-up loads its constants itself, so no vector register is an operand and all of them are
// listed as overwritten. The compiler therefore keeps no vector value in a register across the
// search. The memory clobber covers the reads from the triangle as well as the stores to rows and
// to the coverage bytes.
#define ROW_FIND_TRI_CLOBBERS                                                                      \
    "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12", "d13", "d14",  \
        "d15", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", \
        "d28", "d29", "d30", "d31", "cc", "memory"
    if constexpr (COVERAGE) {
        // Filled inside the assembly, unlike in row_find_loop where it is an input. It needs the
        // early clobber, as the inputs are still read after it is set.
        s32 word;
        // The order of the pieces matters. The set-up falls into the loop, the loop's text ends in
        // an unconditional branch back, so the table after it is never run into, and the end code
        // follows the table because it is reached only by branching to label 9. An empty range
        // goes there from the set-up, with index still at found0 and pixels at 0, and so returns 0
        // runs.
        asm volatile(ROW_FIND_TRI_SETUP
                     "mov %[word], #0x01010101\n\t"
                     ROW_FIND_BOUNDS ROW_FIND_RECORD_COVERAGE ROW_FIND_TRI_TABLE ROW_FIND_TRI_END
                     : [e] "+r"(e), [index] "=&r"(index), [row] "=&r"(row), [count] "+r"(count),
                       [pixels] "+r"(pixels), [stride] "+r"(stride), [word] "=&r"(word),
                       [x] "=&r"(x), [t] "=&r"(t), [a] "=&r"(a), [b] "=&r"(bb)
                     : [base] "r"(coverage), ROW_FIND_TRI_INPUTS
                     : ROW_FIND_TRI_CLOBBERS);
    } else {
        // The same sequence without the coverage operands. Set-up, loop and end share their
        // registers by operand name, so a name changed in one macro has to change in both
        // statements.
        asm volatile(ROW_FIND_TRI_SETUP
                     ROW_FIND_BOUNDS ROW_FIND_RECORD ROW_FIND_TRI_TABLE ROW_FIND_TRI_END
                     : [e] "+r"(e), [index] "=&r"(index), [row] "=&r"(row), [count] "+r"(count),
                       [pixels] "+r"(pixels), [stride] "+r"(stride), [x] "=&r"(x), [t] "=&r"(t),
                       [a] "=&r"(a), [b] "=&r"(bb)
                     : ROW_FIND_TRI_INPUTS
                     : ROW_FIND_TRI_CLOBBERS);
    }
#undef ROW_FIND_TRI_INPUTS
#undef ROW_FIND_TRI_CLOBBERS
    // The end code has replaced the stride by the distance between index and found0 in bytes,
    // shifted right by 2 because each index takes four bytes: 12 bytes are 3 runs.
    return (s32)stride;
}

#undef ROW_FIND_TRI_END
#undef ROW_FIND_TRI_TABLE
#undef ROW_FIND_TRI_SETUP
#undef ROW_FIND_RECORD
#undef ROW_FIND_RECORD_COVERAGE
#undef ROW_FIND_STEP
#undef ROW_FIND_NEXT
#undef ROW_FIND_BOUNDS

}  // namespace

// Finds the runs of rows [y, pass_end) straight from the triangle, with no GfxRowWalk prepared. It
// fills rows.e, rows.index and rows.pixels and returns the number of runs; where coverage is kept,
// the bytes of the found pixels are set to 1 in the same pass.
s32 gfx_soft_row_find(const SoftTriangle* tri, s32 y, s32 pass_end, GfxRowFound& rows) {
    // A null coverage pointer means that none is kept. The choice is made once per call, and each
    // side is a separate copy of the loop.
    if (u8* const coverage = tri->coverage)
        return row_find_triangle<true>(tri, coverage, y, pass_end, rows);
    // The null pointer is never used: without COVERAGE the base operand does not exist.
    return row_find_triangle<false>(tri, nullptr, y, pass_end, rows);
}

// The same search from edges prepared beforehand, for a caller that already holds a GfxRowWalk. It
// leaves rows in the same form as the overload above, the zero entries included, so code reading
// the runs need not know which one found them.
s32 gfx_soft_row_find(const GfxRowWalk& w, s32 y, s32 pass_end, GfxRowFound& rows) {
    // The loop relies on a divisor of minus the step's magnitude, as the other overload's set-up
    // makes it by setting the sign bit: steps of 2.5 and -2.5 both give -2.5. The quotient is then
    // the first inside column for a start edge and the negated last one for an end edge, so a
    // single rounding up serves both. Lanes 0 to 2 alone are divided by; lane 3 is loaded but not
    // read.
    const float32x4_t divisor = vld1q_f32(w.edges.divisor);
    // Here too the coverage pointer picks the loop once per call. The stride is counted in
    // elements of the index, and since coverage has one byte per pixel, the same index addresses
    // it directly.
    if (w.coverage != nullptr)
        return row_find_loop<true>(w.edges, divisor, w.coverage, w.stride, y, pass_end, rows);
    return row_find_loop<false>(w.edges, divisor, nullptr, w.stride, y, pass_end, rows);
}

// The rows of a triangle, each span handed to span_fn.
static s32 walk_rows_through(const SoftTriangle* tri, s32 first_row, s32 end_row,
                             SpanFunction span_fn) {
    // Read once and captured by value, so the callback below does not go through tri again for
    // each span.
    const SpanSetup* setup = tri->setup;
    // gfx_soft_walk_rows_with supplies the rows and spans; the callback only unpacks its vectors
    // into the scalar arguments of a SpanFunction.
    return gfx_soft_walk_rows_with(
        tri, first_row, end_row,
        [=](u32* colour, u16* depth, s32 n, float32x4_t start, float32x4_t shade, float w) {
            // The lanes do not go out in order: first lane 3 of start, then shade's lanes 2, 1, 0
            // and 3, then start's lanes 0, 1 and 2, and w last. They are all plain floats, so the
            // compiler would not notice two of them exchanged.
            span_fn(setup, colour, depth, n, vgetq_lane_f32(start, 3), vgetq_lane_f32(shade, 2),
                    vgetq_lane_f32(shade, 1), vgetq_lane_f32(shade, 0), vgetq_lane_f32(shade, 3),
                    vgetq_lane_f32(start, 0), vgetq_lane_f32(start, 1), vgetq_lane_f32(start, 2), w);
        });
}

// Maps a span function to the row loop that draws the same pipeline without a call per span. The
// function's address is the key, so each pair must draw alike, and a new row loop is used only
// once its span function is listed here.
SoftRowsFunction gfx_soft_own_row_loop(SpanFunction span_fn) {
    if (span_fn == &gfx_soft_span_general) return gfx_soft_draw_batch_general;
    if (span_fn == &gfx_soft_span_lean) return gfx_soft_draw_batch_lean;
    if (span_fn == &gfx_soft_span_lean_alpha) return gfx_soft_draw_batch_lean_alpha;
    if (span_fn == &gfx_soft_span_lean_z) return gfx_soft_draw_batch_lean_z;
    if (span_fn == &gfx_soft_span_lean_sky) return gfx_soft_draw_batch_lean_sky;
    // Null is an ordinary answer meaning that this span function has no loop of its own; the
    // caller has to check for it before calling.
    return nullptr;
}

// Draws the rows of tri from first_row on, with end_row as the limit, through the pipeline's own
// loop if there is one and span by span otherwise. Both ways take the same triangle and row range,
// so the choice is not visible to the caller except in the value returned, which is handed on from
// whichever ran.
s32 gfx_soft_walk_rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    // The most frequent pipelines walk their rows themselves.
    if (const SoftRowsFunction own = gfx_soft_own_row_loop(tri->span_fn))
        return own(tri, first_row, end_row);
    // The general way for the remaining span functions, at the cost of an indirect call for each
    // span.
    return walk_rows_through(tri, first_row, end_row, tri->span_fn);
}

// The pass's groups of four runs with the draw's form fixed (see
// lean_rows_setup).
template <int USES, bool SHADED, int REJECT = -1>
__attribute__((always_inline)) static inline void setup_groups(const LeanRun& k,
                                                               const GfxRowWalk& walk,
                                                               uint32x4_t iq0_lanes,
                                                               const GfxRowFound& rows, s32 found,
                                                               LeanRowRuns& runs) {
    // i goes up in fours whatever found is, so the last group may be partly past the end: 6 runs
    // make groups at 0 and 4, the second with two of the zero entries. That is why the search
    // writes three of them, the most a group can need. With found 0 no group is set up.
    for (s32 i = 0; i < found; i += 4)
        lean_rows_group<USES, SHADED, REJECT>(k, walk, iq0_lanes, rows, i, runs);
}

// Prepares the found runs of a pass for drawing. Which form of lean_rows_group runs depends on
// values that stay the same for the whole draw, so they are tested once here and passed on as
// template arguments, and the loop over the groups carries none of these tests. rows must come
// from a search, because the groups count on its zero entries.
template <int USES, bool ZMIN>
void lean_rows_setup_pass(const LeanRun& k, const GfxRowWalk& walk, const GfxRowFound& rows,
                          s32 found, LeanRowRuns& runs) {
    // The most frequent form of a draw with a shade has its own loop.
    // (with its whole-run rejection tried or not, decided once).
    if ((USES & LEAN_USES_SHADE) != 0 && k.persp && k.persp_shade && !walk.flat &&
        walk.perspective) {
        // The budget matters only when ZMIN is set; with it at zero or below, or without ZMIN,
        // REJECT is 0. In this branch perspective is already known to hold, so the lane mask is
        // simply all ones. The other branch must ask lean_rows_iq0_lanes for it, and with ZMIN
        // passes REJECT as -1, leaving that choice open instead of fixing it as 0 or 1.
        if (ZMIN && k.budget > 0)
            setup_groups<USES, true, 1>(k, walk, vdupq_n_u32(~0u), rows, found, runs);
        else
            setup_groups<USES, true, 0>(k, walk, vdupq_n_u32(~0u), rows, found, runs);
    } else
        setup_groups<USES, false, ZMIN ? -1 : 0>(k, walk, lean_rows_iq0_lanes(k, walk), rows,
                                                 found, runs);
}

// The template's body is in this source file, so other files can link only to the forms
// instantiated here. A caller with another set of USES needs its own instantiation added beside
// these two.
template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, true>(
    const LeanRun&, const GfxRowWalk&, const GfxRowFound&, s32, LeanRowRuns&);
// The counterpart without ZMIN, for which the code above passes REJECT as 0 in both branches.
template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, false>(
    const LeanRun&, const GfxRowWalk&, const GfxRowFound&, s32, LeanRowRuns&);
