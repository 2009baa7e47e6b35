#pragma once
#include <memory>
#include <string>
#include <vector>

#include "signsoft/schedule/rdf_objects.h"

// A node of the schedule tree: the root (the sign's screen), sequences, tasks and frames.
// The node owns its object and its children. Sibling names are unique without regard to
// case.
class TRdfNode {
public:
    TRdfNode(std::string name, std::unique_ptr<TRdfObject> data);
    TRdfNode(const TRdfNode&) = delete;
    TRdfNode& operator=(const TRdfNode&) = delete;

    std::string Name;
    std::unique_ptr<TRdfObject> Data;

    TRdfNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TRdfNode>>& Children() const { return children_; }
    size_t Count() const { return children_.size(); }
    TRdfNode* Child(size_t index) const { return children_[index].get(); }
    int IndexOf(const TRdfNode* child) const;
    TRdfNodeKind Kind() const { return GetRdfObjectKind(Data.get()); }
    template <class T>
    T* As() const { return dynamic_cast<T*>(Data.get()); }

    // Adds a child at index (at the end when index is past the last child).
    TRdfNode* Insert(size_t index, std::unique_ptr<TRdfNode> child);
    TRdfNode* Add(std::unique_ptr<TRdfNode> child) { return Insert(children_.size(), std::move(child)); }
    std::unique_ptr<TRdfNode> Remove(TRdfNode* child);

    // A child of that name (case-insensitive) other than except, or nullptr.
    TRdfNode* FindChild(const std::string& name, const TRdfNode* except = nullptr) const;
    // base + the first free number from 1 ("Frame1", "Sequence2").
    std::string MakeNumberedName(const std::string& base) const;
    // base itself when free, else base + "-" + the first free number.
    std::string MakeFreeName(const std::string& base) const;
    // A clash on paste and load: "Task1" becomes "Task1 Copy1".
    std::string MakeCopyName(const std::string& name) const;
    // A clash on a move into another container: "Task1 Move1".
    std::string MakeMoveName(const std::string& name) const;

private:
    TRdfNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TRdfNode>> children_;
};
