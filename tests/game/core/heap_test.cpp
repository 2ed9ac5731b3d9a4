// The game heap in the game's RAM: scripted layouts of the placement,
// rounding, merging and ageing rules, and a long random sequence checked
// against the heap's invariants and a model of the live blocks.
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "port_heap_hooks.h"
#include "port_page_pool.h"
#include "port_ram.h"
#include "support/game_run.h"
#include "support/child.h"

namespace {

// Indexed by the alignment class that heap_alloc takes. The entries must stay powers of two,
// because the random test rounds addresses up with a mask built from them.
const u32 kAlign[5] = {4, 8, 16, 64, 8192};
const u32 kInitialFree = 3191516;  // the payload of the fresh heap's one free block

void fresh_heap() {
    game_test_fresh_heap();
}

// Checks every structural rule of the heap; the failure names the rule.
void check_heap() {
    // The address walk gathers the free blocks in order, so that the free list can be compared
    // with them afterwards as a whole.
    std::vector<u32> free_blocks;
    u32 b = heap_firstBlock;
    ASSERT_GE(b, heap_start);
    ASSERT_LT(b, heap_start + 8192);  // at most the slack of one alignment is lost
    ASSERT_EQ(heap_blockPrev(b), 0u);
    u32 last = 0;
    for (int n = 0; b != 0; n++) {
        ASSERT_LT(n, 1000000) << "address list loops";
        u32 end = b + HEAP_HEADER_SIZE + heap_blockSize(b);
        u32 next = heap_blockNext(b);
        if (next != 0) {
            // A block's end is computed from its own header and size, so a gap or an overlap of
            // even four bytes between neighbours fails here.
            ASSERT_EQ(next, end) << "blocks do not tile the heap at " << std::hex << b;
            ASSERT_EQ(heap_blockPrev(next), b) << "prev link at " << std::hex << next;
        } else {
            // The last 8 bytes before heap_end belong to no block.
            ASSERT_EQ(end, heap_end - 8) << "the last block does not reach the heap end";
        }
        if (heap_blockTag(b) == HEAP_TAG_FREE) {
            // A free block keeps its two list links in its first 8 payload bytes, so a smaller one
            // could not be linked.
            ASSERT_GE(heap_blockSize(b), 8u);
            // Freeing has to merge neighbours at once; two free blocks side by side mean that a
            // merge was missed.
            ASSERT_FALSE(next != 0 && heap_blockTag(next) == HEAP_TAG_FREE)
                << "adjacent free blocks at " << std::hex << b;
            free_blocks.push_back(b);
        }
        last = b;
        b = next;
    }
    (void)last;
    // The free list: exactly the free blocks, by address, both ways linked.
    std::vector<u32> listed;
    u32 prev = 0;
    for (u32 f = heap_bottomFree; f != 0; f = heap_blockNextFree(f)) {
        // This also bounds the walk: a list that loops fails as soon as it has given one entry
        // more than there are free blocks.
        ASSERT_LE(listed.size(), free_blocks.size()) << "free list loops or holds used blocks";
        ASSERT_EQ(heap_blockPrevFree(f), prev);
        listed.push_back(f);
        prev = f;
    }
    // prev now holds the last listed block, or 0 for an empty list, so a full heap must have
    // heap_topFree at 0.
    ASSERT_EQ(heap_topFree, prev);
    ASSERT_EQ(listed, free_blocks);
    // The cached size means nothing until the first recount has replaced its initial value, so the
    // cache is checked only after that.
    if (heap_largestSize != HEAP_INITIAL_LARGEST) {
        u32 largest = 0;
        for (u32 f : free_blocks) largest = std::max(largest, heap_blockSize(f));
        ASSERT_EQ(heap_largestSize, largest);
        if (largest != 0) {
            // Several free blocks may share the largest size, so the cached block is judged by its
            // tag and size and not by its address.
            ASSERT_EQ(heap_blockTag(heap_largestBlock), (u32)HEAP_TAG_FREE);
            ASSERT_EQ(heap_blockSize(heap_largestBlock), largest);
        }
    }
}

// ---- Scripted layouts ----

struct Step {
    char op;      // 'a' alloc, 'f' free, 'g' ageing pass, 't' set tag, 'L' level free
    char label;
    u32 size;
    s32 align_class;
    s32 from_top;
    s32 tag;
    s32 mode;
    bool null;    // the allocation must return null
};

// Allocations in the scripts use mode 2 by default, which returns null when nothing fits. Mode 0
// would end the whole test process instead.
Step A(char label, u32 size, s32 align_class = 0, s32 tag = 1) {
    return {'a', label, size, align_class, 0, tag, 2, false};
}
Step Top(char label, u32 size, s32 align_class = 0) { return {'a', label, size, align_class, 1, 1, 2, false}; }
// A refused request never enters the label table; its label serves only the failure message.
Step Refused(char label, u32 size, s32 mode) { return {'a', label, size, 0, 0, 1, mode, true}; }
Step Mode(char label, u32 size, s32 mode) { return {'a', label, size, 0, 0, 1, mode, false}; }
Step F(char label) { return {'f', label, 0, 0, 0, 0, 0, false}; }
Step Tag(char label, s32 tag) { return {'t', label, 0, 0, 0, tag, 0, false}; }
const Step Age = {'g', 0, 0, 0, 0, 0, 0, false};
const Step LevelFree = {'L', 0, 0, 0, 0, 0, 0, false};

// "A:100 -:28 B:8/255 -:*": blocks in address order, free ones as '-', tags
// other than 1 after a slash, free blocks above 100,000 bytes as '*'.
std::string layout(const std::map<char, u32>& labels) {
    std::string s;
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) {
        if (!s.empty()) s += ' ';
        u32 tag = heap_blockTag(b), size = heap_blockSize(b);
        if (tag == HEAP_TAG_FREE) {
            s += size > 100000 ? "-:*" : "-:" + std::to_string(size);
            continue;
        }
        char name = '?';
        // Labels of freed blocks stay in the table, so two labels can name one address. The search
        // does not stop at the first match, so the later letter wins: after A is freed and B takes
        // its place, the block prints as B. Scripts that reuse an address must therefore give the
        // newer block the later letter.
        for (auto& [label, payload] : labels)
            if (payload == b + HEAP_HEADER_SIZE) name = label;
        s += std::string(1, name) + ":" + std::to_string(size);
        if (tag != 1) s += "/" + std::to_string(tag);
    }
    return s;
}

// Each case starts from a fresh heap and checks the structural rules after every step, but
// compares the layout only once, after its last step.
TEST(Heap, ScriptedLayouts) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* layout;
    };
    // A header takes 12 bytes and a free block needs at least 8 more, hence the threshold of 20.
    // After A:100 is freed, B:84 leaves 16, which it absorbs, while B:80 leaves 20, which becomes
    // a free block of 20 - 12 = 8. Filling all but 212 bytes leaves one free block of 212 - 12 =
    // 200: a top request of 180 leaves 20 and so -:8, but one of 184 leaves 16 and gets all 200.
    const Case cases[] = {
        {"a request of 0 bytes takes 8", {A('A', 0)}, "A:8 -:*"},
        {"a request of 8 bytes takes 8", {A('A', 8)}, "A:8 -:*"},
        {"sizes round up to 4", {A('A', 9), A('B', 13)}, "A:12 B:16 -:*"},
        {"class 2 rounds the size to 16", {A('A', 17, 2)}, "A:32 -:*"},
        {"class 2 keeps a multiple of 16", {A('A', 32, 2)}, "A:32 -:*"},
        {"other classes do not", {A('A', 17, 1), A('B', 17, 3)}, "A:20 B:20 -:*"},
        {"a remainder of 19 bytes joins the new block",
         {A('A', 100), A('G', 16), F('A'), A('B', 84)}, "B:100 G:16 -:*"},
        {"a remainder of 20 bytes becomes a free block",
         {A('A', 100), A('G', 16), F('A'), A('B', 80)}, "B:80 -:8 G:16 -:*"},
        {"alignment slack goes to the previous block", {A('A', 4), A('B', 8, 4)}, "A:728 B:8 -:*"},
        {"top placement ends at the heap's end", {Top('T', 100)}, "-:* T:100"},
        {"top placement keeps a gap of 20 or more free",
         {A('F', kInitialFree - 212), Top('T', 176)}, "F:3191304 -:12 T:176"},
        {"a gap of exactly 20 stays free", {A('F', kInitialFree - 212), Top('T', 180)}, "F:3191304 -:8 T:180"},
        {"a gap below 20 gives the whole block from the bottom",
         {A('F', kInitialFree - 212), Top('T', 184)}, "F:3191304 T:200"},
        {"top placement slack at the end goes to the new block",
         {A('F', kInitialFree - 212), Top('T', 50, 3)}, "F:3191304 -:132 T:56"},
        {"mode 1 refuses while the largest free block is under 30720 bytes",
         {A('F', kInitialFree - 30000), Refused('X', 8, 1), Mode('Y', 8, 2)}, "F:3161516 Y:8 -:29968"},
        {"mode 1 takes while the largest free block is 30720 bytes or more",
         {A('F', kInitialFree - 30732), Mode('X', 8, 1)}, "F:3160784 X:8 -:30700"},
        {"modes 1 and 2 give null when nothing fits",
         {A('F', kInitialFree - 212), Refused('X', 300, 2), Refused('Y', 300, 1)}, "F:3191304 -:200"},
        {"freeing between two free blocks leaves one",
         {A('A', 100), A('B', 100), A('C', 100), A('D', 16), F('A'), F('C'), F('B')}, "-:324 D:16 -:*"},
        {"freeing below a free block merges into it",
         {A('A', 100), A('B', 100), A('C', 16), F('B'), F('A')}, "-:212 C:16 -:*"},
        {"freeing above a free block merges into it",
         {A('A', 100), A('B', 100), A('C', 16), F('A'), F('B')}, "-:212 C:16 -:*"},
        {"free blocks without free neighbours join the list by address",
         {A('A', 8), A('B', 8), A('C', 8), A('D', 8), A('E', 8), A('G', 8), F('E'), F('B'), F('C')},
         "A:8 -:28 D:8 -:8 G:8 -:*"},
        {"a full heap frees back to one block",
         {A('A', kInitialFree - 40), A('B', 16), F('B'), F('A')}, "-:*"},
        {"the last free block of a full heap is taken whole",
         {A('A', kInitialFree - 40), A('B', 16)}, "A:3191476 B:28"},
        {"a request that fills a free block exactly fits it",
         {A('A', kInitialFree - 40), A('B', 28)}, "A:3191476 B:28"},
        {"tag 2 is freed by the next pass", {A('A', 8), A('B', 8, 0, 2), A('C', 8), Age}, "A:8 -:8 C:8 -:*"},
        {"tag 4 lives through two passes and is freed by the third",
         {A('A', 8), A('B', 8, 0, 4), A('C', 8), Age, Age}, "A:8 B:8/2 C:8 -:*"},
        {"tag 4: the third pass", {A('A', 8), A('B', 8, 0, 4), A('C', 8), Age, Age, Age}, "A:8 -:8 C:8 -:*"},
        {"passes free merged runs and keep other tags",
         {A('A', 8, 0, 2), A('B', 8, 0, 2), A('C', 8, 0, 255), A('D', 8, 0, 5), A('E', 8, 0, 2), Age},
         "-:28 C:8/255 D:8/5 -:*"},
        {"set tag keeps the size", {A('A', 40), Tag('A', 3), Age}, "A:40/2 -:*"},
        {"the level's free takes tags 1 to 4",
         {A('A', 8, 0, 255), A('B', 8, 0, 1), A('C', 8, 0, 0x30), A('D', 8, 0, 4), A('E', 8, 0, 3), LevelFree},
         "A:8/255 -:8 C:8/48 -:*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_heap();
        std::map<char, u32> labels;
        for (const Step& s : c.steps) {
            switch (s.op) {
            case 'a': {
                void* p = heap_alloc(s.size, s.tag, s.align_class, s.from_top, s.mode);
                if (s.null) {
                    EXPECT_EQ(p, nullptr) << s.label;
                    // This leaves only the switch, so the heap is still checked after a refusal.
                    break;
                }
                ASSERT_NE(p, nullptr) << s.label;
                // It is the payload that is aligned, not the header. In the class 4 case A's
                // payload starts at 0x800E9D1C and B's moves up to 0x800EA000, so B's header is at
                // 0x800E9FF4 and A grows to 0x2D8 = 728 bytes.
                EXPECT_EQ((uintptr_t)p % kAlign[s.align_class], 0u) << s.label;
                labels[s.label] = (u32)(uintptr_t)p;
                break;
            }
            case 'f':
                heap_free((void*)(uintptr_t)labels[s.label]);
                break;
            case 't':
                heap_setTag((void*)(uintptr_t)labels[s.label], s.tag);
                break;
            case 'g':
                // One pass turns tag 4 into 3 and 3 into 2, and frees the blocks that already had
                // tag 2. Other tags are left alone.
                heap_ageTimedBlocks();
                break;
            case 'L':
                heap_freeTagged();
                break;
            }
            check_heap();
            // A failed ASSERT inside check_heap returns only from that function. Without this line
            // the script would go on working on a broken heap.
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(layout(labels), c.layout);
    }
}

TEST(Heap, FirstBlockLosesItsAlignmentSlack) {
    fresh_heap();
    void* p = heap_alloc(8, 1, 4, 0, 0);
    // No block lies before this one to take the slack, so the heap's start moves instead: the
    // header goes from 0x800E9D10 to 0x800E9FF4 and 740 bytes drop out of the heap.
    EXPECT_EQ((uintptr_t)p, 0x800EA000u);
    EXPECT_EQ(heap_firstBlock, 0x800EA000u - HEAP_HEADER_SIZE);
    check_heap();
}

TEST(Heap, FreshHeapAndRecount) {
    fresh_heap();
    EXPECT_EQ(heap_firstBlock, HEAP_START);
    EXPECT_EQ(heap_blockSize(heap_firstBlock), kInitialFree);
    EXPECT_EQ(heap_largestBlock, HEAP_START);
    // Until the first recount the size word keeps its initial value.
    EXPECT_EQ(heap_largestSize, (u32)HEAP_INITIAL_LARGEST);
    // Freeing null must be accepted and leave the heap as it was, which the recount below
    // confirms.
    heap_free(nullptr);
    heap_findLargestFree();
    EXPECT_EQ(heap_largestSize, kInitialFree);
    // Ties go to the lowest address.
    void* a = heap_alloc(100, 1, 0, 0, 0);
    // This block stays in use between the two of 100 bytes, so that they cannot merge into one
    // when freed.
    void* g = heap_alloc(8, 1, 0, 0, 0);
    void* b = heap_alloc(100, 1, 0, 0, 0);
    // After three blocks with 208 payload bytes, the free block holds 36 + 208 bytes less than at
    // first. The request is 12 bytes short of that, too little for a block of its own, so the rest
    // is taken whole.
    heap_alloc(kInitialFree - 3 * 12 - 208 - 12, 1, 0, 0, 0);  // leaves nothing but the two freed below
    // The higher block is freed first, so the lower one wins below by its address and not by
    // having been freed earlier.
    heap_free(b);
    heap_free(a);
    heap_findLargestFree();
    EXPECT_EQ(heap_largestSize, 100u);
    EXPECT_EQ(heap_largestBlock, (u32)(uintptr_t)a - HEAP_HEADER_SIZE);
    (void)g;
    check_heap();
}

TEST(Heap, LevelResetFreesThePagePool) {
    fresh_heap();
    // Tag 255 outlives both the ageing pass and the level's free, so the reset can only release
    // these two blocks through the pool addresses set below.
    void* pool = heap_alloc(235 * 4096, 255, 4, 1, 2);
    void* bitmap = heap_alloc(30, 255, 0, 0, 0);
    ASSERT_NE(pool, nullptr);
    // The port keeps both addresses without their top bit, which is why 0x80000000 is put back
    // further down before they are used as pointers.
    port_page_pool_address = (u32)(uintptr_t)pool & 0x0FFFFFFF;
    port_page_bitmap_first = (u32)(uintptr_t)bitmap & 0x7FFFFFFF;
    heap_resetForLevel(100);
    // Both freed: the pool of 100 pages and its bitmap made anew are the only
    // blocks in use, and freeing them leaves one free block.
    EXPECT_EQ(port_page_count, 100);
    u32 newPool = port_page_pool_address | 0x80000000u, newBitmap = port_page_bitmap_first | 0x80000000u;
    EXPECT_EQ(heap_blockTag(newPool - HEAP_HEADER_SIZE), (u32)HEAP_TAG_PERMANENT);
    EXPECT_EQ(heap_blockTag(newBitmap - HEAP_HEADER_SIZE), (u32)HEAP_TAG_PERMANENT);
    heap_free((void*)(uintptr_t)newPool);
    heap_free((void*)(uintptr_t)newBitmap);
    // If either old block had survived the reset, the first block and both ends of the free list
    // could not all be the same block.
    EXPECT_EQ(heap_firstBlock, heap_bottomFree);
    EXPECT_EQ(heap_bottomFree, heap_topFree);
    port_page_pool_address = port_page_bitmap_first = 0;
    check_heap();
}

// A long random sequence: after every step the invariants hold, the live
// blocks keep their payloads and alignment, and a refusal in mode 2 means
// that no free block could hold the request.
TEST(Heap, RandomSequenceKeepsTheInvariants) {
    fresh_heap();
    // The model keeps the size as requested, not as rounded by the heap, because only the
    // requested bytes are filled and checked.
    struct Live {
        u32 size;
        u8 fill;
        s32 tag;
    };
    std::map<u32, Live> live;
    // The fixed seed makes each run repeat the same sequence, so a step number in a failure
    // message can be reached again.
    std::mt19937 rng(2024);
    // The fill byte depends on the address alone, so neighbouring blocks usually differ and a
    // write across a block's border shows up.
    auto fill_of = [](u32 payload) { return (u8)(payload * 2654435761u >> 24); };
    auto fits_somewhere = [](u32 size, s32 cls) {
        // The rounding must follow the heap's own: 17 bytes become 32 in class 2 and 20 in the
        // other classes, and 0 becomes 8.
        u64 want = size;
        if (cls == 2) want = (want + 15) & ~15ull;
        want = std::max<u64>(want, 8);
        want = (want + 3) & ~3ull;
        for (u32 f = heap_bottomFree; f != 0; f = heap_blockNextFree(f)) {
            u32 end = f + HEAP_HEADER_SIZE + heap_blockSize(f);
            // The lowest aligned payload in the block is tried. If a request fits anywhere in the
            // block it also fits there, so the same test serves for placement from the top.
            u32 p = (f + HEAP_HEADER_SIZE + kAlign[cls] - 1) & ~(kAlign[cls] - 1);
            if (p + want <= end) return true;
        }
        return false;
    };
    auto verify_contents = [&]() {
        for (auto& [payload, l] : live) {
            const u8* p = (const u8*)(uintptr_t)payload;
            // Every seventh byte is enough to notice an overwrite and keeps the check of up to
            // 70000 bytes a block quick.
            for (u32 i = 0; i < l.size; i += 7) ASSERT_EQ(p[i], l.fill) << std::hex << payload << "+" << i;
        }
    };
    const s32 tags[] = {1, 1, 1, 2, 3, 4, 255, 9};
    for (int step = 0; step < 4000; step++) {
        u32 r = rng() % 100;
        // Of 100 draws, 55 allocate, 38 free, 3 change a tag, 3 age the heap and 1 does the
        // level's free. An empty model always allocates, since the other branches pick a block
        // with a remainder by live.size().
        if (r < 55 || live.empty()) {
            u32 size = rng() % 4 == 0 ? rng() % 70000 : rng() % 600;
            // One request in ten uses the large alignments of classes 3 and 4; the rest spread
            // over classes 0 to 2.
            s32 cls = rng() % 10 == 0 ? 3 + rng() % 2 : rng() % 3;
            s32 top = rng() % 3 == 0;
            s32 tag = tags[rng() % 8];
            // This has to be asked before the allocation, which changes the free list.
            bool could = fits_somewhere(size, cls);
            void* p = heap_alloc(size, tag, cls, top, 2);
            if (p == nullptr) {
                // Only a refusal is judged against the model: it is an error if some free block
                // had room.
                ASSERT_FALSE(could) << "refused " << size << " class " << cls << " at step " << step;
                continue;
            }
            u32 payload = (u32)(uintptr_t)p;
            ASSERT_EQ(payload % kAlign[cls], 0u);
            ASSERT_GE(heap_blockSize(payload - HEAP_HEADER_SIZE), size);
            ASSERT_EQ(heap_blockTag(payload - HEAP_HEADER_SIZE), (u32)tag);
            // An address that is still live would mean that the heap gave the same memory out
            // twice.
            ASSERT_EQ(live.count(payload), 0u);
            memset(p, fill_of(payload), size);
            live[payload] = {size, fill_of(payload), tag};
        } else if (r < 93) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            heap_free((void*)(uintptr_t)it->first);
            live.erase(it);
        } else if (r < 96) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            s32 tag = tags[rng() % 8];
            heap_setTag((void*)(uintptr_t)it->first, tag);
            it->second.tag = tag;
        } else if (r < 99) {
            heap_ageTimedBlocks();
            for (auto it = live.begin(); it != live.end();) {
                // The model ages like the heap. Blocks with tag 2 go before any tag is lowered, so
                // a block that drops from 3 to 2 in this pass stays until the next one.
                if (it->second.tag == 2) {
                    it = live.erase(it);
                    continue;
                }
                if (it->second.tag == 3 || it->second.tag == 4) it->second.tag--;
                ++it;
            }
        } else {
            heap_freeTagged();
            for (auto it = live.begin(); it != live.end();)
                it = it->second.tag >= 1 && it->second.tag <= 4 ? live.erase(it) : std::next(it);
        }
        check_heap();
        if (HasFatalFailure()) FAIL() << "at step " << step;
        // Every live block is still a block with its tag.
        size_t used = 0;
        // Each used block must be known to the model, and the count afterwards must match.
        // Together they show that the heap neither lost a live block nor kept a freed one.
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
            if (heap_blockTag(b) != HEAP_TAG_FREE) {
                auto it = live.find(b + HEAP_HEADER_SIZE);
                ASSERT_NE(it, live.end()) << "unknown used block " << std::hex << b << " at step " << std::dec << step;
                ASSERT_EQ(heap_blockTag(b), (u32)(it->second.tag & 0xFF));
                used++;
            }
        ASSERT_EQ(used, live.size());
        if (step % 200 == 0) {
            verify_contents();
            if (HasFatalFailure()) FAIL() << "at step " << step;
        }
    }
    verify_contents();
}

// Scenarios that end the process (mode 0 failure) or depend on a setting read
// once (zero fill) run in a child process of this test program.
TEST(Heap, OutOfMemoryInMode0StopsTheGame) {
    // The test starts itself again: with the variable set it is the child that runs the heap to
    // exhaustion, without it the parent that judges how the child ended.
    if (getenv("HEAP_CHILD") != nullptr) {
        fresh_heap();
        // This leaves 100 - 12 = 88 free bytes, so the request for 200 cannot be met.
        heap_alloc(kInitialFree - 100, 1, 0, 0, 0);
        heap_alloc(200, 1, 0, 0, 0);
        ADD_FAILURE() << "mode 0 returned";
        return;
    }
    ChildResult r =
        run_child(self_path(), {"--gtest_filter=Heap.OutOfMemoryInMode0StopsTheGame"}, {{"HEAP_CHILD", "1"}});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("[port] FATAL: the game stopped itself: debug_fatalTrap, status code 0C000042"),
              std::string::npos)
        << r.err;
}

TEST(Heap, ZeroFillOfNewBlocks) {
    const char* child = getenv("HEAP_CHILD");
    if (child != nullptr) {
        fresh_heap();
        u8* a = (u8*)heap_alloc(64, 1, 0, 0, 0);
        memset(a, 0xAB, 64);
        heap_free(a);
        // The freed block has merged back into the heap's only free block, so the same request
        // lands on the same address and sees the old 0xAB bytes unless they are cleared.
        u8* b = (u8*)port_heap_alloc(64, 1, 0, 0);
        ASSERT_EQ(a, b);
        // Without zero fill the block keeps what it held, but for the free
        // links that the first 8 bytes carried while it was free.
        bool zero = strcmp(child, "zero") == 0;
        for (int i = zero ? 0 : 8; i < 64; i++) ASSERT_EQ(b[i], zero ? 0 : 0xAB) << i;
        return;
    }
    for (bool zero : {true, false}) {
        // The zero-fill run also traces the port's allocation entry.
        std::vector<EnvChange> env = {{"HEAP_CHILD", zero ? "zero" : "keep"}};
        env.push_back(zero ? EnvChange{"PORT_ZERO_ALLOC", "1"} : EnvChange{"PORT_ZERO_ALLOC", "", true});
        env.push_back(zero ? EnvChange{"PORT_TRACE_ALLOC", "1"} : EnvChange{"PORT_TRACE_ALLOC", "", true});
        ChildResult r = run_child(self_path(), {"--gtest_filter=Heap.ZeroFillOfNewBlocks"}, env);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The exit status alone is not enough: a filter that matches no test also ends with status
        // 0.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        // The trace must appear in the zero-fill run and be absent from the other. 00000040 is the
        // 64 bytes in hex, and 0x800e9d1c is the heap's start plus the 12-byte header.
        EXPECT_EQ(r.err.find("[alloc] 00000040 bytes tag 1 align 0 mode 0 -> 0x800e9d1c (from 0x") != std::string::npos,
                  zero)
            << r.err;
    }
}

}  // namespace
