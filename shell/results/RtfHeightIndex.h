#pragma once
// Block heights with prefix sums (a Fenwick tree): the top of a block and the
// block at a height in O(log n), appends and height fix-ups in O(log n).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

class RtfHeightIndex
{
public:
    int size() const { return int(m_values.size()); }
    int height(int i) const { return m_values[size_t(i)]; }
    int64_t total() const { return m_total; }

    void clear()
    {
        m_values = {};
        m_tree.assign(1, 0);
        m_total = 0;
    }

    void push_back(int h)
    {
        if (m_tree.empty())
            m_tree.assign(1, 0);
        m_values.push_back(h);
        const size_t i = m_values.size(); // 1-based node
        const size_t low = i & (~i + 1);
        m_tree.push_back(h + prefix(int(i - 1)) - prefix(int(i - low)));
        m_total += h;
    }

    void set(int i, int h)
    {
        const int64_t delta = int64_t(h) - m_values[size_t(i)];
        if (delta == 0)
            return;
        m_values[size_t(i)] = h;
        m_total += delta;
        for (size_t n = size_t(i) + 1; n < m_tree.size(); n += n & (~n + 1))
            m_tree[n] += delta;
    }

    // Sum of the heights of blocks [0, i).
    int64_t prefix(int i) const
    {
        int64_t s = 0;
        for (size_t n = size_t(i); n > 0; n -= n & (~n + 1))
            s += m_tree[n];
        return s;
    }

    // Block that covers y (clamped to the first and last block); -1 when empty.
    int find(int64_t y) const
    {
        if (m_values.empty())
            return -1;
        if (y < 0)
            return 0;
        size_t pos = 0;
        size_t step = 1;
        while (step * 2 <= m_values.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (pos + step <= m_values.size() && m_tree[pos + step] <= y) {
                pos += step;
                y -= m_tree[pos];
            }
        }
        return int(std::min(pos, m_values.size() - 1));
    }

    // Replaces all heights in O(n).
    void assign(const std::vector<int>& values)
    {
        m_values.assign(values.begin(), values.end());
        m_tree.assign(m_values.size() + 1, 0);
        m_total = 0;
        for (size_t n = 1; n <= m_values.size(); ++n) {
            m_tree[n] += m_values[n - 1];
            m_total += m_values[n - 1];
            const size_t parent = n + (n & (~n + 1));
            if (parent < m_tree.size())
                m_tree[parent] += m_tree[n];
        }
    }

    // Drops the blocks from `from` on.
    void truncate(int from)
    {
        m_values.resize(size_t(from));
        assign(values());
    }

    std::vector<int> values() const { return std::vector<int>(m_values.begin(), m_values.end()); }

private:
    // Deques: growing never moves what is there, so no append stalls on a copy.
    std::deque<int> m_values;
    std::deque<int64_t> m_tree{0};
    int64_t m_total = 0;
};
