// The bytes of a picture file as one load reads them.
//
// Every read of a picture, its checks' and the library's, goes through one Snapshot, so that the library
// decodes exactly the bytes the checks passed, whatever someone who may write the file writes into it
// meanwhile. The file is read by position (pread): the descriptor's offset is never moved. It is read in
// parts of 64 KB; a part is read from the descriptor in one read the first time it is asked for.
//  - While the snapshot keeps (the checks, the library's reading of the header before its last read), the
//    first parts read, up to a large page's worth (2 MB: the headers, which the checks and the library read
//    again and again), are kept, and every later read of them gets the kept bytes.
//  - Any other part (the bulk a check walks, a run-length PSD's rows or a GIF's blocks, and the parts the
//    library's last read alone touches, once `stopKeeping` was called) is not kept: of each the snapshot
//    keeps a digest under a key of its own, secret to the process (a universal hash, so that no one who
//    writes the file can make other bytes match it). A read of such a part whole, the part's first reading,
//    goes straight into the reader's buffer. A part read again is read again from the file and compared before any of
//    its bytes are handed over: bytes that differ from the first reading are not, the read ends short there,
//    `changed` tells, and from then on every read gives nothing. So every read of a part gets the same bytes
//    or none, and no read after a differing one gets anything, while the bulk of a picture costs no memory of
//    its own (fresh memory is dear on a first load, on virtual machines above all).
//    Without a random source for the key every part read is kept.
// The size is the file's when the load began; a part the file no longer holds reads short. Only what is asked
// for is read, at most `limit` bytes: beyond that a read gives nothing and `overLimit` tells. Memory for a
// kept part that cannot be had is told by `outOfMemory` (the read gives nothing there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mp_load {

class Snapshot {
  public:
    Snapshot(int fd, int64_t size);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int64_t size() const { return size_; }
    // Bytes of the file read so far (each part counted once).
    int64_t bytesRead() const { return read_; }
    bool overLimit() const { return overLimit_; }
    bool outOfMemory() const { return outOfMemory_; }
    bool changed() const { return changed_; }
    void setLimit(int64_t bytes) { limit_ = bytes; }
    // Parts read from now on for the first time are handed over without being kept.
    void stopKeeping();

    // Up to n bytes from offset `at` into dst; fewer where the picture ends or a part cannot be handed over.
    size_t read(uint8_t* dst, int64_t at, size_t n);

    static constexpr int64_t kPartBytes = 64 * 1024;

    // From now on the second reading of part `part` in every snapshot differs from the file in one byte
    // (-1: none). For the tests of a part another user writes and puts back between two readings.
    static void alterSecondReading(int64_t part);

    // Draws the process's key now (it is drawn at the first use otherwise). The decoder program draws it
    // before it starts its decoders, which share it, so that no decoder spends its start on it.
    static void drawKey();

  private:
    struct Digest {
        uint64_t low = 0, high = 0;
        bool operator==(const Digest& o) const { return low == o.low && high == o.high; }
    };
    struct Part {
        uint8_t* kept = nullptr; // null: only the digest is kept
        int64_t held = 0;                // bytes the file held of the part when it was first read
        Digest digest;
    };

    int64_t partLength(int64_t index) const;
    // The bytes of part `index` as first read: kept bytes or the scratch part, read (again) when needed; null
    // when they cannot be handed over. `held` gets how many there are.
    const uint8_t* partBytes(int64_t index, int64_t* held);
    // Part `index`, never read before and not kept, read whole straight into dst, its digest kept; how many
    // bytes it holds, or -1 beyond the limit.
    int64_t readThrough(int64_t index, uint8_t* dst);
    // A reading of part `index` (not kept; `it` its entry, or the end when never read): the first reading's
    // digest is kept, a later one must match it (else `changed`).
    bool sameAsFirstReading(std::unordered_map<int64_t, Part>::iterator it, int64_t index, const uint8_t* bytes,
                            int64_t got);
    // Whether a first reading of `length` more bytes stays within the limit (else overLimit); counted if so.
    bool admitFirstReading(int64_t length);
    // A reading of the file: every read of a part goes through here.
    size_t preadAll(uint8_t* dst, int64_t at, size_t n);
    size_t preadFile(uint8_t* dst, int64_t at, size_t n) const;
    static Digest digestOf(const uint8_t* bytes, size_t n);
    // Whether a part read for the first time now is kept.
    bool keepsAnotherPart() const;
    // Room for one more kept part; null when no memory is to be had.
    uint8_t* roomForAKeptPart();

    int fd_;
    int64_t size_;
    int64_t read_ = 0;
    int64_t limit_ = INT64_MAX;
    bool keeping_ = true;
    bool overLimit_ = false;
    bool outOfMemory_ = false;
    bool changed_ = false;
    std::unordered_map<int64_t, Part> parts_;
    size_t keptParts_ = 0;
    // The memory of kept parts: the first few each of its own; the rest in one block of a large page's worth,
    // asked for as a large page (a first load pays for each page it touches, dearly on virtual machines);
    // parts beyond it (where every part is kept) again each of its own.
    struct BlockRelease {
        void operator()(uint8_t* block) const;
    };
    std::vector<std::unique_ptr<uint8_t[]>> ownParts_;
    std::unique_ptr<uint8_t, BlockRelease> block_;
    size_t blockParts_ = 0;
    // A part not kept, as last read and compared: small reads walk through it without reading it again.
    std::unique_ptr<uint8_t[]> scratch_;
    int64_t scratchIndex_ = -1;
    int64_t scratchHeld_ = 0;
    int alteredReadings_ = 0;
    // The part last found kept.
    int64_t lastIndex_ = -1;
    const Part* last_ = nullptr;
};

} // namespace mp_load
