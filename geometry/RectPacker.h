#pragma once
// Binary-tree rectangle packer that lays out lightmap rectangles on an atlas.

#include "geometry/Vec2.h"

#include <cstdint>
#include <memory>

/// Places integer rectangles into one larger rectangle without overlap. Neighbouring packed
/// rectangles are always separated by a gap of one unit.
class CRectPacker
{
public:
    /// A node's rectangle runs from x1 up to but not including x2 (width x2 - x1), likewise in y.
    /// Children are owned; both null for a leaf, both set for a split node.
    struct Node
    {
        std::unique_ptr<Node> child[2];
        int32_t x1 = 0;
        int32_t y1 = 0;
        int32_t x2 = 0;
        int32_t y2 = 0;
        bool used = false;

        Node() = default;
        Node(int32_t l, int32_t t, int32_t r, int32_t b) : x1(l), y1(t), x2(r), y2(b) {}
        ~Node();
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        int32_t Width() const { return x2 - x1; }
        int32_t Height() const { return y2 - y1; }
        bool IsLeaf() const { return !child[0]; }
    };

    /// A packer for an atlas of width x height.
    CRectPacker(int32_t width, int32_t height);

    /// The node that receives a w x h rectangle at its (x1, y1), or null when it does not fit or when
    /// w or h is not positive (the tree is then untouched).
    Node* InsertRoot(int32_t w, int32_t h);

    /// The node of the subtree that now holds a w x h rectangle (marked used), or null.
    static Node* Insert(Node* node, int32_t w, int32_t h);

    /// True when the point lies on the border line of any node's rectangle.
    bool ContainsPoint(const SIntPoint& p) const;

    Node* Root() { return m_root.get(); }
    const Node* Root() const { return m_root.get(); }

private:
    std::unique_ptr<Node> m_root;
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
};
