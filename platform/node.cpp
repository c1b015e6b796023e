/*
 * Keeps a tree of named nodes in which each parent owns its children, in sibling order. Positions
 * and scales are stored relative to the parent, and world values are worked out on each request by
 * walking up to the root, so moving a node carries its whole subtree along without any update.
 * Lookups by name go down the same tree.
 */
#include "platform/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace valcor {

// The children are held by pointer, so the returned reference stays valid when more siblings are
// added.
Node& Node::add(std::string child_name) {
    auto child = std::make_unique<Node>(std::move(child_name));
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

// The node becomes the last child of new_parent, even if that is already its parent. The world
// position is read before the move and set after it, so that it is converted with the new parent's
// transform.
void Node::set_parent(Node& new_parent, bool keep_world) {
    assert(parent_ && "the root cannot move");
    const Vec2 world = keep_world ? world_position() : Vec2{};
    const Vec3 local = local_position();
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // Ownership is taken out first, as erasing the entry would otherwise destroy this node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent_ = &new_parent;
    new_parent.children_.push_back(std::move(self));
    if (keep_world) {
        set_world_position(world);
    } else {
        set_local_position(local);
    }
}

int Node::sibling_index() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

// Out-of-range indices are clamped. With children A B C D, moving A to 2 gives B C A D, and moving
// D to 1 gives A D B C; the others keep their order.
void Node::set_sibling_index(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    const int from = sibling_index();
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    // The layouts move cards that are mostly where they belong already: one rotation of the span between.
    if (index > from)
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1, siblings.begin() + index + 1);
    else if (index < from)
        std::rotate(siblings.begin() + index, siblings.begin() + from, siblings.begin() + from + 1);
}

void Node::set_as_last_sibling() {
    if (parent_ && parent_->children_.back().get() != this)
        set_sibling_index(static_cast<int>(parent_->children_.size()) - 1);
}

Node* Node::find(std::string_view child_name) const {
    for (const auto& child : children_)
        if (child->name == child_name) return child.get();
    return nullptr;
}

// An empty path gives this node itself. For "a/b" it finds child a, then b among a's children;
// where siblings share a name, the first is followed.
Node* Node::find_path(std::string_view path) const {
    const Node* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto head = path.substr(0, slash);
        at = at->find(head);
        if (!at) return nullptr;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(at);
}

// Searches depth first, each child before its own subtree, and does not test this node.
Node* Node::find_descendant(std::string_view wanted) const {
    for (const auto& child : children_) {
        if (child->name == wanted) return child.get();
        if (Node* found = child->find_descendant(wanted)) return found;
    }
    return nullptr;
}

// The root's name is left out, so the result suits find_path called on the root.
std::string Node::path() const {
    if (!parent_) return {};
    const std::string above = parent_->path();
    return above.empty() ? name : above + "/" + name;
}

float Node::world_scale() const { return parent_ ? parent_->world_scale() * scale : scale; }

// The position and the scale in one walk up the tree, each worked out in the same order as alone.
Node::WorldTransform Node::world_transform() const {
    if (!parent_) return {{position_.x, position_.y}, scale};
    // With a parent at (100, 50), scale 2 and scroll offset 10, a child at (5, -20) lands at (110,
    // 30): y is 50 + 2 * (-20 + 10).
    const WorldTransform above = parent_->world_transform();
    const Vec3 local = local_position();
    const float scroll = parent_->scroll ? parent_->scroll->offset : 0;
    return {{above.position.x + above.scale * local.x, above.position.y + above.scale * (local.y + scroll)},
            above.scale * scale};
}

Vec2 Node::world_position() const { return world_transform().position; }

void Node::set_world_position(Vec2 p) {
    if (!parent_) {
        position_.x = p.x;
        position_.y = p.y;
        return;
    }
    const WorldTransform above = parent_->world_transform();
    const Vec2 base = above.position;
    const float s = above.scale;
    const float scroll = parent_->scroll ? parent_->scroll->offset : 0;
    // Undoes world_transform: in its example (110, 30) turns back into x = 10 / 2 = 5 and y = -20
    // / 2 - 10 = -20. The depth coordinate is left as it was.
    set_local_position({(p.x - base.x) / s, (p.y - base.y) / s - scroll, position_.z});
}

bool Node::active_in_hierarchy() const {
    for (const Node* at = this; at; at = at->parent_)
        if (!at->visible) return false;
    return true;
}

std::vector<Node*> Node::draw_order() const {
    std::vector<Node*> order;
    order.reserve(children_.size());
    for (const auto& child : children_) order.push_back(child.get());
    // Greater depth comes first, and the stable sort keeps sibling order among equals: depths 1,
    // 3, 1 give the second child, then the first, then the third.
    std::stable_sort(order.begin(), order.end(), [](const Node* a, const Node* b) { return a->depth() > b->depth(); });
    return order;
}

// The box is centred on the node and its edges count as inside: at x = 100, width 10 and scale 2,
// it spans 90 to 110.
bool Node::contains_world_point(Vec2 p) const {
    const Vec2 centre = world_position();
    const float s = world_scale();
    return std::abs(p.x - centre.x) <= size.x * s / 2 && std::abs(p.y - centre.y) <= size.y * s / 2;
}

}  // namespace valcor
