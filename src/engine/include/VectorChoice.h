#pragma once
// Which build of a table of vector loops runs: the AVX2 one where it was built and the processor
// has it, else the x86-64 baseline; tests force the baseline so that both builds run. Any thread.
#include <atomic>

namespace brindle {

template <class Table>
class VectorChoice {
public:
    VectorChoice(const Table& baseline, const Table* avx2) : baseline_(baseline), avx2_(avx2) {}
    const Table& active() const { return avx2_ && !forced_ ? *avx2_ : baseline_; }
    void forceBaseline(bool on) { forced_ = on; }

private:
    const Table& baseline_;
    const Table* const avx2_;
    std::atomic<bool> forced_{false};
};

} // namespace brindle
