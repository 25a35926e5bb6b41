/*
 * Fills the three cache words from the kernel's capability words and returns the features without
 * the filled marker.
 */
#include <vesk_detect/detect/cache.hpp>

#include <sys/auxv.h>

#include <vesk_detect/detect/arch/powerpc64.hpp>
#include <vesk_detect/detect/auxvec.hpp>

namespace vesk_detect::detect::cache {

std::atomic<u64> CACHE[3] = {0, 0, 0};

u64 detect_and_initialize_with(unsigned long (*getauxval_fn)(unsigned long), const char* auxv_path) {
    auxvec::AuxVec v = auxvec::auxv(getauxval_fn, auxv_path);
    u64 features = arch::powerpc64::features_from(v.hwcap, v.hwcap2);
    // Relaxed: a word is complete in itself; word 0 carries every feature.
    CACHE[0].store(features | FILLED, std::memory_order_relaxed);
    // No feature lives in words 1 and 2, yet they need the marker: a reader that finds bit 63
    // clear runs detection again.
    CACHE[1].store(FILLED, std::memory_order_relaxed);
    CACHE[2].store(FILLED, std::memory_order_relaxed);
    return features;
}

u64 detect_and_initialize() { return detect_and_initialize_with(&::getauxval, "/proc/self/auxv"); }

}  // namespace vesk_detect::detect::cache
