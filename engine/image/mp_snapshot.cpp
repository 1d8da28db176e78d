#include "engine/image/mp_snapshot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

namespace mp_load {

namespace {

constexpr size_t kKeyWords = Snapshot::kPartBytes / 8;

// The digest's key: random words drawn once for the process, never shown anywhere; null when no random
// source gave them.
const uint64_t* digestKey() {
    static std::vector<uint64_t> key;
    static bool drawn = false;
    static std::once_flag once;
    std::call_once(once, [] {
        key.resize(kKeyWords);
        auto* bytes = reinterpret_cast<uint8_t*>(key.data());
        size_t done = 0;
        const size_t n = key.size() * sizeof(uint64_t);
        while (done < n) {
            const ssize_t got = ::getrandom(bytes + done, n - done, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        if (done < n) {
            // No random source: the system's own device, read once.
            const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            while (fd >= 0 && done < n) {
                const ssize_t got = ::read(fd, bytes + done, n - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<size_t>(got);
            }
            if (fd >= 0)
                ::close(fd);
        }
        drawn = done == n;
    });
    return drawn ? key.data() : nullptr;
}

} // namespace

void Snapshot::drawKey() {
    digestKey();
}

Snapshot::Snapshot(int fd, int64_t size) : fd_(fd), size_(std::max<int64_t>(0, size)) {}

void Snapshot::stopKeeping() {
    // Without a secret key a digest proves nothing: then every part is kept.
    if (digestKey())
        keeping_ = false;
}

namespace {
// What the snapshot keeps while it keeps: a large page's worth of parts.
constexpr size_t kKeptBytes = size_t(2) << 20;
// Kept parts with memory of their own before the block (a load that keeps only its header's few parts does
// not pay for the block).
constexpr size_t kOwnParts = 4;
} // namespace

bool Snapshot::keepsAnotherPart() const {
    return keeping_ && (keptParts_ * size_t(kPartBytes) < kKeptBytes || !digestKey());
}

void Snapshot::BlockRelease::operator()(uint8_t* block) const {
    ::munmap(block, kKeptBytes);
}

namespace {
// A block of kKeptBytes on a boundary of its size, asked for as a large page; null when none is to be had.
uint8_t* largePageBlock() {
    void* room = ::mmap(nullptr, 2 * kKeptBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return nullptr;
    auto* at = static_cast<uint8_t*>(room);
    auto* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + kKeptBytes - 1) & ~(kKeptBytes - 1));
    if (block > at)
        ::munmap(at, static_cast<size_t>(block - at));
    if (block + kKeptBytes < at + 2 * kKeptBytes)
        ::munmap(block + kKeptBytes, static_cast<size_t>(at + 2 * kKeptBytes - (block + kKeptBytes)));
    ::madvise(block, kKeptBytes, MADV_HUGEPAGE);
    return block;
}
} // namespace

uint8_t* Snapshot::roomForAKeptPart() {
    constexpr size_t kBlockParts = kKeptBytes / size_t(kPartBytes);
    if (keptParts_ >= kOwnParts && blockParts_ < kBlockParts) {
        if (!block_)
            block_.reset(largePageBlock());
        if (block_)
            return block_.get() + blockParts_++ * size_t(kPartBytes);
    }
    std::unique_ptr<uint8_t[]> own(new (std::nothrow) uint8_t[size_t(kPartBytes)]);
    if (!own)
        return nullptr;
    try {
        ownParts_.push_back(std::move(own));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return ownParts_.back().get();
}

// The universal hash NH over 64-bit words: the sum, modulo 2^128, of the products of each pair of words, each
// word plus its key word modulo 2^64. For two different parts of the same length, the chance over the key that
// the digests agree is at most 2^-64; the length is compared besides.
Snapshot::Digest Snapshot::digestOf(const uint8_t* bytes, size_t n) {
    const uint64_t* key = digestKey();
    unsigned __int128 sum = 0;
    size_t i = 0, w = 0;
    for (; i + 16 <= n; i += 16, w += 2) {
        uint64_t a, b;
        std::memcpy(&a, bytes + i, 8);
        std::memcpy(&b, bytes + i + 8, 8);
        sum += static_cast<unsigned __int128>(a + key[w]) * (b + key[w + 1]);
    }
    if (i < n) {
        uint8_t tail[16] = {};
        std::memcpy(tail, bytes + i, n - i);
        uint64_t a, b;
        std::memcpy(&a, tail, 8);
        std::memcpy(&b, tail + 8, 8);
        sum += static_cast<unsigned __int128>(a + key[w]) * (b + key[w + 1]);
    }
    return {static_cast<uint64_t>(sum), static_cast<uint64_t>(sum >> 64)};
}

int64_t Snapshot::partLength(int64_t index) const {
    return std::min(kPartBytes, size_ - index * kPartBytes);
}

bool Snapshot::admitFirstReading(int64_t length) {
    if (read_ + length > limit_) {
        overLimit_ = true;
        return false;
    }
    read_ += length;
    return true;
}

size_t Snapshot::read(uint8_t* dst, int64_t at, size_t n) {
    // Once a reading differed from the first, nothing more is handed over: a reader that ignores a short read
    // and reads on would otherwise get later parts at positions it did not ask for.
    if (changed_)
        return 0;
    size_t done = 0;
    while (done < n && at >= 0 && at + static_cast<int64_t>(done) < size_) {
        const int64_t p = at + static_cast<int64_t>(done);
        const int64_t index = p / kPartBytes;
        const int64_t from = p - index * kPartBytes;
        const int64_t length = partLength(index);
        const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(n - done), length - from);
        int64_t held = 0;
        const uint8_t* bytes = nullptr;
        if (!keepsAnotherPart() && from == 0 && wanted == length && index != scratchIndex_) {
            if (parts_.find(index) == parts_.end()) {
                // A whole part not kept (the library's alone, or the checks' bulk), read for the first time:
                // straight into the reader's buffer. A part read before is compared before any of its bytes
                // reach the buffer (below).
                held = readThrough(index, dst + done);
                if (held < 0)
                    break;
                const int64_t got = std::min(wanted, held);
                done += static_cast<size_t>(got);
                if (held < length)
                    break; // the file ended there
                continue;
            }
        }
        bytes = partBytes(index, &held);
        if (!bytes || from >= held)
            break;
        const int64_t got = std::min(wanted, held - from);
        std::memcpy(dst + done, bytes + from, static_cast<size_t>(got));
        done += static_cast<size_t>(got);
        if (held < length)
            break;
    }
    return done;
}

const uint8_t* Snapshot::partBytes(int64_t index, int64_t* held) {
    *held = 0;
    if (index == lastIndex_) {
        *held = last_->held;
        return last_->kept;
    }
    if (index == scratchIndex_) {
        *held = scratchHeld_;
        return scratch_.get();
    }
    const int64_t at = index * kPartBytes;
    const int64_t length = partLength(index);
    auto it = parts_.find(index);
    if (it == parts_.end() && keepsAnotherPart()) {
        if (!admitFirstReading(length))
            return nullptr;
        Part part;
        part.kept = roomForAKeptPart();
        if (!part.kept) {
            outOfMemory_ = true;
            return nullptr;
        }
        part.held = static_cast<int64_t>(preadAll(part.kept, at, static_cast<size_t>(length)));
        it = parts_.emplace(index, std::move(part)).first;
        ++keptParts_;
    }
    if (it != parts_.end() && it->second.kept) {
        lastIndex_ = index;
        last_ = &it->second;
        *held = last_->held;
        return last_->kept;
    }
    // Not kept: read into the scratch part, its digest taken (first reading) or compared (any later one).
    if (!scratch_) {
        scratch_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kPartBytes)]);
        if (!scratch_) {
            outOfMemory_ = true;
            return nullptr;
        }
    }
    if (it == parts_.end() && !admitFirstReading(length))
        return nullptr;
    scratchIndex_ = -1;
    const int64_t got = static_cast<int64_t>(preadAll(scratch_.get(), at, static_cast<size_t>(length)));
    if (!sameAsFirstReading(it, index, scratch_.get(), got))
        return nullptr;
    scratchIndex_ = index;
    scratchHeld_ = got;
    *held = got;
    return scratch_.get();
}

bool Snapshot::sameAsFirstReading(std::unordered_map<int64_t, Part>::iterator it, int64_t index,
                                  const uint8_t* bytes, int64_t got) {
    const Digest digest = digestOf(bytes, static_cast<size_t>(got));
    if (it == parts_.end()) {
        Part part;
        part.held = got;
        part.digest = digest;
        parts_.emplace(index, std::move(part));
        return true;
    }
    if (it->second.held != got || !(it->second.digest == digest)) {
        changed_ = true;
        return false;
    }
    return true;
}

int64_t Snapshot::readThrough(int64_t index, uint8_t* dst) {
    const int64_t at = index * kPartBytes;
    const int64_t length = partLength(index);
    if (!admitFirstReading(length))
        return -1;
    const int64_t got = static_cast<int64_t>(preadAll(dst, at, static_cast<size_t>(length)));
    sameAsFirstReading(parts_.end(), index, dst, got);
    return got;
}

namespace {
std::atomic<int64_t> g_alteredPart{-1};
} // namespace

void Snapshot::alterSecondReading(int64_t part) {
    g_alteredPart = part;
}

size_t Snapshot::preadAll(uint8_t* dst, int64_t at, size_t n) {
    const size_t done = preadFile(dst, at, n);
    // A test's stand-in for someone who writes a part between two readings and puts it back before the third.
    const int64_t altered = g_alteredPart.load(std::memory_order_relaxed);
    if (altered >= 0 && at == altered * kPartBytes && done > 0 && ++alteredReadings_ == 2)
        dst[done / 2] ^= 0xFF;
    return done;
}

size_t Snapshot::preadFile(uint8_t* dst, int64_t at, size_t n) const {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace mp_load
