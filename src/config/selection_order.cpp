#include "config/selection_order.h"

#include <limits>

namespace {

// A complete binary tree over the positions whose every inner node holds the position that wins
// its range: the largest key, the leftmost of equal ones. A placed position takes part no more.
class Tournament {
public:
    explicit Tournament(const std::vector<qint32>& keys)
    {
        while (leaves < keys.size())
            leaves *= 2;
        key.assign(keys.begin(), keys.end());
        key.resize(leaves, kPlaced);
        winner.resize(2 * leaves);
        for (std::size_t p = 0; p < leaves; ++p)
            winner[leaves + p] = int(p);
        for (std::size_t node = leaves - 1; node >= 1; --node)
            winner[node] = better(winner[2 * node], winner[2 * node + 1]);
    }

    int best() const { return winner[1]; }
    qint64 keyAt(int position) const { return key[position]; }

    void set(int position, qint64 value)
    {
        key[position] = value;
        for (std::size_t node = (leaves + position) / 2; node >= 1; node /= 2)
            winner[node] = better(winner[2 * node], winner[2 * node + 1]);
    }
    void place(int position) { set(position, kPlaced); }

private:
    static constexpr qint64 kPlaced = std::numeric_limits<qint64>::min();

    int better(int left, int right) const { return key[right] > key[left] ? right : left; }

    std::size_t leaves = 1;
    std::vector<qint64> key;
    std::vector<int> winner;
};

}  // namespace

std::vector<int> selectionOrder(const std::vector<qint32>& keys)
{
    const int n = int(keys.size());
    std::vector<int> item(n);
    for (int p = 0; p < n; ++p)
        item[p] = p;
    if (n < 2)
        return item;
    Tournament tournament(keys);
    // Every position from last on is placed, so the tree's winner is the first of the largest
    // keys at positions 0 to last.
    for (int last = n - 1; last >= 1; --last) {
        const int best = tournament.best();
        if (best != last) {
            std::swap(item[best], item[last]);
            tournament.set(best, tournament.keyAt(last));
        }
        tournament.place(last);
    }
    return item;
}
