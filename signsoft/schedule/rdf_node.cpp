/*
 * Maintains the schedule tree's child lists: each node owns its children through unique pointers
 * and each child links back to its parent. The naming helpers build new child names by probing
 * FindChild, which compares names without regard to ASCII case.
 */
#include "signsoft/schedule/rdf_node.h"

#include <algorithm>

#include "platform/core/text.h"

TRdfNode::TRdfNode(std::string name, std::unique_ptr<TRdfObject> data)
    : Name(std::move(name)), Data(std::move(data)) {}

// Compares addresses, not names, and gives -1 when child is not a direct child of this node.
int TRdfNode::IndexOf(const TRdfNode* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

TRdfNode* TRdfNode::Insert(size_t index, std::unique_ptr<TRdfNode> child) {
    child->parent_ = this;
    TRdfNode* raw = child.get();
    // An index past the end appends, and the parent link is set before ownership moves into the
    // vector.
    children_.insert(children_.begin() + static_cast<long>(std::min(index, children_.size())), std::move(child));
    return raw;
}

std::unique_ptr<TRdfNode> TRdfNode::Remove(TRdfNode* child) {
    const int i = IndexOf(child);
    if (i < 0) return nullptr;
    std::unique_ptr<TRdfNode> out = std::move(children_[static_cast<size_t>(i)]);
    children_.erase(children_.begin() + i);
    // Ownership passes to the caller and the node no longer points at its old parent; nullptr when
    // it was not a child here.
    out->parent_ = nullptr;
    return out;
}

TRdfNode* TRdfNode::FindChild(const std::string& name, const TRdfNode* except) const {
    for (const auto& c : children_)
        if (c.get() != except && platform::EqualIgnoringAsciiCase(c->Name, name)) return c.get();
    return nullptr;
}

std::string TRdfNode::MakeNumberedName(const std::string& base) const {
    // Counts up from 1 until FindChild misses, so "Frame" with Frame1 and Frame3 present yields
    // Frame2.
    for (size_t n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!FindChild(name)) return name;
    }
}

std::string TRdfNode::MakeFreeName(const std::string& base) const {
    if (!FindChild(base)) return base;
    // With "Task" taken the result is "Task-1", or "Task-2" when that is taken too.
    return MakeNumberedName(base + "-");
}

std::string TRdfNode::MakeCopyName(const std::string& name) const { return MakeNumberedName(name + " Copy"); }

std::string TRdfNode::MakeMoveName(const std::string& name) const { return MakeNumberedName(name + " Move"); }
