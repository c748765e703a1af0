#pragma once
// Small hand-made pictures for the effect tests.
#include "Bitmap.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pictures {

using brindle::Bitmap;

// A grey picture from rows of values (B = G = R).
inline Bitmap grey(std::initializer_list<std::initializer_list<int>> rows)
{
    Bitmap b;
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows.begin()->size());
    b.allocate(w, h, 24);
    int y = 0;
    for (const auto& r : rows) {
        int x = 0;
        for (int v : r) {
            uint8_t* p = b.row(y) + 3 * x++;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        }
        ++y;
    }
    return b;
}

inline Bitmap filled(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    Bitmap p;
    p.allocate(w, h, 24);
    for (size_t i = 0; i < p.data.size(); i += 3) {
        p.data[i] = b;
        p.data[i + 1] = g;
        p.data[i + 2] = r;
    }
    return p;
}

// Every pixel different: B = x, G = y, R = (x * 7 + y * 13) mod 256.
inline Bitmap numbered(int w, int h)
{
    Bitmap p;
    p.allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.row(y) + 3 * x;
            q[0] = static_cast<uint8_t>(x);
            q[1] = static_cast<uint8_t>(y);
            q[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
        }
    return p;
}

inline std::array<int, 3> at(const Bitmap& b, int x, int y)
{
    const uint8_t* p = b.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// The grey values of a picture whose channels are equal (B taken).
inline std::vector<std::vector<int>> greyRows(const Bitmap& b)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < b.height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < b.width; ++x)
            rows.back().push_back(b.row(y)[3 * x]);
    }
    return rows;
}

} // namespace pictures
