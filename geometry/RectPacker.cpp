// Recursive two-way split of free atlas space; the second child loops instead of recursing.
#include "geometry/RectPacker.h"

#include <vector>

// Each node popped off the list has already lost its children to the list, so its own destructor
// finds both children null. Recursion therefore stays one level deep, however tall the tree.
CRectPacker::Node::~Node()
{
    // Release deep trees without deep recursion: detach grandchildren onto a work list first.
    std::vector<std::unique_ptr<Node>> pending;
    for (auto& c : child)
    {
        if (c)
            pending.push_back(std::move(c));
    }
    while (!pending.empty())
    {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node->child)
        {
            if (c)
                pending.push_back(std::move(c));
        }
    }
}

// m_x2 and m_y2 keep the atlas size, so InsertRoot can turn away a rectangle larger than the whole
// atlas without walking the tree.
CRectPacker::CRectPacker(int32_t width, int32_t height)
    : m_root(std::make_unique<Node>(0, 0, width, height)), m_x2(width), m_y2(height)
{
}

CRectPacker::Node* CRectPacker::InsertRoot(int32_t w, int32_t h)
{
    // A non-positive size would split off nodes of zero or negative size.
    if (w <= 0 || h <= 0 || w > m_x2 || h > m_y2)
        return nullptr;
    return Insert(m_root.get(), w, h);
}

CRectPacker::Node* CRectPacker::Insert(Node* node, int32_t w, int32_t h)
{
    while (node != nullptr)
    {
        // A split node tries its first child by recursion and then moves to the second in this
        // loop, so the stack grows only along first-child paths.
        if (!node->IsLeaf())
        {
            if (Node* placed = Insert(node->child[0].get(), w, h))
                return placed;
            node = node->child[1].get();
            continue;
        }
        if (node->used)
            return nullptr;
        if (w > node->Width() || h > node->Height())
            return nullptr;
        if (w == node->Width() && h == node->Height())
        {
            node->used = true;
            return node;
        }
        const int32_t dw = node->Width() - w;
        const int32_t dh = node->Height() - h;
        // The node is split across the axis with more room left over. For example, a 10x4 node
        // asked for 3x4 gives dw 7 > dh 0, so child[0] covers x 0..3 and child[1] covers x 4..10.
        if (dw > dh)
        {
            node->child[0] = std::make_unique<Node>(node->x1, node->y1, node->x1 + w, node->y2);
            // The +1 leaves the one-unit gap. Because dw > dh >= 0 here, the second child's width
            // dw - 1 is never negative.
            node->child[1] = std::make_unique<Node>(node->x1 + w + 1, node->y1, node->x2, node->y2);
        }
        else
        {
            node->child[0] = std::make_unique<Node>(node->x1, node->y1, node->x2, node->y1 + h);
            node->child[1] = std::make_unique<Node>(node->x1, node->y1 + h + 1, node->x2, node->y2);
        }
        // The first child now matches the request in one dimension. The next pass either takes it
        // exactly or splits it once along the other axis.
        node = node->child[0].get();
    }
    return nullptr;
}

bool CRectPacker::ContainsPoint(const SIntPoint& p) const
{
    std::vector<const Node*> pending{m_root.get()};
    while (!pending.empty())
    {
        const Node* node = pending.back();
        pending.pop_back();
        // Both x1 and x2 (and y1 and y2) count as border, endpoints included. Split nodes are
        // tested as well as leaves.
        const bool onVertical = (p.x == node->x1 || p.x == node->x2) && node->y1 <= p.y && p.y <= node->y2;
        const bool onHorizontal = (p.y == node->y1 || p.y == node->y2) && node->x1 <= p.x && p.x <= node->x2;
        if (onVertical || onHorizontal)
            return true;
        for (const auto& c : node->child)
        {
            if (c)
                pending.push_back(c.get());
        }
    }
    return false;
}
