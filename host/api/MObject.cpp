#include "MObject.h"

const MObject MObject::kNullObj;

bool MObject::operator==(const MObject& other) const {
    if (type_ != other.type_ || node_ != other.node_ || plugin_ != other.plugin_ || vertex_ != other.vertex_)
        return false;
    return vertices_ == other.vertices_;
}
