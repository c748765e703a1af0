#pragma once
// Which build of a table of vector loops runs: the widest one that was built and the processor
// has (AVX-512, AVX2, else the x86-64 baseline); tests cap it so that every build runs. Any
// thread.
#include <atomic>

namespace brindle {

enum class VectorBuild { Baseline, Avx2, Avx512 };

template <class Table>
class VectorChoice {
public:
    VectorChoice(const Table& baseline, const Table* avx2, const Table* avx512 = nullptr)
        : baseline_(baseline), avx2_(avx2), avx512_(avx512)
    {}
    const Table& active() const
    {
        const VectorBuild widest = widest_;
        if (avx512_ && widest == VectorBuild::Avx512)
            return *avx512_;
        if (avx2_ && widest != VectorBuild::Baseline)
            return *avx2_;
        return baseline_;
    }
    void limit(VectorBuild widest) { widest_ = widest; }
    void forceBaseline(bool on) { limit(on ? VectorBuild::Baseline : VectorBuild::Avx512); }

private:
    const Table& baseline_;
    const Table* const avx2_;
    const Table* const avx512_;
    std::atomic<VectorBuild> widest_{VectorBuild::Avx512};
};

} // namespace brindle
