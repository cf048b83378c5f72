// Shared ownership the toolkit way: whoever keeps a pointer remembers it and
// forgets it when done; the last forget deletes the object. Used on the
// user-interface thread only.
#pragma once

#include <cstdint>

namespace gui {

class CReferenceCounter {
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    void remember() { ++references; }
    /** Drops one reference; the object is deleted with the last one. */
    void forget() {
        if (--references == 0) delete this;
    }
    std::int32_t getNbReference() const { return references; }

protected:
    virtual ~CReferenceCounter() = default;

private:
    std::int32_t references = 1;  // the creator's
};

}  // namespace gui
