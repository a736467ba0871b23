#pragma once
// The order that sorting by selection of the largest remaining key gives: pass after pass, the
// first of the largest keys among the items not yet placed changes places with the last of those
// items. Items with equal keys therefore end in an order of their own, neither the original one
// nor its reverse. Found with a tournament tree over the positions, in O(n log n).
#include <QtGlobal>
#include <vector>

// For each position of the sorted sequence, the original index of the item that ends there.
std::vector<int> selectionOrder(const std::vector<qint32>& keys);
